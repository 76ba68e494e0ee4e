// Files for the MP4 and QuickTime tests: sources made by sox at full resolution, movies made
// from them by ffmpeg, and the byte work on boxes that makes what ffmpeg does not write (other
// sound description versions and flags, damaged tables).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "AtTest.h"

namespace mp4test {

// A WAV made by sox: `frames` frames of `channels` channels, each its own signal (sweeps,
// tones, noise), in `encoding` (sox's options: "-b 16", "-b 24", "-e floating-point -b 32").
std::string Source(int rate, int channels, int64_t frames, const std::string& encoding);
// `name` made by ffmpeg from a source: "ffmpeg -i SOURCE " + args + " {out}".
std::string Made(const std::string& name, const std::string& source, const std::string& args);

// Big-endian bytes, as boxes hold them.
struct Bytes : std::vector<uint8_t> {
    Bytes& U8(uint8_t v);
    Bytes& BE16(uint16_t v);
    Bytes& BE32(uint32_t v);
    Bytes& BE64(uint64_t v);
    Bytes& F64(double v);
    Bytes& Text(const char* s);  // its characters, no terminator
    Bytes& Add(const std::vector<uint8_t>& b);
};
Bytes Box(const char* type, const std::vector<uint8_t>& body);
Bytes FullBox(const char* type, uint8_t version, uint32_t flags, const std::vector<uint8_t>& body);

// A sound sample entry: the fields of its version, then its child boxes.
struct SoundEntry {
    SoundEntry(const char* t, uint16_t v, uint16_t ch = 2, uint16_t bits = 16, double r = 48000)
        : type(t), version(v), channels(ch), sampleSize(bits), rate(r) {}
    const char* type;
    uint16_t version;
    uint16_t channels;
    uint16_t sampleSize;
    double rate;  // as 16.16 in versions 0 and 1 (version 2 writes 1.0 there)
    // Version 1: frames of a packet, bytes of a packet of one channel, of a frame, of a sample.
    uint32_t v1[4] = {1, 2, 4, 2};
    // Version 2: channels, bits per channel, flags, bytes and frames of a packet.
    uint32_t v2Channels = 2, v2Bits = 16, v2Flags = 0, v2BytesPerPacket = 4, v2FramesPerPacket = 1;
    std::vector<uint8_t> children;
};
Bytes SoundEntryBox(const SoundEntry& e);

// Where a box lies in a file: its first byte, header length and whole size.
struct BoxAt {
    size_t offset = 0;
    size_t header = 8;
    size_t size = 0;
    size_t Body() const { return offset + header; }
    size_t BodySize() const { return size - header; }
};
// The box at `path` of four-character types from the top ("moov", "trak", ...), taking the
// `trak`th 'trak' (of any kind) on the way; an "stsd" step goes on to its first entry.
std::optional<BoxAt> FindBox(const std::vector<uint8_t>& file,
                             std::initializer_list<const char*> path, int trak = 0);
// The file with the box at `path` (header and body) replaced by `box`, the sizes of the boxes
// around it following. The movie box must lie after the media data, whose offsets then stay.
std::vector<uint8_t> WithBox(const std::vector<uint8_t>& file,
                             std::initializer_list<const char*> path,
                             const std::vector<uint8_t>& box, int trak = 0);
// The file with the body of the box at `path` replaced.
std::vector<uint8_t> WithBody(const std::vector<uint8_t>& file,
                              std::initializer_list<const char*> path,
                              const std::vector<uint8_t>& body, int trak = 0);
// The file with its first sample entry (of the `trak`th track) replaced by `entry`.
std::vector<uint8_t> WithEntry(const std::vector<uint8_t>& file, const std::vector<uint8_t>& entry,
                               int trak = 0);
// The file with the body of the box at `path` patched: bytes at `at` within it replaced.
std::vector<uint8_t> Patched(std::vector<uint8_t> file, std::initializer_list<const char*> path,
                             size_t at, const std::vector<uint8_t>& bytes, int trak = 0);

// A movie of one sound track from scratch, its data in one 'mdat' after the file type.
struct Track {
    std::vector<uint8_t> entry;  // the sample entry box
    uint32_t timescale = 48000;
    uint32_t samples = 0;     // one 'stts' run of these
    uint32_t delta = 1;       // ticks each
    uint32_t perChunk = 0;    // samples of a chunk (one 'stsc' run)
    uint32_t chunkBytes = 0;  // bytes of a chunk: the chunks lie end to end in the data
    uint32_t sampleSize = 0;  // 'stsz' for every sample; 0: `sizes`
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> Movie(const Track& track, const char* brand = "qt  ");

// Opens a file through AudioFile: the status, and the refusal's reason when it failed.
struct OpenResult {
    OSStatus status = 0;
    std::string reason;
};
OpenResult TryOpen(const std::string& path);

// Decodes path through ExtAudioFile; the frames and channels it gave.
std::vector<float> Decode(const std::string& path, uint32_t* channels = nullptr,
                          int64_t* frames = nullptr);

// Whether `got` is `want` within `tolerance` at every sample (0: bit for bit).
::testing::AssertionResult Near(const std::vector<float>& want, const std::vector<float>& got,
                                float tolerance);

}  // namespace mp4test

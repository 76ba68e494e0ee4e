// FLAC: the stream header (STREAMINFO) and frame headers, for the cookie and a packet index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ddat {

struct FlacStreamInfo {
    uint16_t minBlockSize = 0;
    uint16_t maxBlockSize = 0;
    uint32_t minFrameSize = 0;  // 0: unknown
    uint32_t maxFrameSize = 0;  // 0: unknown
    uint32_t sampleRate = 0;
    uint8_t channels = 0;
    uint8_t bitsPerSample = 0;
    uint64_t totalSamples = 0;  // 0: unknown
    uint8_t raw[34] = {};       // the block as stored
};

constexpr size_t kFlacStreamInfoSize = 34;

// Parses the 34-byte STREAMINFO block body.
bool ParseFlacStreamInfo(const uint8_t* p, size_t size, FlacStreamInfo& out);

enum class FlacHeaderResult : uint8_t { kOk, kNeedMore, kInvalid };

// Reads "fLaC" and the metadata blocks at the start of a file. On kOk, `info` holds the
// STREAMINFO and `audioOffset` where the first frame starts. kNeedMore asks for more bytes:
// `audioOffset` then tells how many bytes the metadata takes (when that is known yet).
FlacHeaderResult ParseFlacFileHeader(const uint8_t* data, size_t size, FlacStreamInfo& info,
                                     uint64_t& audioOffset);

struct FlacFrameHeader {
    bool variableBlockSize = false;
    uint64_t number = 0;  // frame number (fixed block size) or first sample (variable)
    uint32_t blockSize = 0;
    uint32_t sampleRate = 0;  // 0: as STREAMINFO
    uint8_t channels = 0;
    uint8_t bitsPerSample = 0;  // 0: as STREAMINFO
    uint32_t headerBytes = 0;   // CRC-8 included
};

// Longest frame header.
constexpr size_t kFlacMaxFrameHeaderSize = 16;

// Parses and checks (CRC-8) a frame header at `p`; `avail` bytes are readable.
bool ParseFlacFrameHeader(const uint8_t* p, size_t avail, FlacFrameHeader& h);

// Where the frame at `frame` (its header `h`) ends, judged by its CRC-16, within `size`
// bytes (a tag may follow it); 0 when it is not whole there (cut short or damaged).
size_t FlacFrameEnd(const uint8_t* frame, size_t size, const FlacFrameHeader& h);

// CRC-16 (polynomial 0x8005) of a frame: the last two bytes of a whole frame hold it over the
// bytes before them.
uint16_t FlacCrc16(const uint8_t* p, size_t n);

// The decoder cookie for FLAC: the 'dfLa' box contents (version and flags, then the
// STREAMINFO metadata block marked last).
std::vector<uint8_t> MakeFlacCookie(const FlacStreamInfo& info);

}  // namespace ddat

// Files for the Matroska, WebM and Ogg tests: made by ffmpeg from sox's sources (see
// Fixtures.h), and what each is expected to read as.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ByteBuilder.h"
#include "Fixtures.h"
#include "core/ByteSource.h"

namespace mkvoggfiles {

// How seeks compare with a linear decode.
enum class SeekCheck {
    kExact,  // bit for bit
    kClose,  // Opus (its state only converges), AC-3's dither
};

struct MoCase {
    const char* name;  // the fixture's file name
    int rate;          // of the source
    int channels;
    int64_t frames;      // of the source
    const char* encode;  // ffmpeg's output options, before {out}
    AudioFileTypeID fileType;
    AudioFormatID format;
    bool gapless;  // decodes to exactly the source's frames
    SeekCheck seek;
    // ffmpeg's input options for its reference decode (the float decoder of MPEG audio,
    // which ours is).
    const char* ffmpegArgs = "";
};

const std::vector<MoCase>& Cases();
// The case's file, made on first use: `ffmpeg -i SOURCE <encode> {out}`.
std::string MakeFixture(const MoCase& c);

// A fixture made by a shell command from the source of (rate, channels, frames): {in} is the
// source, {out} the file, {tmp} a folder of its own.
std::string Derived(const std::string& name, int rate, int channels, int64_t frames,
                    const std::string& command);

// The file at path as a byte source (for counting what a read reads of it).
std::unique_ptr<ddat::ByteSource> FileSource(const std::string& path);

// A minimal EBML writer for hand-made Matroska files.
using ddtest::Bytes;
using ddtest::Cat;
Bytes Element(uint32_t id, const Bytes& body);
Bytes UInt(uint32_t id, uint64_t value);
Bytes Text(uint32_t id, const std::string& text);
Bytes Float(uint32_t id, double value);
// A Matroska file of an EBML header, and a Segment holding `segment`.
Bytes MatroskaFile(const Bytes& segment);
// A SimpleBlock of track 1 at `timestamp` holding `frame`.
Bytes SimpleBlock(int16_t timestamp, const Bytes& frame, uint64_t track = 1);

// Opens the file through AudioFile: the status, and the refusal the platform traced.
OSStatus OpenStatus(const std::string& path, std::string* refusal = nullptr);

}  // namespace mkvoggfiles

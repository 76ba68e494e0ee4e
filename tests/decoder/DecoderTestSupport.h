// Helpers for the Decoder's tests: opening as the host does, reading blocks through the host's
// record, comparing with ffmpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Decoder.h"

namespace dectest {

using DivaradoDudurIzudod::Decoder;

moxcore::UTF16String U16(const std::string& utf8);
// The code as its four characters.
std::string FourCC(std::uint32_t code);

// Opens by path with a zeroed info record; returns the result.
int OpenByPath(Decoder& decoder, const std::string& path, imFileInfoRec8* info = nullptr);

// Frames [start, start + count) through ReadAudio in blocks of `block` frames, interleaved.
// Buffers start as NaN, so frames the Decoder did not write show. *result gets the first
// non-zero result (0 when every read succeeded).
std::vector<float> ReadFrames(Decoder& decoder, std::size_t channels, std::int64_t start,
                              std::int64_t count, std::uint32_t block, int* result);

// ffmpeg's decode to interleaved 32-bit float; inputArgs go before -i (a decoder to use).
std::vector<float> FfmpegDecode(const std::string& path, const std::string& inputArgs = "");
// The same of the file's audio track `track` alone (-map 0:a:track).
std::vector<float> FfmpegDecodeTrack(const std::string& path, int track,
                                     const std::string& inputArgs = "");

// Equal sample for sample (NaN equals nothing), or within tolerance.
::testing::AssertionResult SamplesMatch(const std::vector<float>& actual,
                                        const std::vector<float>& expected, double tolerance = 0.0,
                                        std::size_t channels = 1);

// Frames [first, first + count) of interleaved samples.
std::vector<float> Slice(const std::vector<float>& samples, std::size_t channels,
                         std::int64_t first, std::int64_t count);

// A CAF of 16-bit little-endian PCM whose channels carry the given CoreAudio labels
// (channel descriptions, no layout tag).
void WriteCaf16(const std::string& path, double rate, const std::vector<std::uint32_t>& labels,
                const std::vector<std::int16_t>& interleaved);

}  // namespace dectest

// Files whose headers claim more than their data holds, made at test time: PCM files written
// field by field (with a twin of sound header for the reference decode), and ffmpeg's AVI and
// MP4 files with one header field overwritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace claimtest {

using Bytes = std::vector<std::uint8_t>;

// 16-bit PCM, a tone in every channel.
struct Pcm {
    double rate = 44100;
    std::uint32_t channels = 2;
    std::uint32_t frames = 22050;
};

// WAVE; extensible with the given speaker mask when mask is non-zero.
Bytes Wave(const Pcm& pcm, std::uint32_t rateField, std::uint32_t mask = 0);
// AIFF with the rate as an 80-bit extended number.
Bytes Aiff(const Pcm& pcm, double rateField);
// A channel layout chunk's body: a tag, a bitmap and `descriptions` labels (left, right, ...).
Bytes ChanBody(std::uint32_t tag, std::uint32_t descriptions);
// CAF of big-endian PCM, with a 'chan' chunk when chan is not empty.
Bytes Caf(const Pcm& pcm, double rateField, const Bytes& chan = {});

// The audio stream header of an AVI: which field to overwrite.
enum class AviField { Scale, Rate, Length, SampleRate };
// A copy of the AVI file with the field of its audio stream set to value.
Bytes WithAviField(const Bytes& avi, AviField field, std::uint32_t value);
// A copy of an MP4 file with a time-to-sample entry's delta set to delta.
constexpr std::uint32_t kLastEntry = 0xFFFFFFFF;
Bytes WithSttsDelta(const Bytes& mp4, std::uint32_t entry, std::uint32_t delta);

std::string Write(const std::string& path, const Bytes& bytes);

}  // namespace claimtest

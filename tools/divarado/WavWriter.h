// WAV headers as ffmpeg and sox write them: plain PCM (format tag 1, or 3 for float) for mono
// and stereo in their usual speakers up to 16 bits, WAVE_FORMAT_EXTENSIBLE with the speaker
// mask where the channel count, the sample width or the speakers need it. Data beyond the
// 32-bit sizes (or asked for) makes an RF64 file, its sizes in a 'ds64' chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace divarado {

enum class WavSampleFormat { kFloat32, kPcm16, kPcm24, kPcm32 };

// The channels of a host layout in WAV's speaker order: the mask, and for each channel of the
// file the decoded channel that feeds it. A channel without a speaker position, or one that
// repeats, leaves the mask 0 and the order as decoded.
struct WaveLayout {
    std::uint32_t mask = 0;
    std::vector<std::size_t> order;
};
WaveLayout WaveChannelLayout(const std::vector<std::uint32_t>& hostLabels);

// Everything before the samples of a file of `frames` frames; nothing when the channel count or
// rate cannot be written. forceRf64 writes RF64 whatever the size.
std::optional<std::vector<std::uint8_t>> WavHeader(WavSampleFormat format, std::uint32_t channels,
                                                   std::uint32_t sampleRate, std::uint64_t frames,
                                                   std::uint32_t channelMask,
                                                   bool forceRf64 = false);

}  // namespace divarado

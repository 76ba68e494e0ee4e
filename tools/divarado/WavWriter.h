// WAV headers: 32-bit float as WAVE_FORMAT_EXTENSIBLE with the speaker mask of the host's
// channel layout; integer PCM the same way when there is a mask, else plain PCM (the demo's test
// signal). Data beyond the 32-bit sizes makes an RF64 file (its sizes in a 'ds64' chunk).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace divarado {

enum class WavSampleFormat { kFloat32, kPcm16, kPcm24, kPcm32 };

// The WAVE speaker mask of a host layout (front centre for the host's mono), or 0 when a
// channel has no speaker position, a position repeats, or the channels are not in the mask's
// order (WAV lists them in that order).
std::uint32_t WaveChannelMask(const std::vector<std::uint32_t>& hostLabels);

// Everything before the samples of a file of `frames` frames; nothing when the channel count or
// rate cannot be written.
std::optional<std::vector<std::uint8_t>> WavHeader(WavSampleFormat format, std::uint32_t channels,
                                                   std::uint32_t sampleRate, std::uint64_t frames,
                                                   std::uint32_t channelMask);

}  // namespace divarado

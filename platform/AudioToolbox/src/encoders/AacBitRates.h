// The bit rates and qualities of libavcodec's AAC encoder, as our encoder offers them.
#pragma once

#include <cstdint>
#include <vector>

namespace ddat {

// The largest raw data block of one channel, in bits, and the frames a block codes.
constexpr uint32_t kMaxFrameBitsPerChannel = 6144;
constexpr uint32_t kFramesPerPacket = 1024;

// The bit rates (bits per second, ascending) the encoder delivers within a tenth at this rate
// and channel count: values of the usual ladder between a floor, below which even simple
// content needs more bits than asked, and a ceiling: what deliveries ask for that channel count,
// or the syntax's bound where that is lower.
std::vector<uint32_t> AacBitRates(double sampleRate, uint32_t channels);

// The syntax's bound: every channel's block at its largest, bits per second.
double AacMaxBitRate(double sampleRate, uint32_t channels);

// The audio bandwidth (Hz) the encoder is told to code at this bit rate; 0 leaves it its own.
uint32_t AacCutoff(double sampleRate, uint32_t channels, uint32_t bitRate);

// The bit rate used when none is set: about 64 kbit/s for each full-range channel.
uint32_t AacDefaultBitRate(double sampleRate, uint32_t channels);

// The encoder's quality scale for a VBR quality of 0 to 127 (0.1 to 1.5; 1 is its default).
double AacQualityScale(uint32_t quality);

}  // namespace ddat

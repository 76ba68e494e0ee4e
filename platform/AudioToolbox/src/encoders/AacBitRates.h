// The bit rates and qualities of libavcodec's AAC encoder, as our encoder offers them.
#pragma once

#include <cstdint>
#include <vector>

namespace ddat {

// The bit rates (bits per second, ascending) the encoder delivers within a tenth at this rate
// and channel count: values of the usual ladder between a floor, below which even simple
// content needs more bits than asked, and the most it spends on dense content.
std::vector<uint32_t> AacBitRates(double sampleRate, uint32_t channels);

// The bit rate used when none is set: about 64 kbit/s for each full-range channel.
uint32_t AacDefaultBitRate(double sampleRate, uint32_t channels);

// The encoder's quality scale for a VBR quality of 0 to 127 (0.1 to 1.5; 1 is its default).
double AacQualityScale(uint32_t quality);

}  // namespace ddat

/*
 * Converts interleaved float frames between channel counts, repeating channels to go up and
 * summing them to go down.
 */
#include "codecs/ChannelFold.h"

#include <cmath>

namespace ddat {

void FoldChannels(const float* in, uint32_t inChannels, float* out, uint32_t outChannels,
                  size_t frames) {
    // Guards the modulo and the division below against zero; out stays unwritten.
    if (inChannels == 0 || outChannels == 0) return;
    if (inChannels <= outChannels) {
        for (size_t i = 0; i < frames; ++i, in += inChannels, out += outChannels)
            for (uint32_t c = 0; c < outChannels; ++c) out[c] = in[c % inChannels];
        return;
    }
    const float gain = std::sqrt(float(outChannels) / float(inChannels));
    for (size_t i = 0; i < frames; ++i, in += inChannels, out += outChannels) {
        for (uint32_t c = 0; c < outChannels; ++c) {
            float sum = 0;
            // From 6 to 2 channels, output 0 sums inputs 0, 2 and 4, scaled by about 0.577.
            for (uint32_t j = c; j < inChannels; j += outChannels) sum += in[j];
            out[c] = sum * gain;
        }
    }
}

}  // namespace ddat

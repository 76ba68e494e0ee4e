// The mono signal the core and SBR code under parametric stereo. The decoder's upmix puts out
// twice the downmix's power across both channels, so the downmix carries the mean of the two
// channels' powers: (L + R) / 2 scaled up by what partly cancelled. Channels mostly out of
// phase are mixed as (L - R) / 2 so that they do not cancel to silence; their negative
// coherence restores the phase at the decoder.
#pragma once

#include <cstdint>

namespace ddat::ps {

class Downmix {
public:
    // One block; the gain and sign come from the block and move across it from the last
    // block's, so that they change without a step.
    void Process(const float* left, const float* right, float* mono, uint32_t frames);
    void Reset() { *this = Downmix(); }

private:
    float gain_ = 1.0f;
    float sign_ = 1.0f;
};

}  // namespace ddat::ps

// The mono signal the core and SBR code under parametric stereo. The decoder's upmix puts out
// twice the downmix's power across both channels, so the downmix carries the mean of the two
// channels' powers: (L + R) / 2 scaled up by what partly cancelled. A channel that is the
// other one a little later (a spaced pair, a room) is lined up first, the earlier channel
// delayed by the lag, so that the sum does not cancel in a comb; the phase parameters give
// the decoder the difference back. Channels mostly out of phase are mixed as (L - R) / 2 so
// that they do not cancel to silence; their negative coherence restores the phase.
#pragma once

#include <cstdint>
#include <vector>

namespace ddat::ps {

class Downmix {
public:
    // `rate`: the input's, which bounds the lags looked for.
    explicit Downmix(double rate = 48000);

    // One block; the gain, sign and lag come from the block and move across it from the last
    // block's, so that they change without a step.
    void Process(const float* left, const float* right, float* mono, uint32_t frames);
    void Reset() { *this = Downmix(rate_); }

    // Right's lag behind left the last block was mixed with, in samples (negative: left's).
    int Lag() const { return lag_; }

private:
    // Sample i of the block (negative: from the last block) of channel c.
    float At(int c, const float* block, int i) const;

    double rate_;
    int maxLag_;
    std::vector<float> tail_[2];  // the last maxLag_ samples of each channel
    float gain_ = 1.0f;
    float sign_ = 1.0f;
    int lag_ = 0;
};

}  // namespace ddat::ps

// 2:1 decimation for the AAC core: a linear-phase half-band lowpass (Kaiser window, about
// 90 dB stopband) evaluated at every second sample.
#pragma once

#include <vector>

namespace ddat::sbr {

class Downsampler {
public:
    static constexpr int kTaps = 63;
    // Delay of the output, in input samples.
    static constexpr int kDelay = (kTaps - 1) / 2;

    Downsampler();
    // Appends `n` input samples (n even) and writes n / 2 output samples.
    void Process(const float* in, int n, float* out);
    void Reset();

private:
    std::vector<float> history_;  // the last kTaps - 1 input samples, oldest first
    std::vector<float> work_;
};

}  // namespace ddat::sbr

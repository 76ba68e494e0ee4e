// The 64-band complex analysis QMF bank: the time/frequency view in which the decoder
// measures and shapes the high band, applied here to the input at the output rate.
#pragma once

#include <array>
#include <complex>

namespace ddat::sbr {

constexpr int kQmfBands = 64;
using QmfSlot = std::array<std::complex<float>, kQmfBands>;

class QmfAnalysis {
public:
    QmfAnalysis();
    // Takes the next 64 samples (scaled as 16-bit PCM) and gives one slot of 64 subbands.
    void Process(const float* samples, QmfSlot& out);
    void Reset() { history_.fill(0.0f); }

private:
    std::array<float, 640> history_{};  // newest first
};

}  // namespace ddat::sbr

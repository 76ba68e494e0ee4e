/*
 * Halves the sample rate with a windowed-sinc filter whose taps are computed once, on first use,
 * and shared by all instances. Each instance keeps only the tail of its past input, so consecutive
 * blocks filter as one stream until Reset.
 */
#include "encoders/sbr/Downsampler.h"

#include <cmath>

namespace ddat::sbr {
namespace {

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

struct HalfBand {
    float taps[Downsampler::kTaps];
    HalfBand() {
        const double beta = 9.0;
        const int c = Downsampler::kDelay;
        for (int i = 0; i < Downsampler::kTaps; ++i) {
            const int n = i - c;
            // At an even non-zero n the sine is zero up to rounding, which lets Process skip those
            // taps; the centre, a 0/0 here, is given its limit 0.5.
            const double sinc = n == 0 ? 0.5 : std::sin(M_PI * n / 2) / (M_PI * n);
            const double r = double(n) / c;
            const double w = BesselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / BesselI0(beta);
            taps[i] = float(sinc * w);
        }
    }
};

const HalfBand& Filter() {
    static const HalfBand f;
    return f;
}

}  // namespace

Downsampler::Downsampler() {
    Reset();
}

void Downsampler::Reset() {
    history_.assign(kTaps - 1, 0.0f);
}

void Downsampler::Process(const float* in, int n, float* out) {
    const float* h = Filter().taps;
    work_.assign(history_.begin(), history_.end());
    work_.insert(work_.end(), in, in + n);
    constexpr int c = kDelay;
    for (int j = 0; j < n / 2; ++j) {
        // x[m] is work_[m + kTaps - 1]; output j sits at input 2j + 1 less the delay.
        const float* x = work_.data() + 2 * j + 1;
        float s = h[c] * x[c];
        // Half-band: of the other taps only those at odd distance from the centre count.
        for (int i = 1; i <= c; i += 2) s += h[c - i] * (x[c - i] + x[c + i]);
        out[j] = s;
    }
    // Taken from work_ rather than `in`, so a block shorter than the history still leaves kTaps -
    // 1 samples.
    history_.assign(work_.end() - (kTaps - 1), work_.end());
}

}  // namespace ddat::sbr

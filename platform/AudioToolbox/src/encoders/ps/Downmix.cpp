#include "encoders/ps/Downmix.h"

#include <algorithm>
#include <cmath>

namespace ddat::ps {
namespace {

// The most the downmix is raised (6 dB): beyond it, what is left after cancelling is mostly
// the core's noise.
constexpr double kMaxGain = 2.0;
// Lags up to 1.5 ms: microphones some 50 cm apart, and a little more.
constexpr double kMaxLagSeconds = 0.0015;
// A lag is taken when the channels line up there with a coherence of at least this, and better
// than at the lag in use by the margin; it is dropped when the channels no longer line up there.
constexpr double kLagTake = 0.5;
constexpr double kLagMargin = 0.05;
constexpr double kLagDrop = 0.3;

}  // namespace

Downmix::Downmix(double rate)
    : rate_(rate), maxLag_(std::clamp(int(std::lround(rate * kMaxLagSeconds)), 1, 144)) {
    for (std::vector<float>& t : tail_) t.assign(size_t(maxLag_), 0.0f);
}

float Downmix::At(int c, const float* block, int i) const {
    return i >= 0 ? block[i] : tail_[c][size_t(maxLag_ + i)];
}

void Downmix::Process(const float* left, const float* right, float* mono, uint32_t frames) {
    const int n = int(frames);
    double pl = 0, pr = 0;
    for (int i = 0; i < n; ++i) {
        pl += double(left[i]) * left[i];
        pr += double(right[i]) * right[i];
    }
    // The channels' correlation with right `lag` samples behind left (negative: ahead).
    auto cross = [&](int lag) {
        const int dl = std::max(lag, 0), dr = std::max(-lag, 0);
        double x = 0;
        for (int i = 0; i < n; ++i) x += double(At(0, left, i - dl)) * At(1, right, i - dr);
        return x;
    };
    auto coherence = [&](double x) { return pl > 0 && pr > 0 ? x / std::sqrt(pl * pr) : 0.0; };
    std::vector<double> xs(size_t(2 * maxLag_ + 1));
    int best = 0;
    for (int lag = -maxLag_; lag <= maxLag_; ++lag) {
        xs[size_t(lag + maxLag_)] = cross(lag);
        if (std::fabs(xs[size_t(lag + maxLag_)]) > std::fabs(xs[size_t(best + maxLag_)]))
            best = lag;
    }
    int lag = lag_;
    const double now = std::fabs(coherence(xs[size_t(lag_ + maxLag_)]));
    const double top = std::fabs(coherence(xs[size_t(best + maxLag_)]));
    if (top >= kLagTake && top > now + kLagMargin)
        lag = best;
    else if (now < kLagDrop)
        lag = 0;
    const double x = xs[size_t(lag + maxLag_)];
    // Hysteresis: the sign flips at a coherence of -0.5 and back at -0.2.
    float sign = sign_;
    if (coherence(x) < -0.5) sign = -1.0f;
    if (coherence(x) > -0.2) sign = 1.0f;
    const double pm = (pl + pr + 2 * sign * x) / 4;
    const double target = (pl + pr) / 2;
    const float gain =
        pm > 0 ? float(std::clamp(std::sqrt(target / pm), 1.0, kMaxGain)) : float(kMaxGain);
    const int dl0 = std::max(lag_, 0), dr0 = std::max(-lag_, 0);
    const int dl1 = std::max(lag, 0), dr1 = std::max(-lag, 0);
    for (int i = 0; i < n; ++i) {
        const float t = float(i + 1) / float(frames);
        const float before = gain_ * (At(0, left, i - dl0) + sign_ * At(1, right, i - dr0)) / 2;
        const float after = gain * (At(0, left, i - dl1) + sign * At(1, right, i - dr1)) / 2;
        mono[i] = before + t * (after - before);
    }
    // The newest maxLag_ samples, for the next block's lags.
    const float* in[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
        std::vector<float> next(static_cast<size_t>(maxLag_));
        for (int k = 0; k < maxLag_; ++k) next[size_t(k)] = At(c, in[c], n - maxLag_ + k);
        tail_[c] = std::move(next);
    }
    gain_ = gain;
    sign_ = sign;
    lag_ = lag;
}

}  // namespace ddat::ps

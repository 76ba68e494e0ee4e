#include "encoders/ps/Downmix.h"

#include <algorithm>
#include <cmath>

namespace ddat::ps {
namespace {

// The most the downmix is raised (6 dB): beyond it, what is left after cancelling is mostly
// the core's noise.
constexpr double kMaxGain = 2.0;

}  // namespace

void Downmix::Process(const float* left, const float* right, float* mono, uint32_t frames) {
    double pl = 0, pr = 0, x = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        pl += double(left[i]) * left[i];
        pr += double(right[i]) * right[i];
        x += double(left[i]) * right[i];
    }
    // Hysteresis: the sign flips at a coherence of -0.5 and back at -0.2.
    const double coherence = pl > 0 && pr > 0 ? x / std::sqrt(pl * pr) : 0;
    float sign = sign_;
    if (coherence < -0.5) sign = -1.0f;
    if (coherence > -0.2) sign = 1.0f;
    const double pm = (pl + pr + 2 * sign * x) / 4;
    const double target = (pl + pr) / 2;
    const float gain =
        pm > 0 ? float(std::clamp(std::sqrt(target / pm), 1.0, kMaxGain)) : float(kMaxGain);
    for (uint32_t i = 0; i < frames; ++i) {
        const float t = float(i + 1) / float(frames);
        const float before = gain_ * (left[i] + sign_ * right[i]) / 2;
        const float after = gain * (left[i] + sign * right[i]) / 2;
        mono[i] = before + t * (after - before);
    }
    gain_ = gain;
    sign_ = sign;
}

}  // namespace ddat::ps

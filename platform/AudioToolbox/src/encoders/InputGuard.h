// What the AAC cores are given of the client's samples: libavcodec's encoder refuses every
// block after one that holds a non-finite or huge value ("Input contains (near) NaN/+-Inf"),
// and denormals only cost it time. So non-finite samples become silence, values beyond full
// scale are clipped to it, and denormals are flushed to zero, before the core sees them.
#pragma once

#include <cmath>
#include <cstddef>

namespace ddat {

inline float GuardSample(float x) {
    if (!std::isfinite(x)) return 0.0f;
    if (std::fabs(x) < 1e-30f) return 0.0f;  // denormals and their neighbours
    return x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x;
}

// Copies n samples through GuardSample.
inline void GuardSamples(const float* in, float* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = GuardSample(in[i]);
}

}  // namespace ddat

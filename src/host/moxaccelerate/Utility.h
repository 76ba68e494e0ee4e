// Block copy and fill.
#pragma once

#include <cstddef>
#include <cstring>

namespace moxaccelerate::utility {

// Copies n bytes; the ranges must not overlap.
inline void Copy(std::size_t n, const void* source, void* destination) {
    if (n) std::memcpy(destination, source, n);
}

// Sets n bytes to zero.
inline void Zero(std::size_t n, void* bytes) {
    if (n) std::memset(bytes, 0, n);
}

// Sets n floats to 0.0.
inline void Zero(std::size_t n, float* floats) {
    for (std::size_t i = 0; i < n; ++i) floats[i] = 0.0f;
}

}  // namespace moxaccelerate::utility

// A bounds-checked reader over bytes held in memory: the one way the container readers take
// binary fields apart. Every read says whether it fit; one that does not fit reads nothing,
// leaves the cursor where it was and leaves the output untouched, so a parser checks each
// field once instead of computing offsets behind a single size check.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/Bytes.h"

namespace ddat {

class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t Position() const { return at_; }
    size_t Remaining() const { return bytes_.size() - at_; }
    bool Fits(size_t n) const { return n <= Remaining(); }
    // What is left, from the cursor on.
    std::span<const uint8_t> Rest() const { return bytes_.subspan(at_); }

    [[nodiscard]] bool Skip(size_t n) {
        if (!Fits(n)) return false;
        at_ += n;
        return true;
    }
    // The next n bytes as their own range (a chunk's body, a table), passed over.
    [[nodiscard]] bool Bytes(size_t n, std::span<const uint8_t>* out) {
        if (!Fits(n)) return false;
        *out = bytes_.subspan(at_, n);
        at_ += n;
        return true;
    }
    [[nodiscard]] bool Sub(size_t n, ByteCursor* out) {
        std::span<const uint8_t> b;
        if (!Bytes(n, &b)) return false;
        *out = ByteCursor(b);
        return true;
    }

    [[nodiscard]] bool U8(uint8_t* v) {
        return Take(1, [&](const uint8_t* p) { *v = *p; });
    }
    [[nodiscard]] bool BE16(uint16_t* v) {
        return Take(2, [&](auto p) { *v = LoadBE16(p); });
    }
    [[nodiscard]] bool BE24(uint32_t* v) {
        return Take(3, [&](auto p) { *v = (uint32_t(LoadBE16(p)) << 8) | p[2]; });
    }
    [[nodiscard]] bool BE32(uint32_t* v) {
        return Take(4, [&](auto p) { *v = LoadBE32(p); });
    }
    [[nodiscard]] bool BE64(uint64_t* v) {
        return Take(8, [&](auto p) { *v = LoadBE64(p); });
    }
    [[nodiscard]] bool LE16(uint16_t* v) {
        return Take(2, [&](auto p) { *v = LoadLE16(p); });
    }
    [[nodiscard]] bool LE24(uint32_t* v) {
        return Take(3, [&](auto p) { *v = LoadLE16(p) | (uint32_t(p[2]) << 16); });
    }
    [[nodiscard]] bool LE32(uint32_t* v) {
        return Take(4, [&](auto p) { *v = LoadLE32(p); });
    }
    [[nodiscard]] bool LE64(uint64_t* v) {
        return Take(8, [&](auto p) { *v = LoadLE64(p); });
    }
    [[nodiscard]] bool BEFloat32(float* v) {
        return Take(4, [&](auto p) { *v = LoadBEFloat32(p); });
    }
    [[nodiscard]] bool BEFloat64(double* v) {
        return Take(8, [&](auto p) { *v = LoadBEFloat64(p); });
    }
    // A four-character code ('abcd' as Fcc gives it).
    [[nodiscard]] bool FourCC(uint32_t* v) { return BE32(v); }
    // An 80-bit IEEE extended number (AIFF's sample rate); NaN for infinities and NaNs.
    [[nodiscard]] bool BEExtended80(double* v) {
        return Take(10, [&](const uint8_t* p) {
            const int exponent = ((p[0] & 0x7F) << 8) | p[1];
            const uint64_t mantissa = LoadBE64(p + 2);
            if (exponent == 0x7FFF) {
                *v = std::nan("");
            } else if (mantissa == 0) {
                *v = 0.0;
            } else {
                const double x = std::ldexp(double(mantissa), exponent - 16383 - 63);
                *v = (p[0] & 0x80) ? -x : x;
            }
        });
    }

private:
    template <typename F>
    bool Take(size_t n, F&& read) {
        if (!Fits(n)) return false;
        read(bytes_.data() + at_);
        at_ += n;
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

}  // namespace ddat

// Building headers byte by byte, in either byte order.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ddat {

// Bytes are only ever added at the end, so Size() taken just before a field is that field's
// offset, which writers keep to fill it in later.
class ByteBuffer {
public:
    void BE16(uint32_t v) { Put(v, 2, true); }
    void BE32(uint32_t v) { Put(v, 4, true); }
    void BE64(uint64_t v) { Put(v, 8, true); }
    void LE16(uint32_t v) { Put(v, 2, false); }
    void LE32(uint32_t v) { Put(v, 4, false); }
    // The parameter type admits only four-character literals; the closing null is left out.
    void Fcc(const char (&s)[5]) { Bytes(s, 4); }
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    void BEFloat64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        BE64(bits);
    }
    void BEFloat32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        BE32(bits);
    }
    // An 80-bit IEEE extended number (AIFF sample rates); v >= 0.
    void Extended80(double v) {
        int exponent = 0;
        const double m = std::frexp(v, &exponent);  // v = m * 2^exponent, 0.5 <= m < 1
        if (v == 0) {
            for (int i = 0; i < 10; ++i) bytes_.push_back(0);
            return;
        }
        // For 44100, frexp gives exponent 16, stored as 15 + 16383 = 16398. The mantissa keeps its
        // leading 1 as the top bit, and m < 1 keeps it within 64 bits.
        BE16(uint32_t(exponent - 1 + 16383));
        BE64(uint64_t(std::ldexp(m, 64)));
    }

    const std::vector<uint8_t>& Data() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    void Put(uint64_t v, unsigned n, bool bigEndian) {
        for (unsigned i = 0; i < n; ++i) {
            // Big-endian 0x1234 in two bytes shifts by 8, then 0. Bits above n bytes are dropped.
            const unsigned shift = 8 * (bigEndian ? n - 1 - i : i);
            bytes_.push_back(uint8_t(v >> shift));
        }
    }

    std::vector<uint8_t> bytes_;
};

}  // namespace ddat

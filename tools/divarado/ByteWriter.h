// Building file headers: tags and numbers in either byte order.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace divarado {

// Every method only appends to out, so fields land in the order of the calls. The wider writers
// split a value in half and call the narrower ones, and which half goes first sets the byte order.
class ByteWriter {
public:
    void Tag(std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }
    void U8(std::uint8_t v) { out.push_back(v); }
    void LE16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void LE32(std::uint32_t v) {
        LE16(static_cast<std::uint16_t>(v));
        LE16(static_cast<std::uint16_t>(v >> 16));
    }
    void LE64(std::uint64_t v) {
        LE32(static_cast<std::uint32_t>(v));
        LE32(static_cast<std::uint32_t>(v >> 32));
    }
    void BE16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v >> 8));
        U8(static_cast<std::uint8_t>(v));
    }
    void BE32(std::uint32_t v) {
        BE16(static_cast<std::uint16_t>(v >> 16));
        BE16(static_cast<std::uint16_t>(v));
    }
    void BE64(std::uint64_t v) {
        BE32(static_cast<std::uint32_t>(v >> 32));
        BE32(static_cast<std::uint32_t>(v));
    }
    // bit_cast keeps the bit pattern of the double; a numeric conversion would drop its fraction.
    void BEFloat64(double v) { BE64(std::bit_cast<std::uint64_t>(v)); }
    // The 80-bit extended float of AIFF's sample rate, for a positive whole rate.
    void Extended80(std::uint32_t rate) {
        int exponent = 0;
        std::uint64_t mantissa = rate;
        // Zero must skip this step: countl_zero would give 64 and the shift by 64 would be
        // undefined. It is written as ten zero bytes.
        if (mantissa != 0) {
            // The shift brings the highest set bit to bit 63, since this format stores the leading
            // one. For 44100 (0xAC44) countl_zero is 48, so the exponent is 15, the mantissa
            // 0xAC44000000000000 and the biased exponent 16398 (0x400E).
            exponent = 63 - std::countl_zero(mantissa);
            mantissa <<= 63 - exponent;
            exponent += 16383;
        }
        BE16(static_cast<std::uint16_t>(exponent));
        BE64(mantissa);
    }

    std::vector<std::uint8_t> out;
};

}  // namespace divarado

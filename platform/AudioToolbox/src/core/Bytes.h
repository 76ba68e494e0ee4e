// Byte-order helpers and four-character codes, shared by the container readers and kernels.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace ddat {

// 'abcd' with the first character in the most significant byte.
constexpr uint32_t Fcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The code as text for messages: 'abcd', with '?' for bytes that are not printable.
inline std::string FccText(uint32_t code) {
    std::string s = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s + "'";
}

inline uint16_t LoadLE16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t LoadLE64(const uint8_t* p) {
    return uint64_t(LoadLE32(p)) | (uint64_t(LoadLE32(p + 4)) << 32);
}
inline uint16_t LoadBE16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t LoadBE24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline uint32_t LoadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t LoadBE64(const uint8_t* p) {
    return (uint64_t(LoadBE32(p)) << 32) | uint64_t(LoadBE32(p + 4));
}
inline double LoadBEFloat64(const uint8_t* p) {
    uint64_t bits = LoadBE64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline float LoadBEFloat32(const uint8_t* p) {
    uint32_t bits = LoadBE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace ddat

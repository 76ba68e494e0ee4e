// Big-endian byte and bit readers for frame headers (formats/BitWriter.h writes bits). Reads past the end yield zeros, so a
// truncated header can never read outside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ddat {

inline uint16_t ReadBE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t ReadBE24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}
inline uint32_t ReadBE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint64_t ReadBE64(const uint8_t* p) {
    return static_cast<uint64_t>(ReadBE32(p)) << 32 | ReadBE32(p + 4);
}
inline uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[0];
}

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Up to 32 bits, most significant first.
    uint32_t Read(unsigned bits) {
        uint32_t v = 0;
        for (unsigned i = 0; i < bits; ++i) v = v << 1 | ReadBit();
        return v;
    }
    uint32_t ReadBit() {
        size_t byte = pos_ >> 3;
        uint32_t bit = byte < size_ ? (data_[byte] >> (7 - (pos_ & 7))) & 1u : 0u;
        ++pos_;
        return bit;
    }
    void Skip(size_t bits) { pos_ += bits; }
    size_t Position() const { return pos_; }
    // True once a read went past the end of the data.
    bool Overrun() const { return pos_ > size_ * 8; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace ddat

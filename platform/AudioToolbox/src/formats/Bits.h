// Bit reading for frame headers, most significant bit first (whole bytes are loaded with
// core/Bytes.h; formats/BitWriter.h writes bits). Reads past the end of the data yield zeros,
// so a truncated header can never read outside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ddat {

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

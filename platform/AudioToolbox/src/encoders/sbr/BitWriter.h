// Bits written most significant first into bytes, as AAC bitstreams are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ddat::sbr {

class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) PutBit((value >> i) & 1);
    }
    void PutBit(uint32_t bit) {
        if ((count_ & 7) == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= uint8_t(0x80u >> (count_ & 7));
        ++count_;
    }
    // Appends the first `bits` bits of another bitstream.
    void Append(const uint8_t* data, size_t bits) {
        for (size_t i = 0; i < bits; ++i) PutBit((data[i >> 3] >> (7 - (i & 7))) & 1);
    }
    void Append(const BitWriter& other) { Append(other.bytes_.data(), other.count_); }
    size_t Bits() const { return count_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    void Clear() {
        bytes_.clear();
        count_ = 0;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

}  // namespace ddat::sbr

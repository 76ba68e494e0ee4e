// Bits written most significant first into bytes, as MPEG audio bitstreams are: the one writer
// of AAC elements (fill, SBR and parametric stereo data) and of decoder configurations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ddat {

class BitWriter {
public:
    // Up to 32 bits of value.
    void Put(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) PutBit((value >> i) & 1u);
    }
    void PutBit(uint32_t bit) {
        if ((count_ & 7) == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= uint8_t(0x80u >> (count_ & 7));
        ++count_;
    }
    // The first `bits` bits of another bitstream: whole bytes at once while aligned.
    void Append(const uint8_t* data, size_t bits) {
        size_t i = 0;
        if ((count_ & 7) == 0) {
            bytes_.insert(bytes_.end(), data, data + bits / 8);
            count_ += bits / 8 * 8;
            i = bits / 8 * 8;
        }
        for (; i < bits; ++i) PutBit((data[i >> 3] >> (7 - (i & 7))) & 1u);
    }
    void Append(const BitWriter& other) { Append(other.bytes_.data(), other.count_); }
    // Zero bits up to the next byte boundary.
    void Align() {
        while (count_ & 7) PutBit(0);
    }
    size_t Bits() const { return count_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // The bytes, the last one's unused bits zero; the writer is empty after.
    std::vector<uint8_t> Take() {
        count_ = 0;
        return std::move(bytes_);
    }
    void Clear() {
        bytes_.clear();
        count_ = 0;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

}  // namespace ddat

#include "encoders/AacEncoderFill.h"

#include <algorithm>

namespace ddat {
namespace {

constexpr uint32_t kIdFil = 6;
constexpr uint32_t kIdEnd = 7;
constexpr uint8_t kFillByte = 0xA5;  // '10100101'

class BitWriter {
public:
    void Put(uint32_t value, unsigned bits) {
        while (bits > 0) {
            --bits;
            if (bit_ % 8 == 0) out_.push_back(0);
            if ((value >> bits) & 1) out_.back() |= uint8_t(0x80 >> (bit_ % 8));
            ++bit_;
        }
    }
    void PutBits(const std::vector<uint8_t>& from, size_t count) {
        // Whole bytes first while aligned, then bit by bit.
        const size_t whole = count / 8;
        out_.insert(out_.end(), from.begin(), from.begin() + long(whole));
        bit_ = whole * 8;
        for (size_t i = whole * 8; i < count; ++i) Put((from[i / 8] >> (7 - i % 8)) & 1, 1);
    }
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
    size_t bit_ = 0;
};

}  // namespace

bool AppendAacFill(std::vector<uint8_t>& block, size_t size) {
    // The END element is the last three bits set; only zero alignment bits follow it.
    size_t last = block.size();
    while (last > 0 && block[last - 1] == 0) --last;
    if (last == 0) return false;
    const uint8_t tail = block[last - 1];
    unsigned lowest = 0;
    while (((tail >> lowest) & 1) == 0) ++lowest;
    const size_t endBit = last * 8 - lowest;  // one past the END element's last bit
    if (endBit < 3) return false;
    for (size_t i = endBit - 3; i < endBit; ++i)
        if (((block[i / 8] >> (7 - i % 8)) & 1) == 0) return false;
    const size_t endStart = endBit - 3;

    // fill_element: ID (3 bits), count (4), esc_count (8) when count is 15; then cnt bytes of
    // extension_payload: EXT_FILL (4 bits 0) and its fill nibble (4 bits 0), then fill bytes.
    if (size * 8 < endBit) return false;
    size_t room = size * 8 - endBit;
    BitWriter w;
    w.PutBits(block, endStart);
    bool any = false;
    while (room >= 7 + 8) {
        size_t cnt;
        if (room >= 15 + 8 * 15) {
            cnt = std::min<size_t>(269, (room - 15) / 8);
            w.Put(kIdFil, 3);
            w.Put(15, 4);
            w.Put(uint32_t(cnt - 14), 8);
            room -= 15 + 8 * cnt;
        } else {
            cnt = std::min<size_t>(14, (room - 7) / 8);
            w.Put(kIdFil, 3);
            w.Put(uint32_t(cnt), 4);
            room -= 7 + 8 * cnt;
        }
        w.Put(0, 8);
        for (size_t i = 1; i < cnt; ++i) w.Put(kFillByte, 8);
        any = true;
    }
    if (!any) return false;
    w.Put(kIdEnd, 3);
    block = w.Take();  // the last byte's free bits are zero: the alignment
    return true;
}

}  // namespace ddat

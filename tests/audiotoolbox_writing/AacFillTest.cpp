// Stuffing of AAC raw data blocks: fill elements before the END element, read back with the
// syntax's own rules (ID_FIL, count, esc_count, then EXT_FILL payloads).
#include <gtest/gtest.h>

#include "encoders/AacEncoderFill.h"

namespace {

using ddat::AppendAacFill;

struct Bits {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    uint32_t Get(unsigned n) {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++at) v = (v << 1) | ((b[at / 8] >> (7 - at % 8)) & 1);
        return v;
    }
};

// Walks the block from bit `from`: fill elements until END; the fill bytes they carry, or -1
// when the block breaks the syntax.
long FillBytes(const std::vector<uint8_t>& block, size_t from) {
    Bits r{block, from};
    long total = 0;
    while (r.at + 3 <= block.size() * 8) {
        const uint32_t id = r.Get(3);
        if (id == 7) {
            // Alignment: zero bits to the end of the block, which ends in that byte.
            while (r.at % 8 != 0)
                if (r.Get(1) != 0) return -1;
            return r.at / 8 == block.size() ? total : -1;
        }
        if (id != 6) return -1;
        uint32_t cnt = r.Get(4);
        if (cnt == 15) cnt += r.Get(8) - 1;
        if (cnt == 0 || r.Get(4) != 0 || r.Get(4) != 0) return -1;  // EXT_FILL, fill nibble
        for (uint32_t i = 1; i < cnt; ++i)
            if (r.Get(8) != 0xA5) return -1;
        total += cnt;
    }
    return -1;
}

TEST(AacFill, FillElementsGoBeforeTheEndElement) {
    // An element's 5 bits (10110), then END and alignment; fills of a few sizes.
    const std::vector<uint8_t> block{0xB7, 0x00};  // 10110 111, then a zero byte
    for (size_t size : {4u, 10u, 17u, 40u, 300u, 2000u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> b = block;
        ASSERT_TRUE(AppendAacFill(b, size));
        EXPECT_LE(b.size(), size);
        EXPECT_GE(b.size() + 2, size);
        EXPECT_EQ(b[0] >> 3, 0x16u);  // the element kept
        EXPECT_GT(FillBytes(b, 5), 0);
    }
}

TEST(AacFill, BlocksItCannotReadOrFillAreLeftAlone) {
    const struct {
        std::vector<uint8_t> block;
        size_t size;
    } cases[] = {
        {{0x00, 0x00}, 40},  // no END element
        {{0xB4}, 40},        // ends 10110 1 00: not three set bits
        {{0xB7}, 2},         // no room for a fill element
        {{0xB7}, 0},
        {{}, 40},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = c.block;
        EXPECT_FALSE(AppendAacFill(b, c.size));
        EXPECT_EQ(b, c.block);
    }
}

}  // namespace

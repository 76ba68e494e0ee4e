// Stuffing of AAC raw data blocks: fill elements before the END element, read back with the
// syntax's own rules (ID_FIL, count, esc_count, then EXT_FILL payloads).
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "encoders/AacEncoderFill.h"
#include "formats/RawDataBlock.h"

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
        {{0xB7}, 0},        {{}, 40},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = c.block;
        EXPECT_FALSE(AppendAacFill(b, c.size));
        EXPECT_EQ(b, c.block);
    }
}

}  // namespace

namespace {

// The block of silence the rate loop falls back on where no packet fits: for every channel
// configuration, a few of them behind ADTS headers decode in ffmpeg and faad, without a word,
// to silence of that many channels.
TEST(AacSilentBlock, DecodesAsSilenceInEveryConfiguration) {
    const std::string dir = ddtest::TempDir("silent-block");
    for (unsigned config = 1; config <= 7; ++config) {
        SCOPED_TRACE(config);
        const std::vector<uint8_t> block = ddat::SilentAacBlock(config);
        ASSERT_FALSE(block.empty());
        std::vector<uint8_t> stream;
        for (int i = 0; i < 8; ++i) {
            const uint32_t length = uint32_t(block.size()) + 7;
            const uint8_t header[7] = {0xFF,
                                       0xF1,
                                       uint8_t((1u << 6) | (3u << 2) | (config >> 2)),  // 48 kHz
                                       uint8_t(((config & 3) << 6) | (length >> 11)),
                                       uint8_t(length >> 3),
                                       uint8_t(((length & 7) << 5) | 0x1F),
                                       0xFC};
            stream.insert(stream.end(), header, header + 7);
            stream.insert(stream.end(), block.begin(), block.end());
        }
        const std::string path = dir + "/silent" + std::to_string(config) + ".aac";
        ddtest::WriteFile(path, stream.data(), stream.size());
        const unsigned channels = config == 7 ? 8 : config;
        EXPECT_EQ(ddtest::FfprobeStream(path, "channels"), std::to_string(channels));
        int status = -1;
        EXPECT_EQ(
            ddtest::RunOutput(
                "ffmpeg -nostdin -v error -i " + ddtest::Quote(path) + " -f null - 2>&1", &status),
            "");
        const std::vector<float> decoded = ddtest::FfmpegDecodeF32(path);
        EXPECT_EQ(decoded.size(), size_t(8) * 1024 * channels);
        for (float v : decoded) ASSERT_EQ(v, 0.0f);
        const std::string faad = ddtest::RunOutput(
            "faad -o " + ddtest::Quote(path + ".wav") + " " + ddtest::Quote(path) + " 2>&1",
            &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(faad.find("rror"), std::string::npos) << faad;
    }
    EXPECT_TRUE(ddat::SilentAacBlock(0).empty());
    EXPECT_TRUE(ddat::SilentAacBlock(8).empty());
}

}  // namespace

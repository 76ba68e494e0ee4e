// Frame headers and container recognition on hand-made bytes.
#include <gtest/gtest.h>

#include <mcdemux/mcdemux.h>

#include "Detect.h"
#include "FrameHeader.h"

namespace mcdemux {
namespace {

TEST(FrameHeaderTest, HeadersOfEachSyntax) {
    struct Case {
        Syntax syntax;
        std::vector<uint8_t> bytes;
        uint32_t size, samples, rate;
        uint16_t channels;
    };
    const Case cases[] = {
        // MPEG-1 layer II, 192 kbit/s, 48 kHz, stereo: 576 bytes.
        {Syntax::MpegAudio, {0xFF, 0xFD, 0xA4, 0x00}, 576, 1152, 48000, 2},
        // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, padded, mono: 418 bytes.
        {Syntax::MpegAudio, {0xFF, 0xFB, 0x92, 0xC0}, 418, 1152, 44100, 1},
        // MPEG-2 layer III, 64 kbit/s, 22.05 kHz: 576 samples.
        {Syntax::MpegAudio, {0xFF, 0xF3, 0x80, 0x00}, 208, 576, 22050, 2},
        // MPEG-1 layer I, 384 kbit/s, 44.1 kHz.
        {Syntax::MpegAudio, {0xFF, 0xFF, 0xC0, 0x00}, 416, 384, 44100, 2},
        // AC-3 48 kHz, 192 kbit/s (frmsizecod 20), 2/0 without LFE: 768 bytes.
        {Syntax::Ac3, {0x0B, 0x77, 0, 0, 0x14, 0x40, 0x40, 0x00}, 768, 1536, 48000, 2},
        // AC-3 44.1 kHz, frmsizecod 21 (odd: one more word): 2 * (192*320/147 + 1).
        {Syntax::Ac3, {0x0B, 0x77, 0, 0, 0x55, 0x40, 0x40, 0x00}, 2 * (417 + 1), 1536, 44100, 2},
        // E-AC-3 independent, frmsiz 383, 48 kHz, 6 blocks, 3/2 + LFE.
        {Syntax::Ac3, {0x0B, 0x77, 0x01, 0x7F, 0x3F, 0x80, 0, 0}, 768, 1536, 48000, 6},
        // ADTS LC 48 kHz stereo, 371 bytes, one raw block.
        {Syntax::Adts,
         {0xFF, 0xF1, 0x4C, 0x80, uint8_t(371 >> 3), uint8_t((371 & 7) << 5 | 0x1F), 0xFC},
         371,
         1024,
         48000,
         2},
        // DVD LPCM header: 16-bit, 48 kHz, 1 channel, 3 + 400 bytes.
        {Syntax::DvdLpcm, std::vector<uint8_t>(403, 0), 403, 200, 48000, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        if (c.syntax == Syntax::DvdLpcm) bytes[1] = 0x00;  // 16 bit, 48 kHz, 1 channel
        FrameInfo f;
        ASSERT_TRUE(ParseHeader(c.syntax, bytes.data(), bytes.size(), &f)) << int(c.syntax);
        EXPECT_EQ(f.size, c.size) << int(c.syntax);
        EXPECT_EQ(f.samples, c.samples) << int(c.syntax);
        EXPECT_EQ(f.rate, c.rate) << int(c.syntax);
        EXPECT_EQ(f.channels, c.channels) << int(c.syntax);
    }
    // Reserved values are not headers.
    const uint8_t badVersion[] = {0xFF, 0xEB, 0x90, 0x00};             // MPEG version 01
    const uint8_t badRate[] = {0xFF, 0xFB, 0x9C, 0x00};                // sample rate index 3
    const uint8_t badAc3[] = {0x0B, 0x77, 0, 0, 0xC0, 0x40, 0x40, 0};  // fscod 3
    EXPECT_FALSE(ParseHeader(Syntax::MpegAudio, badVersion, 4, nullptr));
    EXPECT_FALSE(ParseHeader(Syntax::MpegAudio, badRate, 4, nullptr));
    EXPECT_FALSE(ParseHeader(Syntax::Ac3, badAc3, 8, nullptr));
    EXPECT_FALSE(ParseHeader(Syntax::Ac3, badAc3, 4, nullptr));  // too short
}

// Frames split anywhere across packets are each counted once, in the packet they begin in.
TEST(FrameHeaderTest, WalkerCountsFramesAcrossPackets) {
    const uint8_t header[4] = {0xFF, 0xFD, 0xA4, 0x00};  // 576-byte layer II frames
    std::vector<uint8_t> stream;
    for (int i = 0; i < 10; ++i) {
        stream.insert(stream.end(), header, header + 4);
        stream.resize(stream.size() + 572, 0x11);
    }
    for (size_t cut : {1u, 2u, 3u, 100u, 576u, 577u, 1000u}) {
        FrameWalker w(Syntax::MpegAudio);
        uint64_t total = 0, frames = 0;
        // The first packet must hold a whole header to find the frames at all.
        for (size_t pos = 0; pos < stream.size(); pos += (pos == 0 ? 600 : cut)) {
            const size_t cut_here = pos == 0 ? 600 : cut;
            const size_t n = std::min(cut_here, stream.size() - pos);
            FrameCount before, within;
            w.Feed(stream.data() + pos, n, &before, &within);
            total += before.samples + within.samples;
            frames += before.frames + within.frames;
        }
        EXPECT_EQ(total, 10u * 1152) << "cut " << cut;
        EXPECT_EQ(frames, 10u) << "cut " << cut;
    }
}

TEST(FrameHeaderTest, RecognisesContainersByTheirFirstBytes) {
    std::vector<uint8_t> ts(188 * 20, 0xFF), m2ts(192 * 20, 0xFF);
    for (int i = 0; i < 20; ++i) {
        ts[size_t(i) * 188] = 0x47;
        m2ts[size_t(i) * 192 + 4] = 0x47;
    }
    EXPECT_EQ(DetectContainer(ts.data(), ts.size()).kind, MP2DMUX_CONTAINER_TS);
    const ContainerShape m = DetectContainer(m2ts.data(), m2ts.size());
    EXPECT_EQ(m.kind, MP2DMUX_CONTAINER_M2TS);
    EXPECT_EQ(m.first_sync, 4);
    // A pack header (MPEG-2) followed by a system header start code.
    std::vector<uint8_t> ps = {0, 0,    1,    0xBA, 0x44, 0, 4, 0,    4, 1,
                               1, 0x89, 0xC3, 0xF8, 0,    0, 1, 0xBB, 0, 0};
    EXPECT_EQ(DetectContainer(ps.data(), ps.size()).kind, MP2DMUX_CONTAINER_PS);
    ps[4] = 0x04;  // neither MPEG-1 nor MPEG-2 marker bits
    EXPECT_EQ(DetectContainer(ps.data(), ps.size()).kind, 0u);
    // Noise is neither.
    std::vector<uint8_t> noise(100000);
    uint32_t x = 1;
    for (auto& b : noise) b = uint8_t((x = x * 1103515245 + 12345) >> 24);
    EXPECT_EQ(DetectContainer(noise.data(), noise.size()).kind, 0u);
    EXPECT_EQ(DetectContainer(nullptr, 0).kind, 0u);
}

}  // namespace
}  // namespace mcdemux

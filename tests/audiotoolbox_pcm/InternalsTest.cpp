// The packet index, the callback byte source and the PCM kernel on their own.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/ByteSource.h"
#include "converter/PcmKernel.h"
#include "core/PacketIndex.h"
#include "core/PcmFormat.h"

namespace {

TEST(PacketIndex, TableOfVaryingPackets) {
    ddat::PacketIndex index;
    index.StartTable();
    // Sizes 100, 200, 300 ... and frame counts 1024, 0 (a packet with no frames), 2048, 1024.
    const uint32_t frames[] = {1024, 0, 2048, 1024};
    for (int i = 0; i < 4; ++i)
        index.Append(1000 + 100 * i * (i + 1) / 2, 100 * (i + 1), frames[i]);
    index.MarkComplete();
    EXPECT_FALSE(index.IsConstant());
    EXPECT_TRUE(index.IsComplete());
    EXPECT_EQ(index.Count(), 4);
    EXPECT_EQ(index.TotalFrames(), 4096);
    EXPECT_EQ(index.TotalBytes(), 1000);
    EXPECT_EQ(index.MaxPacketSize(), 400u);
    EXPECT_TRUE(index.Has(3));
    EXPECT_FALSE(index.Has(4));
    EXPECT_FALSE(index.Has(-1));
    const ddat::PacketLocation p = index.At(2);
    EXPECT_EQ(p.offset, 1300);
    EXPECT_EQ(p.size, 300u);
    EXPECT_EQ(p.firstFrame, 1024);
    struct {
        int64_t frame, packet, within;
    } cases[] = {{0, 0, 0},    {1023, 0, 1023}, {1024, 2, 0},    {3071, 2, 2047},
                 {3072, 3, 0}, {4095, 3, 1023}, {9999, 3, 6927}, {-5, 0, 0}};
    for (const auto& c : cases) {
        int64_t within = -1;
        EXPECT_EQ(index.PacketForFrame(c.frame, &within), c.packet) << c.frame;
        EXPECT_EQ(within, c.within) << c.frame;
    }
}

// The table is kept compact; whatever mix of packets goes in, every question about it gets
// the answer a plain list of the packets gives, in any order of asking. `header`: bytes
// between packets (ADTS headers). `runs`: packets laid end to end with one frame count go in
// together, as a sample table's chunks do.
void CheckCompactTable(int64_t header, bool runs) {
    SCOPED_TRACE(header);
    SCOPED_TRACE(runs);
    std::mt19937 random(5);
    std::vector<ddat::PacketLocation> plain;
    int64_t offset = 4096, frame = 0;
    for (int i = 0; i < 3000; ++i) {
        // Mostly contiguous 1152-frame packets; now and then a gap, a large packet, an odd
        // frame count, or a packet of no frames.
        uint32_t size = 300 + random() % 900;
        uint32_t frames = 1152;
        const unsigned roll = random() % 40;
        if (roll == 0) offset += random() % 100000;
        if (roll == 1) size = 65535 + random() % 200000;
        if (roll == 2) frames = random() % 3000;
        if (roll == 3) offset -= 10;  // overlapping the one before: stored as it is
        plain.push_back({offset, size, frames, frame});
        offset += size + header;
        frame += frames;
    }
    ddat::PacketIndex index;
    index.StartTable();
    for (size_t i = 0; i < plain.size();) {
        size_t end = i + 1;
        while (runs && end < plain.size() && plain[end].frames == plain[i].frames &&
               plain[end].offset == plain[end - 1].offset + plain[end - 1].size)
            ++end;
        std::vector<uint32_t> sizes;
        for (size_t k = i; k < end; ++k) sizes.push_back(plain[k].size);
        if (runs)
            index.AppendRun(plain[i].offset, sizes.data(), sizes.size(), plain[i].frames);
        else
            index.Append(plain[i].offset, plain[i].size, plain[i].frames);
        i = end;
    }
    index.MarkComplete();
    ASSERT_EQ(index.Count(), int64_t(plain.size()));
    EXPECT_EQ(index.TotalFrames(), frame);
    int64_t bytes = 0;
    uint32_t largest = 0;
    for (const ddat::PacketLocation& p : plain) {
        bytes += p.size;
        largest = std::max(largest, p.size);
    }
    EXPECT_EQ(index.TotalBytes(), bytes);
    EXPECT_EQ(index.MaxPacketSize(), largest);
    auto same = [&](int64_t n) {
        const ddat::PacketLocation got = index.At(n), want = plain[size_t(n)];
        EXPECT_EQ(got.offset, want.offset) << n;
        EXPECT_EQ(got.size, want.size) << n;
        EXPECT_EQ(got.frames, want.frames) << n;
        EXPECT_EQ(got.firstFrame, want.firstFrame) << n;
    };
    for (int64_t n = 0; n < index.Count(); ++n) same(n);  // in order
    for (int i = 0; i < 3000; ++i) same(int64_t(random() % plain.size()));
    for (int i = 0; i < 2000; ++i) {
        const int64_t f = int64_t(random() % uint64_t(frame + 5000));
        // The last packet that starts at or before f (packets of no frames share a start).
        int64_t want = 0;
        for (size_t n = 0; n < plain.size() && plain[n].firstFrame <= f; ++n) want = int64_t(n);
        int64_t within = -1;
        EXPECT_EQ(index.PacketForFrame(f, &within), want) << f;
        EXPECT_EQ(within, f - plain[size_t(want)].firstFrame) << f;
    }
}

TEST(PacketIndex, CompactTableAnswersAsAPlainList) {
    for (const int64_t header : {0, 7})
        for (const bool runs : {false, true}) CheckCompactTable(header, runs);
}

TEST(PacketIndex, ConstantPackets) {
    ddat::PacketIndex index;
    index.SetConstant(44, 4, 1, 100);
    EXPECT_EQ(index.At(10).offset, 84);
    int64_t within = 0;
    EXPECT_EQ(index.PacketForFrame(250, &within), 99);  // clamped to the last packet
    index.SetConstant(44, 6, 1024, -1);                 // length unknown (a stream)
    EXPECT_FALSE(index.IsComplete());
    EXPECT_TRUE(index.Has(1 << 30));
    EXPECT_EQ(index.PacketForFrame(3000, &within), 2);
    EXPECT_EQ(within, 952);
    EXPECT_EQ(index.TotalFrames(), 0);
}

struct Producer {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<int64_t, uint32_t>> calls;
    bool eofStatus = false;
    static OSStatus Read(void* client, SInt64 pos, UInt32 count, void* buffer, UInt32* actual) {
        auto* p = static_cast<Producer*>(client);
        p->calls.emplace_back(pos, count);
        const int64_t n = std::clamp<int64_t>(int64_t(p->bytes.size()) - pos, 0, count);
        if (n == 0 && p->eofStatus) return kAudioFileEndOfFileError;
        std::memcpy(buffer, p->bytes.data() + pos, size_t(n));
        *actual = UInt32(n);
        return noErr;
    }
    static SInt64 Size(void*) { return 0; }
};

TEST(CallbackByteSource, PrefixAtOpenThenStrictlyForward) {
    Producer p;
    p.bytes.resize(200000);
    for (size_t i = 0; i < p.bytes.size(); ++i) p.bytes[i] = uint8_t(i * 31);
    auto s = ddat::MakeCallbackSource(&p, Producer::Read, Producer::Size);
    EXPECT_TRUE(s->IsSequential());
    EXPECT_EQ(s->Size(), -1);  // a size of 0 means the producer cannot tell
    uint8_t buf[1000];
    uint32_t got = 0;
    // During the open: one read of the prefix, and reads anywhere inside it.
    ASSERT_EQ(s->Read(60000, 100, buf, &got), noErr);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(buf[0], uint8_t(60000 * 31));
    ASSERT_EQ(s->Read(12, 8, buf, &got), noErr);
    EXPECT_EQ(got, 8u);
    ASSERT_EQ(s->Read(65500, 100, buf, &got), noErr);
    EXPECT_EQ(got, 36u);  // nothing past the prefix
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0], (std::pair<int64_t, uint32_t>{0, 65536}));

    // After it: from byte 0 again, each call where the previous ended.
    s->EndOpen();
    ASSERT_EQ(s->Read(100000, 1000, buf, &got), noErr);
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(buf[0], uint8_t(100000 * 31));
    int64_t expected = 0;
    for (size_t i = 1; i < p.calls.size(); ++i) {
        EXPECT_EQ(p.calls[i].first, expected);
        expected += p.calls[i].second;
    }
    EXPECT_EQ(expected, 101000);
    EXPECT_EQ(s->Read(5000, 10, buf, &got), kAudioFilePositionError);
    // The end: a short read, then nothing more.
    ASSERT_EQ(s->Read(199500, 1000, buf, &got), noErr);
    EXPECT_EQ(got, 500u);
    const size_t calls = p.calls.size();
    ASSERT_EQ(s->Read(200000, 1000, buf, &got), noErr);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(p.calls.size(), calls);
}

TEST(CallbackByteSource, EndOfFileStatusIsTheEnd) {
    Producer p;
    p.bytes.assign(300, 7);
    p.eofStatus = true;
    auto s = ddat::MakeCallbackSource(&p, Producer::Read, Producer::Size);
    uint8_t buf[512];
    uint32_t got = 0;
    ASSERT_EQ(s->Read(0, 512, buf, &got), noErr);
    EXPECT_EQ(got, 300u);
    s->EndOpen();
    ASSERT_EQ(s->Read(0, 300, buf, &got), noErr);
    EXPECT_EQ(got, 300u);
    ASSERT_EQ(s->Read(300, 10, buf, &got), noErr);
    EXPECT_EQ(got, 0u);
}

}  // namespace

// The whole-run 24-bit paths (a vector one where the machine has it) against the generic
// block path (samples through doubles, taken when the stride is not the sample size): every
// length up to a few vector steps past the tail, at an odd start, both byte orders, and the
// extremes of the range.
TEST(PcmKernel, TwentyFourBitRunsEqualTheGenericPath) {
    for (const bool bigEndian : {false, true}) {
        ddat::PcmSampleLayout in;
        in.containerBytes = 3;
        in.validBits = 24;
        in.bigEndian = bigEndian;
        in.channels = 1;
        ddat::PcmSampleLayout out;
        out.isFloat = true;
        out.containerBytes = 4;
        out.validBits = 32;
        out.channels = 1;
        ddat::PcmKernel kernel;
        ASSERT_TRUE(kernel.Init(in, out));
        for (std::size_t n = 0; n <= 40; ++n) {
            // One byte before the samples, so that they start unaligned.
            std::vector<std::uint8_t> bytes(1 + 3 * n);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(i * 151 + 7);
            if (n >= 2) {  // the most negative sample, then the most positive
                const std::uint8_t low[2][3] = {{0x00, 0x00, 0x80}, {0x80, 0x00, 0x00}};
                const std::uint8_t high[2][3] = {{0xFF, 0xFF, 0x7F}, {0x7F, 0xFF, 0xFF}};
                std::copy_n(low[bigEndian], 3, bytes.begin() + 1);
                std::copy_n(high[bigEndian], 3, bytes.begin() + 4);
            }
            std::vector<float> run(n + 1, -9.0f), generic(n + 1, -9.0f);
            kernel.Convert(bytes.data() + 1, 3, reinterpret_cast<std::uint8_t*>(run.data()), 4, n);
            // A stride of two samples on both sides makes the same samples go the block path.
            std::vector<std::uint8_t> spread(6 * n + 1);
            for (std::size_t i = 0; i < n; ++i)
                std::copy_n(bytes.begin() + 1 + 3 * i, 3, spread.begin() + 6 * i);
            std::vector<float> wide(2 * n + 1, -9.0f);
            kernel.Convert(spread.data(), 6, reinterpret_cast<std::uint8_t*>(wide.data()), 8, n);
            for (std::size_t i = 0; i < n; ++i) generic[i] = wide[2 * i];
            EXPECT_EQ(run, generic) << (bigEndian ? "big" : "little") << "-endian, " << n;
            EXPECT_EQ(run[n], -9.0f) << "wrote past " << n << " samples";
        }
    }
}

// Where a stream's frames begin behind junk (FindFrameRun, the scanner told where to start),
// and which last frame of a FLAC stream counts.
#include <gtest/gtest.h>

#include <random>

#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "formats/FrameRun.h"

using namespace ddat;

namespace {

std::vector<uint8_t> Mp3() {
    return ddtest::ReadFile(codecfiles::Encoded("run_cbr.mp3", codecfiles::SourceWav(44100, 2, 1.0),
                                                "lame --quiet -b 128 {in} {out}"));
}

std::vector<uint8_t> Flac() {
    return ddtest::ReadFile(codecfiles::Encoded("run.flac", codecfiles::SourceWav(44100, 2, 1.3),
                                                "flac -s -f -o {out} {in}"));
}

std::vector<uint8_t> Junk(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> j(n);
    for (uint8_t& b : j) b = uint8_t(rng());
    return j;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A layer III header (MPEG-1, 44.1 kHz, 128 kbit/s) and a body of zeros: a frame that
// chains to nothing when junk follows.
std::vector<uint8_t> LoneFrame(uint8_t rateByte = 0x90) {
    std::vector<uint8_t> f(417, 0);
    f[0] = 0xFF;
    f[1] = 0xFB;
    f[2] = rateByte;
    f[3] = 0x44;
    return f;
}

TEST(FrameRun, FindsTheFirstRunBehindJunk) {
    const auto mp3 = Mp3();
    struct Case {
        const char* what;
        std::vector<uint8_t> before;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"random junk", Junk(3001, 1)},
        {"a lone frame, then junk", Join(LoneFrame(), Junk(700, 2))},
        {"a frame of another rate chaining into the stream", LoneFrame(0xA0)},
        {"half a megabyte of junk", Junk(512 * 1024 + 3, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = Join(c.before, mp3);
        // A frame that leads straight into the stream chains with it (bit rates may
        // change from frame to frame): the run may start there, no earlier.
        const FrameRun run = FindFrameRun(EsKind::kMpegAudio, bytes.data(), bytes.size(), true, 4);
        ASSERT_TRUE(run.found);
        EXPECT_LE(run.offset, c.before.size());
        EXPECT_GE(run.offset + 522, c.before.size());
        EXPECT_EQ(run.frames, 4u);
        // The scanner started there finds the stream's packets, moved by the junk.
        EsScanner alone(EsKind::kMpegAudio);
        const auto want = ScanElementaryStream(EsKind::kMpegAudio, mp3.data(), mp3.size(), &alone);
        EsScanner s(EsKind::kMpegAudio, int64_t(c.before.size()));
        const auto got = ScanElementaryStream(EsKind::kMpegAudio, bytes.data(), bytes.size(), &s);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i].offset, want[i].offset + int64_t(c.before.size())) << i;
        EXPECT_EQ(s.Info().mpegInfo.kind, alone.Info().mpegInfo.kind);
    }
}

TEST(FrameRun, ShortWholeStreamsAndLimits) {
    const auto mp3 = Mp3();
    EsScanner s(EsKind::kMpegAudio);
    const auto packets = ScanElementaryStream(EsKind::kMpegAudio, mp3.data(), mp3.size(), &s);
    ASSERT_GT(packets.size(), 4u);
    // The info frame and one audio frame, as a whole file.
    const size_t two = size_t(packets[0].offset + packets[0].size);
    FrameRun run = FindFrameRun(EsKind::kMpegAudio, mp3.data(), two, true, 4);
    EXPECT_TRUE(run.found);
    EXPECT_TRUE(run.toEnd);
    EXPECT_EQ(run.frames, 2u);
    EXPECT_EQ(run.offset, 0u);
    // The same bytes as the prefix of a longer stream: not enough.
    EXPECT_FALSE(FindFrameRun(EsKind::kMpegAudio, mp3.data(), two, false, 4).found);
    // A single frame that the file ends with.
    const auto one = LoneFrame();
    run = FindFrameRun(EsKind::kMpegAudio, one.data(), one.size(), true, 2);
    EXPECT_TRUE(run.found && run.toEnd && run.frames == 1u);
    // Nothing past the first megabyte is looked at.
    const auto far = Join(Junk(kFrameRunSearchBytes, 4), mp3);
    EXPECT_FALSE(FindFrameRun(EsKind::kMpegAudio, far.data(), far.size(), true, 2).found);
    // Random bytes hold no run of four.
    const auto junk = Junk(kFrameRunSearchBytes, 5);
    for (EsKind kind : {EsKind::kMpegAudio, EsKind::kAdts, EsKind::kAc3})
        EXPECT_FALSE(FindFrameRun(kind, junk.data(), junk.size(), true, 4).found);
}

// A FLAC stream's last frame counts only when its CRC-16 holds: cut short or damaged it is
// left out; a tag after it does not hide it.
TEST(FrameRun, FlacLastFrameCountsWhenWhole) {
    const auto flac = Flac();
    const auto whole = ScanElementaryStream(EsKind::kFlac, flac.data(), flac.size());
    ASSERT_GT(whole.size(), 3u);
    std::vector<uint8_t> tag(128, ' ');
    tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
    auto damaged = flac;
    damaged[damaged.size() - 40] ^= 0x10;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t packets;
    };
    const Case cases[] = {
        {"whole", flac, whole.size()},
        {"one byte short", {flac.begin(), flac.end() - 1}, whole.size() - 1},
        {"half the last frame",
         {flac.begin(), flac.begin() + long(whole.back().offset + whole.back().size / 2)},
         whole.size() - 1},
        {"damaged last frame", damaged, whole.size() - 1},
        {"with a tag after it", Join(flac, tag), whole.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EsScanner s(EsKind::kFlac);
        const auto got = ScanElementaryStream(EsKind::kFlac, c.bytes.data(), c.bytes.size(), &s);
        EXPECT_EQ(got.size(), c.packets);
        // What was left out is kept aside, for a decoder to judge.
        ASSERT_EQ(s.DroppedLastPacket().has_value(), c.packets < whole.size());
        if (s.DroppedLastPacket()) {
            EXPECT_EQ(s.DroppedLastPacket()->offset, whole.back().offset);
            EXPECT_EQ(s.DroppedLastPacket()->frames, whole.back().frames);
        }
        if (c.packets == whole.size()) {
            EXPECT_EQ(got.back().size, whole.back().size);
        }
    }
}

}  // namespace

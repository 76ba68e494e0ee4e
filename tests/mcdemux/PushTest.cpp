// mp2DemuxPush: the elementary bytes, against ffmpeg's stream copy of the same track.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "McDemuxDriver.h"
#include "McDemuxFixtures.h"
#include "TestSupport.h"

namespace demuxfixtures {
namespace {

struct Container {
    const char* name;
    std::function<std::string()> make;
};

class EveryAudioTrack : public ::testing::TestWithParam<Container> {};

// Each audio track of the container, drained as the system drains it, equals ffmpeg's copy of
// it byte for byte (AAC: decodes to the same samples).
TEST_P(EveryAudioTrack, BytesEqualFfmpegStreamCopy) {
    const std::string path = GetParam().make();
    ASSERT_FALSE(path.empty());
    Demux d;
    ASSERT_EQ(d.Open(path), 0);
    const auto tracks = d.List(true);
    ASSERT_FALSE(tracks.empty());
    for (const StreamRef& s : tracks) {
        SCOPED_TRACE("stream " + Hex(s.format.stream_id) + " code " +
                     std::to_string(s.format.format));
        std::vector<uint8_t> ours;
        ASSERT_EQ(d.Drain(s, 65536, &ours), 0);
        ASSERT_FALSE(ours.empty());
        if (s.format.format == MP2DMUX_FORMAT_AAC_ADTS) {
            const std::string aac = ddtest::TempDir("mcd_aac") + "/ours.aac";
            ddtest::WriteFile(aac, ours.data(), ours.size());
            const auto mine = ddtest::FfmpegDecodeF32(aac);
            const auto ref = ddtest::FfmpegDecodeF32(path, "-map 0:i:" + Hex(s.format.stream_id));
            ASSERT_FALSE(ref.empty());
            EXPECT_EQ(mine, ref);
        } else {
            const auto ref = FfmpegCopy(path, s.format.stream_id, RawFormatFor(s.format.format));
            EXPECT_EQ(ours.size(), ref.size());
            EXPECT_TRUE(ours == ref);
        }
    }
    EXPECT_EQ(d.overruns, 0u);
    EXPECT_TRUE(d.callbacks.messages.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Containers, EveryAudioTrack,
    ::testing::Values(Container{"TsAc3Video", TsAc3Video},
                      Container{"TsMultiProgram", TsMultiProgram},
                      Container{"TsAudioOnly", TsAudioOnly}, Container{"TsMp3", TsMp3},
                      Container{"TsLatm", TsLatm}, Container{"TsDts", TsDts},
                      Container{"TsSystemB", TsSystemB}, Container{"M2ts", M2tsAc3Video},
                      Container{"PsMpeg1", PsMp2Video}, Container{"Vob", VobAc3Lpcm}),
    [](const ::testing::TestParamInfo<Container>& info) { return std::string(info.param.name); });

// However small the staging chunk, and however rarely it is emptied, no byte is lost,
// duplicated or written past the free space.
TEST(PushTest, SmallChunksAndFullChunksLoseNothing) {
    struct Case {
        uint32_t capacity;
        int pushesPerTake;
    };
    for (const std::string& path : {TsAc3Video(), VobAc3Lpcm()}) {
        Demux ref;
        ASSERT_EQ(ref.Open(path), 0);
        StreamRef s;
        ASSERT_TRUE(ref.ChooseAudio(&s));
        std::vector<uint8_t> whole;
        ASSERT_EQ(ref.Drain(s, 1 << 20, &whole), 0);
        for (const Case& c :
             {Case{1, 1}, Case{7, 3}, Case{1000, 1}, Case{4096, 5}, Case{65536, 2}}) {
            Demux d;
            ASSERT_EQ(d.Open(path), 0);
            std::vector<uint8_t> out;
            EXPECT_EQ(d.Drain(s, c.capacity, &out, c.pushesPerTake), 0);
            EXPECT_EQ(d.overruns, 0u) << c.capacity;
            EXPECT_TRUE(out == whole) << "capacity " << c.capacity << ": " << out.size()
                                      << " bytes, expected " << whole.size();
        }
    }
}

// Rewinding drops what was pending and starts again from the first byte; a position at the
// end answers 2; pushes after the end keep answering 0.
TEST(PushTest, SeekPosRewindsAndReportsTheEnd) {
    const std::string path = TsMultiProgram();
    Demux d;
    ASSERT_EQ(d.Open(path), 0);
    StreamRef s;
    ASSERT_TRUE(d.ChooseAudio(&s));
    const uint32_t parser = mp2DemuxNewParser(d.handle(), nullptr);
    ASSERT_NE(parser, 0u);
    Staging staging(4096);
    mp2dmux_add_stream add{s.program, s.stream, staging.stream()};
    ASSERT_EQ(mp2DemuxAddStream(d.handle(), parser, &add), 0);
    ASSERT_EQ(mp2DemuxSeekPos(d.handle(), parser, 0), 0);
    // Part of the stream, leaving bytes pending in the library.
    std::vector<uint8_t> partial;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(mp2DemuxPush(d.handle(), parser), 1);
        if (i < 4) staging.Take(&partial);
    }
    staging.Take(&partial);  // the staged bytes are taken; the pending ones must go
    ASSERT_EQ(mp2DemuxSeekPos(d.handle(), parser, 0), 0);
    std::vector<uint8_t> all;
    int32_t r;
    do {
        r = mp2DemuxPush(d.handle(), parser);
        staging.Take(&all);
    } while (r > 0);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(mp2DemuxPush(d.handle(), parser), 0);
    EXPECT_EQ(staging.used(), 0u);
    const auto ref = FfmpegCopy(path, s.format.stream_id, RawFormatFor(s.format.format));
    EXPECT_TRUE(all == ref);
    ASSERT_LT(partial.size(), all.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), all.begin()));
    EXPECT_EQ(mp2DemuxSeekPos(d.handle(), parser, d.info().container_size), 2);
    EXPECT_EQ(mp2DemuxPush(d.handle(), parser), 0);
    EXPECT_EQ(staging.used(), 0u);
    EXPECT_EQ(mp2DemuxSeekPos(d.handle(), parser, -1), MP2DMUX_ERR_ARGUMENT);
}

// A position inside the container: delivery resumes at the next whole PES packet there.
TEST(PushTest, SeekPosIntoTheMiddleResumesAtAPesPacket) {
    for (const std::string& path : {TsAc3Video(), VobAc3Lpcm()}) {
        Demux d;
        ASSERT_EQ(d.Open(path), 0);
        StreamRef s;
        ASSERT_TRUE(d.ChooseAudio(&s));
        std::vector<uint8_t> whole;
        ASSERT_EQ(d.Drain(s, 65536, &whole), 0);
        const uint32_t parser = mp2DemuxNewParser(d.handle(), nullptr);
        Staging staging(65536);
        mp2dmux_add_stream add{s.program, s.stream, staging.stream()};
        ASSERT_EQ(mp2DemuxAddStream(d.handle(), parser, &add), 0);
        const int64_t size = d.info().container_size;
        ASSERT_EQ(mp2DemuxSeekPos(d.handle(), parser, size / 2), 0);
        std::vector<uint8_t> tail;
        int32_t r;
        do {
            r = mp2DemuxPush(d.handle(), parser);
            staging.Take(&tail);
        } while (r > 0);
        EXPECT_EQ(r, 0);
        ASSERT_FALSE(tail.empty()) << path;
        ASSERT_LT(tail.size(), whole.size()) << path;
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.end() - long(tail.size()))) << path;
    }
}

// Two tracks on one parser, each into its own staging stream, in one pass.
TEST(PushTest, TwoStreamsOnOneParser) {
    const std::string path = TsAudioOnly();
    Demux d;
    ASSERT_EQ(d.Open(path), 0);
    const auto tracks = d.List(true);
    ASSERT_EQ(tracks.size(), 2u);
    const uint32_t parser = mp2DemuxNewParser(d.handle(), nullptr);
    Staging a(3000), b(5000);
    mp2dmux_add_stream addA{0, 0, a.stream()}, addB{0, 1, b.stream()};
    ASSERT_EQ(mp2DemuxAddStream(d.handle(), parser, &addA), 0);
    ASSERT_EQ(mp2DemuxAddStream(d.handle(), parser, &addB), 0);
    EXPECT_EQ(mp2DemuxAddStream(d.handle(), parser, &addB), MP2DMUX_ERR_STATE);
    std::vector<uint8_t> outA, outB;
    int32_t r;
    do {
        r = mp2DemuxPush(d.handle(), parser);
        a.Take(&outA);
        b.Take(&outB);
    } while (r > 0);
    ASSERT_EQ(r, 0);
    EXPECT_TRUE(outA == FfmpegCopy(path, tracks[0].format.stream_id, "ac3"));
    EXPECT_TRUE(outB == FfmpegCopy(path, tracks[1].format.stream_id, "mp2"));
}

}  // namespace
}  // namespace demuxfixtures

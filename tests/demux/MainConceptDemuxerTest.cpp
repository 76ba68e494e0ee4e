#include <gtest/gtest.h>

#include <chrono>

#include "DemuxTestSupport.h"
#include "MainConceptSupport/MainConceptAudioDemuxer.h"
#include "TestSupport.h"

namespace {

using demuxtest::Container;
using demuxtest::ReadAll;
using demuxtest::U16;
using MainConceptSupport::MainConceptAudioDemuxer;

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t at, std::size_t n) {
    n = std::min(n, at < v.size() ? v.size() - at : 0);
    return std::vector<std::uint8_t>(v.begin() + long(std::min(at, v.size())),
                                     v.begin() + long(std::min(at, v.size()) + n));
}

TEST(MainConceptAudioDemuxer, ServesEachContainersAudioAsFfmpegCopiesIt) {
    for (const Container& c : demuxtest::MpegContainers()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
        ASSERT_GT(expected.size(), 1000u);
        MainConceptAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(c.path)));
        EXPECT_EQ(d.GetStreamType(), c.code);
        EXPECT_FALSE(d.IsEndOfStream());
        EXPECT_GE(d.GetChunkCapacity(), 65536u);
        // Until the end has been met the size is the container's.
        EXPECT_EQ(d.GetStreamSize(), std::int64_t(ddtest::ReadFile(c.path).size()));
        EXPECT_EQ(ReadAll(d, 4096), expected);
        EXPECT_TRUE(d.IsEndOfStream());
        EXPECT_EQ(d.GetStreamSize(), std::int64_t(expected.size()));
    }
}

// Sizes from one byte to several chunks, each a whole pass from the start: every pass gives
// the stream exactly. Requests as large as the chunk or larger are what the staging rules
// must not lose bytes on.
TEST(MainConceptAudioDemuxer, SequentialReadsOfAnySizeDeliverExactlyTheStream) {
    const std::vector<Container> all = demuxtest::MpegContainers();
    for (const Container& c : {demuxtest::TsAc3Long(), all[2], all[6]}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
        MainConceptAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(c.path)));
        const std::uint64_t chunk = d.GetChunkCapacity();
        for (std::uint64_t size : {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{1000},
                                   chunk / 2 + 1, chunk - 1, chunk, chunk + 1, 3 * chunk + 7}) {
            ASSERT_TRUE(d.Seek(0));
            EXPECT_EQ(ReadAll(d, size), expected) << "reads of " << size;
        }
    }
}

TEST(MainConceptAudioDemuxer, MixedSizesAndChunkEdges) {
    const Container c = demuxtest::TsAc3Long();
    const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
    MainConceptAudioDemuxer d;
    ASSERT_TRUE(d.Open(U16(c.path)));
    const std::uint64_t chunk = d.GetChunkCapacity();
    ASSERT_GT(expected.size(), chunk) << "the stream must span chunks";
    // A read ending on the chunk's last staged byte, one starting on the next, a big one
    // straddling the chunk, then small ones.
    std::vector<std::uint8_t> got;
    const std::uint64_t sizes[] = {chunk - 10, 10, 1, chunk + 123, 17, 5000, 2 * chunk};
    std::int64_t position = 0;
    std::uint64_t asked = 0;
    for (std::uint64_t size : sizes) {
        std::vector<std::uint8_t> b(size);
        std::uint64_t n = 0;
        ASSERT_TRUE(d.ReadBytes(position, b.data(), size, &n)) << "at " << position;
        EXPECT_EQ(n, size);
        got.insert(got.end(), b.begin(), b.begin() + long(n));
        position += std::int64_t(n);
        asked += size;
    }
    EXPECT_EQ(got.size(), asked);
    EXPECT_EQ(got, Slice(expected, 0, got.size()));
}

TEST(MainConceptAudioDemuxer, ReadsThatCanNeverBeServedFailAtOnce) {
    const Container c = demuxtest::TsAc3Long();
    const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
    MainConceptAudioDemuxer d;
    ASSERT_TRUE(d.Open(U16(c.path)));
    const std::uint64_t chunk = d.GetChunkCapacity();
    std::vector<std::uint8_t> b(4096);
    std::uint64_t n = 99;

    // Beyond anything the first chunk can hold: no amount of demultiplexing reaches it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(d.ReadBytes(std::int64_t(chunk) + 1, b.data(), 100, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(d.IsEndOfStream());
    EXPECT_EQ(d.GetChunkBase(), 0u);

    // Ahead, but inside the chunk: the demuxer skips to it.
    ASSERT_TRUE(d.ReadBytes(std::int64_t(chunk) - 100, b.data(), 300, &n));
    EXPECT_EQ(n, 300u);
    b.resize(300);
    EXPECT_EQ(b, Slice(expected, chunk - 100, 300));
    EXPECT_EQ(d.GetChunkBase(), chunk);

    // Bytes before the chunk have gone on; asking for them again fails at once.
    b.resize(100);
    EXPECT_FALSE(d.ReadBytes(0, b.data(), 100, &n));
    EXPECT_FALSE(d.ReadBytes(std::int64_t(chunk) - 1, b.data(), 100, &n));
    EXPECT_FALSE(d.ReadBytes(-1, b.data(), 100, &n));
    // The stream goes on where it was.
    ASSERT_TRUE(d.ReadBytes(std::int64_t(chunk) + 200, b.data(), 100, &n));
    EXPECT_EQ(b, Slice(expected, chunk + 200, 100));
    // A rewind makes the start readable again.
    ASSERT_TRUE(d.Seek(0));
    ASSERT_TRUE(d.ReadBytes(0, b.data(), 100, &n));
    EXPECT_EQ(b, Slice(expected, 0, 100));
}

TEST(MainConceptAudioDemuxer, TheReadThatMeetsTheEnd) {
    const Container c = demuxtest::MpegContainers()[1];
    const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
    MainConceptAudioDemuxer d;
    ASSERT_TRUE(d.Open(U16(c.path)));
    std::vector<std::uint8_t> all = ReadAll(d, 1000);  // ends on a short read
    ASSERT_EQ(all, expected);
    EXPECT_TRUE(d.IsEndOfStream());
    EXPECT_EQ(d.GetStreamSize(), std::int64_t(expected.size()));
    std::vector<std::uint8_t> b(100, 0xEE);
    std::uint64_t n = 99;
    EXPECT_FALSE(d.ReadBytes(std::int64_t(expected.size()), b.data(), 100, &n));
    EXPECT_EQ(n, 0u);

    // A single read past the end: the true count, zeros after it.
    ASSERT_TRUE(d.Seek(0));
    EXPECT_FALSE(d.IsEndOfStream());
    const std::size_t want = expected.size() + 5000;
    std::vector<std::uint8_t> big(want, 0xEE);
    ASSERT_TRUE(d.ReadBytes(0, big.data(), want, &n));
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(Slice(big, 0, expected.size()), expected);
    EXPECT_EQ(Slice(big, expected.size(), 5000), std::vector<std::uint8_t>(5000, 0));
    EXPECT_TRUE(d.IsEndOfStream());

    // A 0-byte read is always served.
    EXPECT_TRUE(d.ReadBytes(std::int64_t(want), b.data(), 0, &n));
    EXPECT_EQ(n, 0u);
}

TEST(MainConceptAudioDemuxer, DurationIsTheStreamsSpan) {
    for (const Container& c : demuxtest::MpegContainers()) {
        SCOPED_TRACE(c.name);
        MainConceptAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(c.path)));
        const boost::rational<long long> r = d.GetDuration();
        EXPECT_EQ(r.denominator() * (27000000 / r.denominator()), 27000000);  // ticks / 27 MHz
        // Two seconds of audio, as whole frames (up to one frame more at the end).
        EXPECT_NEAR(demuxtest::Seconds(r), 2.0, 0.07);
    }
}

TEST(MainConceptAudioDemuxer, ChoosesTheFirstAudioStreamItHandsOn) {
    const struct {
        std::string what, path;
        std::uint32_t code;
        std::string raw;
        int track;
    } cases[] = {
        {"Opus (199) passed over for MP2", demuxtest::TsOpusThenMp2(), 132, "mp2", 1},
        {"a program with video only passed over", demuxtest::TsVideoProgramFirst(), 140, "data", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainConceptAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(c.path)));
        EXPECT_EQ(d.GetStreamType(), c.code);
        EXPECT_EQ(ReadAll(d, 5000), demuxtest::FfmpegAudioCopy(c.path, c.raw, c.track));
    }
}

TEST(MainConceptAudioDemuxer, FilesItCannotOpen) {
    const std::string dir = ddtest::TempDir("mc-open");
    const std::string text = dir + "/notes.ts";
    ddtest::WriteFile(text, "not a transport stream at all\n", 30);
    const struct {
        std::string what, path;
    } cases[] = {
        {"empty path", ""},
        {"missing file", dir + "/missing.ts"},
        {"text", text},
        {"a directory", dir},
        {"video and Opus only", demuxtest::TsVideoAndOpus()},
        {"AVI", demuxtest::AviContainers()[0].path},
    };
    for (const auto& c : cases) {
        MainConceptAudioDemuxer d;
        EXPECT_FALSE(d.Open(U16(c.path))) << c.what;
        d.Close();
        EXPECT_TRUE(d.IsEndOfStream()) << c.what;
    }
}

TEST(MainConceptAudioDemuxer, CloseEndsEverythingAndOpenStartsAfresh) {
    const Container c = demuxtest::TsAc3();
    const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
    MainConceptAudioDemuxer d;
    std::vector<std::uint8_t> b(100);
    std::uint64_t n = 0;
    EXPECT_FALSE(d.Seek(0));  // nothing open
    EXPECT_FALSE(d.ReadBytes(0, b.data(), 100, &n));
    ASSERT_TRUE(d.Open(U16(c.path)));
    ASSERT_TRUE(d.ReadBytes(0, b.data(), 100, &n));
    d.Close();
    EXPECT_TRUE(d.IsEndOfStream());
    EXPECT_FALSE(d.ReadBytes(100, b.data(), 100, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(d.Seek(0));
    d.Close();
    // Open twice on one object: the second container replaces the first.
    ASSERT_TRUE(d.Open(U16(demuxtest::MpegContainers()[1].path)));
    ASSERT_TRUE(d.Open(U16(c.path)));
    EXPECT_EQ(ReadAll(d, 10000), expected);
}

}  // namespace

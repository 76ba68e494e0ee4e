// External file I/O through the settings entries, and how quickly non-MPEG input is refused.
#include <cstring>

#include <gtest/gtest.h>

#include "McDemuxDriver.h"
#include "McDemuxFixtures.h"
#include "TestSupport.h"

namespace demuxfixtures {
namespace {

// The outcome of one run over a container. streams is indexed by program and then by stream,
// tracks holds the bytes of each audio stream in the order of List(true). If the open fails, both
// stay empty.
struct Result {
    int32_t open = -1;
    std::vector<std::vector<mp2dmux_stream_format>> streams;
    std::vector<std::vector<uint8_t>> tracks;
};

// Each stream is drained by its own Drain call, which makes a new parser and seeks it to 0, so
// every track starts at the beginning. The caller keeps d and can look at handles and messages
// afterwards.
Result DrainAll(Demux& d, const std::string& path) {
    Result r;
    r.open = d.Open(path);
    if (r.open != 0) return r;
    r.streams = d.streams();
    for (const StreamRef& s : d.List(true)) {
        r.tracks.emplace_back();
        EXPECT_EQ(d.Drain(s, 65536, &r.tracks.back()), 0);
    }
    return r;
}

// A failed ASSERT leaves only this function; the calling test goes on. The size checks come before
// the loops because a's indices are used on b as well.
void ExpectSame(const Result& a, const Result& b) {
    ASSERT_EQ(a.open, 0);
    ASSERT_EQ(b.open, 0);
    ASSERT_EQ(a.streams.size(), b.streams.size());
    for (size_t p = 0; p < a.streams.size(); ++p) {
        ASSERT_EQ(a.streams[p].size(), b.streams[p].size());
        for (size_t s = 0; s < a.streams[p].size(); ++s)
            EXPECT_EQ(0, std::memcmp(&a.streams[p][s], &b.streams[p][s], sizeof a.streams[p][s]))
                << "program " << p << " stream " << s;
    }
    ASSERT_EQ(a.tracks.size(), b.tracks.size());
    for (size_t t = 0; t < a.tracks.size(); ++t) {
        // Two empty tracks would compare equal, so a run that delivered nothing has to fail here.
        EXPECT_FALSE(a.tracks[t].empty());
        EXPECT_TRUE(a.tracks[t] == b.tracks[t]) << "track " << t;
    }
}

TEST(ExternalIoTest, SameRecordsAndBytesAsPathMode) {
    for (const std::string& path : {TsMultiProgram(), M2tsAc3Video(), VobAc3Lpcm()}) {
        SCOPED_TRACE(path);
        // Declared before external so that it is destroyed after it: the library calls back into
        // files until its handle is closed.
        ConcatFiles files({path});
        Demux external(&files);
        Demux direct;
        ExpectSame(DrainAll(external, path), DrainAll(direct, path));
        // The handles are counted while external is still in scope, so it is released by hand
        // instead of by its destructor.
        external.Release();
        EXPECT_EQ(files.open_handles(), 0);  // every handle opened was closed again
        EXPECT_GT(files.opens(), 0);
    }
}

// A recording cut into several files reads as the one container they make together.
TEST(ExternalIoTest, ConcatenatedFilesReadAsOne) {
    const std::string a = TsAc3Video(), b = TsAc3VideoB();
    // The second list comes back to the first file, so the same content, timestamps included,
    // occurs twice in one container.
    for (const auto& parts : {std::vector<std::string>{a, b}, std::vector<std::string>{a, b, a}}) {
        const std::string joined = ddtest::TempDir("mcd_concat") + "/joined.ts";
        std::vector<uint8_t> all;
        for (const std::string& p : parts) {
            const auto bytes = ddtest::ReadFile(p);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        ddtest::WriteFile(joined, all.data(), all.size());
        ConcatFiles files(parts);
        Demux external(&files);
        Demux direct;
        // "clip" names no file: ConcatFiles::Open ignores the name and serves the parts it was
        // built with.
        const Result viaFiles = DrainAll(external, "clip");
        const Result viaPath = DrainAll(direct, joined);
        ExpectSame(viaFiles, viaPath);
        ASSERT_EQ(viaPath.tracks.size(), 1u);
        // And both hold every part's audio, in order.
        std::vector<uint8_t> expected;
        // The reference is made from each part on its own. Comparing only the two ways of reading
        // would not show a fault they share at the joins.
        for (const std::string& p : parts) {
            const auto part = FfmpegCopy(p, 0x101, "ac3");
            expected.insert(expected.end(), part.begin(), part.end());
        }
        EXPECT_TRUE(viaPath.tracks[0] == expected);
    }
}

TEST(ExternalIoTest, NonMpegInputFailsAfterAFewHundredKilobytes) {
    const std::string wav = ddtest::Fixture(
        "mcd_tone.wav",
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=48000 -t 30 {out}");
    const std::string mp3 = ddtest::Fixture("mcd_tone.mp3",
                                            "ffmpeg -nostdin -v error -y -f lavfi -i "
                                            "sine=sample_rate=44100 -t 30 -c:a libmp3lame {out}");
    const std::string ac3 = ddtest::Fixture(
        "mcd_tone.ac3",
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=48000 -t 30 {out}");
    const std::string es =
        ddtest::Fixture("mcd_video.m2v",
                        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240 -t 10 "
                        "-c:v mpeg2video -b:v 2M -f mpeg2video {out}");
    const std::string dir = ddtest::TempDir("mcd_notmpeg");
    // 4 MiB from a generator with a fixed seed, so each run sees the same bytes. The top byte is
    // taken because the low bits of such a generator repeat after short periods.
    std::vector<uint8_t> noise(4 << 20);
    uint32_t x = 7;
    for (auto& b : noise) b = uint8_t((x = x * 1664525 + 1013904223) >> 24);
    ddtest::WriteFile(dir + "/noise.ts", noise.data(), noise.size());
    ddtest::WriteFile(dir + "/empty.ts", "", 0);
    for (const std::string& path : {wav, mp3, ac3, es, dir + "/noise.ts"}) {
        ConcatFiles files({path});
        Demux d(&files);
        EXPECT_EQ(d.Open(path), MP2DMUX_ERR_NOT_MPEG) << path;
        // The limit is 307200 bytes, summed over all handles, so bytes read twice count twice.
        // Reading the whole 4194304 bytes of noise would go far past it.
        EXPECT_LE(files.bytes_read(), 300u * 1024) << path;
        Demux direct;
        EXPECT_EQ(direct.Open(path), MP2DMUX_ERR_NOT_MPEG) << path;
        EXPECT_FALSE(direct.callbacks.messages.errors.empty());
    }
    // For empty input any failure will do; no particular code is asked for. Through external I/O
    // the announced container size is 0 and the first read returns 0.
    Demux empty;
    EXPECT_NE(empty.Open(dir + "/empty.ts"), 0);
    ConcatFiles none({dir + "/empty.ts"});
    Demux emptyExternal(&none);
    EXPECT_NE(emptyExternal.Open("empty"), 0);
}

}  // namespace
}  // namespace demuxfixtures

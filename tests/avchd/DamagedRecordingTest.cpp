// Recordings with a clip that is missing, no regular file, or a zero-filled copy, and
// playlists with more play items than any disc holds: the clip the user opened always opens,
// and the audio keeps its time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "AVCHDUtils/Playlist.h"
#include "AvchdTestSupport.h"
#include "MainConceptSupport/MainConceptAudioDemuxer.h"
#include "TestSupport.h"
#include "host/moxcore/Debug.h"

namespace {

using avchdtest::U16;
using MainConceptSupport::MainConceptAudioDemuxer;

std::string Name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d", number);
    return name;
}

// Recording A's three clips as 00001-00003 of a fresh tree; `change` may then spoil one.
avchdtest::Tree MakeRecording(const std::string& tag,
                              const std::vector<avchdtest::PlayItem>& items) {
    const std::vector<std::string> a = avchdtest::RecordingA();
    EXPECT_EQ(a.size(), 3u);
    avchdtest::Tree tree = avchdtest::MakeTree(tag);
    for (int i = 1; i <= 3 && size_t(i) <= a.size(); ++i) {
        avchdtest::CopyFile(a[size_t(i) - 1], tree.stream + "/" + Name(i) + ".m2ts");
        avchdtest::Touch(tree.clipinf + "/" + Name(i) + ".clpi", 64);
    }
    avchdtest::WriteBytes(tree.playlist + "/00001.mpls", avchdtest::MakePlaylist(items));
    return tree;
}

std::vector<std::uint8_t> ReadAll(MainConceptAudioDemuxer& d) {
    std::vector<std::uint8_t> all, buffer(4096);
    for (std::int64_t position = 0;;) {
        std::uint64_t got = 0;
        if (!d.ReadBytes(position, buffer.data(), buffer.size(), &got)) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + long(got));
        position += std::int64_t(got);
        if (got < buffer.size()) break;
    }
    return all;
}

double Seconds(const boost::rational<long long>& r) {
    return double(r.numerator()) / double(r.denominator());
}

const std::vector<avchdtest::PlayItem> kRun = {{"00001", 1}, {"00002", 6}, {"00003", 6}};

TEST(DamagedRecording, AClipThatCannotBeReadLeavesTheOthersPlaying) {
    const avchdtest::Tree whole = MakeRecording("rec-whole", kRun);
    MainConceptAudioDemuxer full;
    ASSERT_TRUE(full.Open(U16(whole.stream + "/00001.m2ts")));
    const std::vector<std::uint8_t> all = ReadAll(full);
    const double seconds = Seconds(full.GetDuration());
    ASSERT_GT(seconds, 2.5);
    const double frame = 1536.0 / 48000;

    const struct {
        const char* name;
        void (*spoil)(const std::string& clip);
    } cases[] = {
        {"missing", [](const std::string& clip) { std::remove(clip.c_str()); }},
        {"a FIFO",
         [](const std::string& clip) {
             std::remove(clip.c_str());
             ASSERT_EQ(mkfifo(clip.c_str(), 0600), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const avchdtest::Tree tree = MakeRecording("rec-damaged", kRun);
        c.spoil(tree.stream + "/00002.m2ts");
        for (int opened : {1, 3}) {
            MainConceptAudioDemuxer d;
            ASSERT_TRUE(d.Open(U16(tree.stream + "/" + Name(opened) + ".m2ts"))) << opened;
            ASSERT_NE(d.GetSpannedFile(), nullptr);
            const std::vector<std::uint8_t> got = ReadAll(d);
            // The middle clip's time is silence of its length: the same length, the first
            // and last clips' audio where it was.
            EXPECT_NEAR(Seconds(d.GetDuration()), seconds, frame) << opened;
            ASSERT_EQ(got.size(), all.size()) << opened;
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(all.size() / 5), all.begin()));
            EXPECT_TRUE(std::equal(got.end() - long(all.size() / 5), got.end(),
                                   all.end() - long(all.size() / 5)));
        }
        // The spoilt clip itself: refused at once.
        MainConceptAudioDemuxer d;
        EXPECT_FALSE(d.Open(U16(tree.stream + "/00002.m2ts")));
    }
}

// Zeros where the end of the last clip should be: the length is that of the audio there is.
TEST(DamagedRecording, AZeroFilledTailKeepsTheLength) {
    const avchdtest::Tree tree = MakeRecording("rec-zeros", kRun);
    MainConceptAudioDemuxer full;
    ASSERT_TRUE(full.Open(U16(tree.stream + "/00001.m2ts")));
    const double seconds = Seconds(full.GetDuration());
    full.Close();
    const std::string last = tree.stream + "/00003.m2ts";
    std::vector<std::uint8_t> bytes = ddtest::ReadFile(last);
    bytes.resize(bytes.size() + 2 * 1024 * 1024, 0);
    avchdtest::WriteBytes(last, bytes);
    MainConceptAudioDemuxer d;
    ASSERT_TRUE(d.Open(U16(tree.stream + "/00001.m2ts")));
    EXPECT_NEAR(Seconds(d.GetDuration()), seconds, 1536.0 / 48000);
}

TEST(DamagedRecording, PlaylistsAreReadUpTo999PlayItems) {
    std::vector<avchdtest::PlayItem> items = kRun;
    for (int i = 0; i < 1500; ++i) items.push_back({"00004", 6});
    const std::vector<std::uint8_t> playlist = avchdtest::MakePlaylist(items);
    struct Counter : AVCHDUtils::PlayItemVisitor {
        int visits = 0;
        bool Visit(const std::uint8_t*) override { return ++visits > 0; }
    } counter;
    AVCHDUtils::ParsePlaylistBytes(playlist.data(), playlist.size(), counter);
    EXPECT_EQ(counter.visits, 999);
    // A recording behind such a playlist still opens, from any of its clips.
    const avchdtest::Tree tree = MakeRecording("rec-items", items);
    MainConceptAudioDemuxer d;
    EXPECT_TRUE(d.Open(U16(tree.stream + "/00002.m2ts")));
}

// The demuxer's own lines about what it left out, in its own words: neither the library's
// message prefix nor its line ending, which belong to the library's entries.
TEST(DamagedRecording, TheDemuxerSaysWhatItLeftOut) {
    std::vector<std::string> lines;
    moxcore::debug::SetTraceSink([&](int level, std::string_view category, std::string_view t) {
        if (level == moxcore::debug::kTraceLevel_Info && category == "MCCallback")
            lines.emplace_back(t);
    });
    moxcore::debug::SetTraceLevel("MCCallback", moxcore::debug::kTraceLevel_Info);
    auto said = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    // (A clip missing altogether is no part of the list; one that is there and cannot be read
    // is left out with a word.)
    const avchdtest::Tree fifo = MakeRecording("rec-said-fifo", kRun);
    const std::string clip = fifo.stream + "/00002.m2ts";
    std::remove(clip.c_str());
    ASSERT_EQ(mkfifo(clip.c_str(), 0600), 0);
    MainConceptAudioDemuxer d;
    EXPECT_TRUE(d.Open(U16(fifo.stream + "/00001.m2ts")));
    EXPECT_TRUE(said("AVCHD clip " + clip + " cannot be read and is left out of the recording"));

    // A first clip that is no transport stream: the recording cannot be demultiplexed as one,
    // and the clip opened is read alone.
    const avchdtest::Tree junk = MakeRecording("rec-said-junk", kRun);
    std::vector<std::uint8_t> noise(300 * 1024);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 7919 % 251);
    avchdtest::WriteBytes(junk.stream + "/00001.m2ts", noise);
    lines.clear();
    EXPECT_TRUE(d.Open(U16(junk.stream + "/00003.m2ts")));
    EXPECT_EQ(d.GetSpannedFile(), nullptr);
    EXPECT_TRUE(said("the AVCHD recording cannot be read whole; its clip " + junk.stream +
                     "/00003.m2ts is read alone"));
    for (const std::string& line : lines)
        EXPECT_TRUE(line.rfind("inf_printf: ", 0) == 0 || line.find('\n') == std::string::npos)
            << line;

    moxcore::debug::SetTraceSink(nullptr);
    moxcore::debug::ClearTraceLevels();
}

}  // namespace

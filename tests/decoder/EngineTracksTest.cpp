// The demuxed tracks through the engine, against the fake platform: what a demuxer that lists
// its container's tracks hands the engine becomes the Decoder's track list and start, the
// track chosen reaches the demuxer before its Open, and a demuxer that lists nothing still
// serves its one stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DivaradoDudurIzudod/Results.h"
#include "EngineFakeSupport.h"
#include "MainConceptSupport/DemuxedTracks.h"
#include "host/moxcore/Debug.h"

namespace {

using namespace enginetest;
using namespace DivaradoDudurIzudod;
using fakeplatform::FakePlatform;
using Seconds = boost::rational<long long>;

constexpr UInt32 kAC3 = Fcc("ac-3");
constexpr UInt32 kAAC = Fcc("aac ");
const moxcore::UTF16String kPath = u"/media/clip.mts";
const std::string kLeftOut = "The audio's start against the file's other tracks is left out: ";

// A demuxer double that lists tracks and serves the one chosen (the first otherwise).
struct TrackScript {
    std::vector<DemuxedTrack> tracks;
    std::vector<std::int64_t> choices;  // as the demuxer was told them, before its Open
};

class TrackingDemuxer : public FakeDemuxer, public DemuxedTracks {
public:
    TrackingDemuxer(DemuxerScript& script, TrackScript& tracks)
        : FakeDemuxer(script), mScript(script), mTracks(tracks) {}
    void ChooseTrack(std::int64_t index) override { mTracks.choices.push_back(index); }
    const std::vector<DemuxedTrack>& GetTracks() const override { return mTracks.tracks; }
    std::size_t GetServedTrack() const override { return mServed; }
    bool Open(const moxcore::UTF16String& path) override {
        const std::int64_t choice = mTracks.choices.empty() ? -1 : mTracks.choices.back();
        mServed = choice >= 0 && std::size_t(choice) < mTracks.tracks.size() ? choice : 0;
        if (!mTracks.tracks.empty()) mScript.streamType = mTracks.tracks[mServed].streamType;
        return FakeDemuxer::Open(path);
    }

private:
    DemuxerScript& mScript;
    TrackScript& mTracks;
    std::size_t mServed = 0;
};

DemuxedTrack Track(std::uint32_t code, std::optional<Seconds> start, const char* language = "",
                   bool isDefault = false) {
    DemuxedTrack t;
    t.streamType = code;
    t.sampleRate = 48000;
    t.channels = 2;
    t.duration = Seconds(3, 2);
    t.start = start;
    t.language = language;
    t.isDefault = isDefault;
    return t;
}

struct DemuxedTracksEngine : ::testing::Test {
    FakePlatform fake;  // first, so it outlives the engine
    Demuxers demuxers;
    TrackScript mainConceptTracks;
    DecoderEngine engine;
    int result = -1;
    std::vector<std::string> traced;

    void SetUp() override {
        fake.file.openStatus = Fcc("typ?");  // AudioToolbox cannot read the container
        DemuxerScript& script = demuxers.mainConcept;
        script.opens = true;
        script.onOpen = [this] {
            fake.file.openStatus = noErr;
            ScriptFile(fake, Compressed(kAC3, 48000, 2), 72000);
        };
        ListFormats(fake, kAC3, {Fcc("lpcm"), kAC3});
        ListFormats(fake, kAAC, {Fcc("lpcm"), kAAC});
        moxcore::debug::SetTraceSink([this](int, std::string_view category, std::string_view t) {
            if (category == "appleaudiotoolbox") traced.emplace_back(t);
        });
        moxcore::debug::SetTraceLevel("appleaudiotoolbox", moxcore::debug::kTraceLevel_Info);
    }
    void TearDown() override {
        moxcore::debug::SetTraceSink(nullptr);
        moxcore::debug::ClearTraceLevels();
    }

    bool Open(bool tracking = true) {
        DemuxerFactory factory = demuxers.Factory();
        if (tracking)
            factory.mainConcept = [this] {
                return std::make_shared<TrackingDemuxer>(demuxers.mainConcept, mainConceptTracks);
            };
        return SelectAndOpenReader(engine, kPath, result, factory);
    }
    // Trace lines that begin with text.
    std::size_t Traced(const std::string& text) const {
        return std::size_t(
            std::count_if(traced.begin(), traced.end(),
                          [&](const std::string& line) { return line.rfind(text, 0) == 0; }));
    }
};

TEST_F(DemuxedTracksEngine, TheDemuxersTracksAsTheDecoderListsThem) {
    mainConceptTracks.tracks = {Track(150, Seconds(1, 2), "eng", true),
                                Track(133, Seconds(0), "deu"),  // MPEG layer III: not read
                                Track(140, std::nullopt, "fra")};
    mainConceptTracks.tracks[2].startProblem = "no timestamp";
    ASSERT_TRUE(Open()) << result;
    EXPECT_EQ(mainConceptTracks.choices, std::vector<std::int64_t>{-1});
    const StreamDescription d = DescribeOpenStream(engine);
    ASSERT_EQ(d.tracks.size(), 3u);
    EXPECT_EQ(d.track, 0u);
    const std::uint32_t codecs[] = {kAC3, 0, kAAC};
    const char16_t* languages[] = {u"eng", u"deu", u"fra"};
    const std::int64_t starts[] = {24000, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.tracks[i].codecID, codecs[i]);
        EXPECT_EQ(d.tracks[i].sampleRate, 48000);
        EXPECT_EQ(d.tracks[i].channels, 2u);
        EXPECT_EQ(d.tracks[i].durationFrames, 72000);
        EXPECT_EQ(d.tracks[i].startFrame, starts[i]);
        EXPECT_EQ(d.tracks[i].language, languages[i]);
        EXPECT_EQ(d.tracks[i].isDefault, i == 0);
    }
    EXPECT_EQ(d.startFrame, 24000);
    // Only the start of the track read is traced when left out.
    EXPECT_EQ(Traced(kLeftOut), 0u);
}

TEST_F(DemuxedTracksEngine, TheTrackChosenIsTheOneTheDemuxerOpensAndStartsWhereItDoes) {
    mainConceptTracks.tracks = {Track(150, Seconds(0), "", true), Track(140, Seconds(-1, 4))};
    engine.trackChoice = 1;
    ASSERT_TRUE(Open()) << result;
    EXPECT_EQ(mainConceptTracks.choices, std::vector<std::int64_t>{1});
    EXPECT_EQ(fake.Files().back()->hint, kAAC);
    const StreamDescription d = DescribeOpenStream(engine);
    EXPECT_EQ(d.track, 1u);
    EXPECT_EQ(d.startFrame, -12000);  // before the others: a start may be negative
}

// A start more than a day away, or one the container cannot give, is 0, and why is traced; a
// container that says nothing has nothing traced.
TEST_F(DemuxedTracksEngine, AStartLeftOutIsTracedWithItsReason) {
    const struct Case {
        const char* name;
        std::optional<Seconds> start;
        const char* problem;
        const char* trace;  // null: nothing traced
    } cases[] = {
        {"a day and a second", Seconds(24 * 3600 + 1), "", "it lies more than a day away"},
        {"a day and a second early", Seconds(-24 * 3600 - 1), "", "it lies more than a day away"},
        {"a day", Seconds(24 * 3600), "", nullptr},
        {"a problem", std::nullopt, "the timestamps disagree", "the timestamps disagree"},
        {"nothing said", std::nullopt, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        traced.clear();
        fake.file.openStatus = Fcc("typ?");
        mainConceptTracks.tracks = {Track(150, c.start, "", true)};
        mainConceptTracks.tracks[0].startProblem = c.problem;
        ASSERT_TRUE(Open()) << result;
        const StreamDescription d = DescribeOpenStream(engine);
        ASSERT_EQ(d.tracks.size(), 1u);
        EXPECT_EQ(d.startFrame, c.trace || !c.start ? 0 : 24 * 3600 * 48000LL);
        EXPECT_EQ(d.tracks[0].startFrame, d.startFrame);
        EXPECT_EQ(Traced(kLeftOut), c.trace ? 1u : 0u);
        EXPECT_EQ(Traced(kLeftOut + (c.trace ? c.trace : "")), c.trace ? 1u : 0u);
    }
}

TEST_F(DemuxedTracksEngine, AChoiceBeyondTheTracksFailsTheOpenWithoutTryingTheOtherDemuxer) {
    mainConceptTracks.tracks = {Track(150, Seconds(0), "", true), Track(140, Seconds(0))};
    engine.trackChoice = 2;
    EXPECT_FALSE(Open());
    EXPECT_EQ(result, kResultGeneralError);
    EXPECT_FALSE(engine.demuxer);
    EXPECT_EQ(demuxers.ffmpeg.created, 0);
    EXPECT_EQ(demuxers.mainConcept.destroyed, demuxers.mainConcept.created);
    EXPECT_EQ(Traced("The file has no audio track 2"), 1u);
}

// A demuxer without a list (the engine's doubles elsewhere, or another demuxer) has its one
// stream: track 0 is it, any other index is none.
TEST_F(DemuxedTracksEngine, ADemuxerThatListsNothingServesItsOneStream) {
    demuxers.mainConcept.streamType = 150;
    engine.trackChoice = 0;
    ASSERT_TRUE(Open(false)) << result;
    const StreamDescription d = DescribeOpenStream(engine);
    EXPECT_TRUE(d.tracks.empty());
    EXPECT_EQ(d.track, 0u);
    EXPECT_EQ(d.startFrame, 0);
    fake.file.openStatus = Fcc("typ?");
    engine.trackChoice = 1;
    EXPECT_FALSE(Open(false));
    EXPECT_EQ(result, kResultGeneralError);
}

}  // namespace

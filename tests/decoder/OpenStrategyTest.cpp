// The open strategy against the fake platform: when a demuxer is tried, which one, what its
// stream code and the platform's format list decide, and what the result code then is.
#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Results.h"
#include "EngineFakeSupport.h"

namespace {

using namespace enginetest;
using namespace DivaradoDudurIzudod;
using fakeplatform::FakePlatform;

constexpr UInt32 kAC3 = Fcc("ac-3");
constexpr UInt32 kAAC = Fcc("aac ");

const moxcore::UTF16String kPath = u"/media/clip.mts";

struct Fixture : ::testing::Test {
    FakePlatform fake;  // first, so it outlives the engine
    // Members are destroyed in reverse order, so these scripts and counters are also still alive
    // when the engine goes and lets go of a demuxer it holds.
    Demuxers demuxers;
    DecoderEngine engine;
    // Not the success value, so a first open that never writes its result cannot pass for a
    // success.
    int result = -1;

    // Calling this again reopens the same engine, with whatever the previous open left in it. The
    // return value and the result code are separate answers, and the tests check both.
    bool Open() { return SelectAndOpenReader(engine, kPath, result, demuxers.Factory()); }
    // The path open fails as AudioToolbox fails on a container it cannot read.
    void PathOpenFails(OSStatus status = Fcc("typ?")) { fake.file.openStatus = status; }
    // The demuxer opens; from its Open on, the platform reads the elementary stream.
    void DemuxerOpens(DemuxerScript& script, std::uint32_t code, UInt32 format) {
        // The order of events matters here. The path open comes first and must still see the
        // failure set by PathOpenFails; only the demuxer's own Open makes the fake file readable,
        // in time for the open through callbacks.
        script.opens = true;
        script.streamType = code;
        // The lambda runs after this helper has returned, so format is captured by value.
        script.onOpen = [this, format] {
            fake.file.openStatus = noErr;
            ScriptFile(fake, Compressed(format, 48000, 2), 48000);
        };
        // Listed at once and not inside onOpen, so a test can call ListFormats again after this
        // helper and have its own list count.
        ListFormats(fake, format, {Fcc("lpcm"), format});
    }
};

TEST_F(Fixture, AFileAudioToolboxReadsNeedsNoDemuxer) {
    ScriptFile(fake, Pcm(44100, 2, 16), 1000);
    ASSERT_TRUE(Open());
    EXPECT_EQ(result, kResultSuccess);
    EXPECT_EQ(demuxers.mainConcept.created + demuxers.ffmpeg.created, 0);
    EXPECT_FALSE(engine.demuxer);
    const StreamDescription d = DescribeOpenStream(engine);
    EXPECT_TRUE(d.canSeek);
    // The length is the frame count the file was scripted with.
    EXPECT_EQ(d.durationFrames, 1000);
    EXPECT_EQ(d.audioFormat.GetSampleRate(), 44100);
    EXPECT_EQ(d.audioFormat.GetSampleType(), moxmediatypes::kAudioSampleType_16Bit);
    // Files decode to float.
    ASSERT_EQ(fake.ExtFiles().size(), 1u);
    EXPECT_EQ(fake.ExtFiles()[0]->clientFormat.mFormatFlags & kAudioFormatFlagIsFloat,
              kAudioFormatFlagIsFloat);
}

TEST_F(Fixture, AnAC3StreamFromTheMPEG2DemuxerOpensThroughCallbacks) {
    PathOpenFails();
    // The demuxer's code 150 has to come out as the 'ac-3' hint checked below.
    DemuxerOpens(demuxers.mainConcept, 150, kAC3);
    // One second of the 27 MHz clock.
    demuxers.mainConcept.duration = boost::rational<long long>(27000000, 27000000);
    ASSERT_TRUE(Open()) << result;
    EXPECT_EQ(result, kResultSuccess);
    EXPECT_EQ(demuxers.ffmpeg.created, 0);
    // An open through a demuxer rewinds it once, to position 0.
    EXPECT_EQ(demuxers.mainConcept.seekTargets, std::vector<std::int64_t>{0});
    EXPECT_EQ(demuxers.mainConcept.closed, 0);
    ASSERT_TRUE(engine.demuxer);

    // The stream opened through callbacks is the last file the fake made, hence back() here and
    // for the hint checks in the tests below.
    const auto& files = fake.Files();
    ASSERT_FALSE(files.empty());
    const fakeplatform::FakeFile& stream = *files.back();
    EXPECT_FALSE(stream.byURL);
    EXPECT_EQ(stream.hint, kAC3);
    // The callbacks get the engine's own address, so the engine must stay where it is while the
    // stream is open.
    EXPECT_EQ(stream.clientData, static_cast<void*>(&engine));
    // The platform read the demuxer's bytes through the callbacks.
    EXPECT_EQ(stream.probedSize, 4096);
    EXPECT_EQ(stream.probedBytes, std::vector<UInt8>(16, 0x5A));
    // Compressed streams decode to float even with float output off.
    EXPECT_EQ(fake.ExtFiles().back()->clientFormat.mBitsPerChannel, 32u);

    const StreamDescription d = DescribeOpenStream(engine);
    // A demuxed stream reports that it cannot seek, although the demuxer itself accepted the
    // rewind. Its length is the demuxer's duration times the sample rate: 1 s at 48000 Hz gives
    // 48000 frames.
    EXPECT_FALSE(d.canSeek);
    EXPECT_EQ(d.durationFrames, 48000);
    EXPECT_EQ(d.codecID, kAC3);
    EXPECT_EQ(d.audioFormat.GetSampleType(), moxmediatypes::kAudioSampleType_Compressed);
}

TEST_F(Fixture, AStreamCodeMissingFromTheMPEG2TableEndsTheOpen) {
    PathOpenFails();
    // The demuxer opens and the platform could read the stream, so code 133 alone is what ends the
    // open.
    DemuxerOpens(demuxers.mainConcept, 133, kAC3);
    EXPECT_FALSE(Open());
    EXPECT_EQ(result, kResultUnsupportedFormat);
    EXPECT_EQ(demuxers.ffmpeg.created, 0);  // the AVI demuxer is not tried
    EXPECT_FALSE(engine.demuxer);
    EXPECT_EQ(demuxers.mainConcept.destroyed, 1);
    EXPECT_EQ(demuxers.mainConcept.closed, 0);  // released, not closed
}

TEST_F(Fixture, TheAVIDemuxerIsTriedOnlyWhenTheMPEG2OneCannotOpen) {
    PathOpenFails();
    DemuxerOpens(demuxers.ffmpeg, 86019, kAC3);  // AV_CODEC_ID_AC3
    ASSERT_TRUE(Open()) << result;
    // The counter takes in attempts that fail: the MPEG-2 demuxer was asked to open once, could
    // not, and was destroyed before the test looks.
    EXPECT_EQ(demuxers.mainConcept.opened, 1);
    EXPECT_EQ(demuxers.mainConcept.destroyed, 1);
    EXPECT_EQ(fake.Files().back()->hint, kAC3);
    EXPECT_EQ(demuxers.ffmpeg.seekTargets, std::vector<std::int64_t>{0});
}

// One stream code handed to one of the two demuxers. On success, format is also the hint the
// platform must have been given; in the failing cases it only scripts a platform that could have
// read the stream.
struct CodeCase {
    bool mainConcept;
    std::uint32_t code;
    UInt32 format;  // what the platform then reads
    int result;
};
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << (c.mainConcept ? "MPEG-2 code " : "AVI code ") << c.code;
}

class StreamCodes : public Fixture, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(StreamCodes, DecideTheHint) {
    const CodeCase& c = GetParam();
    PathOpenFails();
    DemuxerOpens(c.mainConcept ? demuxers.mainConcept : demuxers.ffmpeg, c.code, c.format);
    // The boolean and the result code must agree: true exactly when the code is success.
    EXPECT_EQ(Open(), c.result == kResultSuccess);
    EXPECT_EQ(result, c.result);
    if (c.result == kResultSuccess) {
        EXPECT_EQ(fake.Files().back()->hint, c.format);
    }
}

// The two demuxers number their streams separately. Code 86018 opens as AAC from the AVI demuxer
// but is unknown from the MPEG-2 one, and 150 is the reverse. Neighbouring codes do not count
// either: 143 is AAC, while 144 is refused.
INSTANTIATE_TEST_SUITE_P(
    Tables, StreamCodes,
    ::testing::Values(CodeCase{true, 131, Fcc(".mp1"), kResultSuccess},
                      CodeCase{true, 132, Fcc(".mp2"), kResultSuccess},
                      CodeCase{true, 140, kAAC, kResultSuccess},
                      CodeCase{true, 143, kAAC, kResultSuccess},
                      CodeCase{true, 151, Fcc("ec-3"), kResultSuccess},
                      CodeCase{true, 160, Fcc("samr"), kResultSuccess},
                      CodeCase{true, 144, kAAC, kResultUnsupportedFormat},
                      CodeCase{true, 86018, kAAC, kResultUnsupportedFormat},  // FFmpeg's code
                      CodeCase{false, 86018, kAAC, kResultSuccess},
                      CodeCase{false, 86017, Fcc(".mp3"), kResultUnsupportedFormat},  // MP3
                      CodeCase{false, 150, kAC3, kResultUnsupportedFormat},
                      CodeCase{false, 0, kAC3, kResultUnsupportedFormat}));

TEST_F(Fixture, AFormatThePlatformDoesNotListForTheHintHasNoDecoder) {
    PathOpenFails();
    DemuxerOpens(demuxers.mainConcept, 150, kAC3);
    // Takes the place of the list DemuxerOpens set up, so the platform knows the 'ac-3' hint but
    // offers only 'lpcm' for it. The open must stop there, before it asks the platform to open the
    // stream.
    ListFormats(fake, kAC3, {Fcc("lpcm")});
    EXPECT_FALSE(Open());
    EXPECT_EQ(result, kResultNoDecoder);
    EXPECT_FALSE(fake.Called("AudioFileOpenWithCallbacks"));
    EXPECT_FALSE(engine.demuxer);
}

TEST_F(Fixture, AFailedRewindFailsTheOpen) {
    PathOpenFails();
    DemuxerOpens(demuxers.mainConcept, 150, kAC3);
    // The stream code and the format list are both good, so the failing seek is the only reason
    // left for the open to fail.
    demuxers.mainConcept.seeks = false;
    EXPECT_FALSE(Open());
    EXPECT_EQ(result, kResultGeneralError);
    EXPECT_FALSE(engine.demuxer);
    EXPECT_EQ(demuxers.mainConcept.destroyed, 1);
}

TEST_F(Fixture, TheCallbackOpensOwnErrorDecides) {
    PathOpenFails(Fcc("typ?"));
    DemuxerOpens(demuxers.mainConcept, 150, kAC3);
    // Replaces the whole onOpen, so the file never becomes readable. The path open fails with
    // 'typ?' and the callback open with 'chk?'; the result must follow the second, giving the
    // invalid-chunk code and not the unsupported-type one.
    demuxers.mainConcept.onOpen = [this] { fake.file.openStatus = Fcc("chk?"); };
    EXPECT_FALSE(Open());
    EXPECT_EQ(result, kResultInvalidChunk);
}

// The script is a function because the cases are built before any fixture exists; each test
// applies it to its own fake platform.
struct PathCase {
    const char* name;
    std::function<void(FakePlatform&)> script;
    int result;
};
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class PathFailures : public Fixture, public ::testing::WithParamInterface<PathCase> {};

// Neither demuxer opens the file: the path open's outcome decides.
TEST_P(PathFailures, GiveTheirCode) {
    GetParam().script(fake);
    EXPECT_FALSE(Open());
    EXPECT_EQ(result, GetParam().result);
    // Both demuxers get their one attempt in every case, even where the platform opens the path
    // and a later step fails, as with no channels or a converter that cannot be made.
    EXPECT_EQ(demuxers.mainConcept.opened, 1);
    EXPECT_EQ(demuxers.ffmpeg.opened, 1);
    EXPECT_FALSE(engine.demuxer);
    // A failed open must leave no channel layout behind, even when the file got far enough to
    // describe its channels.
    EXPECT_TRUE(engine.channelLayout.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Opens, PathFailures,
    ::testing::Values(
        PathCase{"Type", [](FakePlatform& f) { f.file.openStatus = Fcc("typ?"); },
                 kResultUnsupportedType},
        PathCase{"NotFound", [](FakePlatform& f) { f.file.openStatus = -43; },
                 kResultFileOpenFailed},
        PathCase{"Permission", [](FakePlatform& f) { f.file.openStatus = Fcc("prm?"); },
                 kResultPermissionDenied},
        PathCase{"OtherStatus", [](FakePlatform& f) { f.file.openStatus = -50; },
                 kResultFileOpenFailed},
        // Opens, but with no channels or no sample rate.
        PathCase{"NoChannels", [](FakePlatform& f) { ScriptFile(f, Pcm(44100, 0, 16), 100); },
                 kResultUnsupportedFormat},
        PathCase{"NoSampleRate", [](FakePlatform& f) { ScriptFile(f, Pcm(0, 2, 16), 100); },
                 kResultNoSampleRate},
        // A set-up step fails without saying why: still a failure, not a success.
        PathCase{"UnrecordedFailure",
                 [](FakePlatform& f) {
                     ScriptFile(f, Pcm(44100, 2, 16), 100);
                     // Both ways to learn the format are spoilt without an error status: the
                     // format list returns 0 bytes, and the plain data format reports 44 bytes
                     // where an AudioStreamBasicDescription has 40.
                     f.file.properties.Set(
                         kAudioFilePropertyFormatList,
                         fakeplatform::Value(std::vector<AudioFormatListItem>(1)).ReturnSize(0));
                     f.file.properties.Set(kAudioFilePropertyDataFormat,
                                           fakeplatform::Value(Pcm(44100, 2, 16)).ReportSize(44));
                 },
                 kResultUnspecifiedError},
        // A converter the platform cannot make: kind 9 with a 'fmt?' status.
        PathCase{"Converter",
                 [](FakePlatform& f) {
                     ScriptFile(f, Pcm(44100, 2, 16), 100);
                     f.converter.newStatus = Fcc("fmt?");
                 },
                 kResultUnsupportedFormat}),
    [](const ::testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

TEST_F(Fixture, ReopeningByPathLetsGoOfAnEarlierDemuxer) {
    PathOpenFails();
    DemuxerOpens(demuxers.mainConcept, 150, kAC3);
    // Half a second is 24000 frames at 48000 Hz, so a duration left over from this stream could
    // not be taken for the 4410 frames of the next file.
    demuxers.mainConcept.duration = boost::rational<long long>(1, 2);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(engine.demuxer);

    // The same engine now opens a file AudioToolbox reads itself.
    ScriptFile(fake, Pcm(44100, 2, 16), 4410);
    // The first open's onOpen already set the fake's open status to noErr, and it stays so; the
    // second open therefore succeeds by path and needs no demuxer.
    demuxers.mainConcept.onOpen = nullptr;
    ASSERT_TRUE(Open());
    // A demuxer that served an open stream is closed when the engine lets go of it, unlike one
    // given up during a failed open, which is only destroyed.
    EXPECT_EQ(demuxers.mainConcept.closed, 1);
    EXPECT_FALSE(engine.demuxer);
    const StreamDescription d = DescribeOpenStream(engine);
    EXPECT_EQ(d.durationFrames, 4410);  // the file's length, not the old stream's
    EXPECT_TRUE(d.canSeek);
}

TEST_F(Fixture, ChannelOrderIsSettledOnlyForStereoAnd51) {
    // Host labels here are the CoreAudio label plus 99, so 2 becomes 101 and 10 becomes 109. {2,
    // 1} is stereo and is sorted to {100, 101}; {2, 3} also has two channels but is not left and
    // right, so it stays {101, 102}.
    struct Case {
        std::vector<UInt32> labels;  // CoreAudio
        moxmediatypes::ChannelLayout host;
    };
    for (const Case& c :
         {Case{{2, 1}, {100, 101}}, Case{{4, 3, 2, 1, 6, 5}, {100, 101, 102, 103, 104, 105}},
          Case{{2, 1, 3, 4, 10, 11}, {101, 100, 102, 103, 109, 110}}, Case{{2, 3}, {101, 102}}}) {
        ScriptFile(fake, Pcm(48000, UInt32(c.labels.size()), 16), 100, c.labels);
        // One engine serves all the cases, so each open must replace the layout of the one before.
        ASSERT_TRUE(Open());
        EXPECT_EQ(engine.channelLayout, c.host);
    }
}

}  // namespace

namespace {

// Lengths that come back from seconds a hair below a whole frame keep that frame.
TEST_F(Fixture, DurationsDoNotLoseAFrameToRounding) {
    ScriptFile(fake, Pcm(44100, 2, 16), 23552);  // 23552 / 44100 * 44100 < 23552
    ASSERT_TRUE(Open());
    EXPECT_EQ(DescribeOpenStream(engine).durationFrames, 23552);

    DemuxerOpens(demuxers.mainConcept, 150, kAC3);
    // At 48000 Hz, 12960000 ticks are 0.48 s, which is 23040 frames. 14106122 ticks come to about
    // 25077.55 frames and must give 25077, so rounding to the nearest frame would be wrong. The
    // negative duration checks that the sign survives.
    struct Case {
        boost::rational<long long> seconds;
        std::int64_t frames;
    };
    // 23040 frames at 48000 Hz in whole 27 MHz ticks; a true fraction still truncates.
    for (const Case c :
         {Case{{12960000, 27000000}, 23040}, Case{{14106122, 27000000}, 25077}, Case{{1, 3}, 16000},
          Case{{27000001, 27000000}, 48000}, Case{{-1, 2}, -24000}}) {
        // The path failure has to be set again in each round, because the demuxer's onOpen resets
        // the open status to noErr and the next open would then succeed by path.
        demuxers.mainConcept.duration = c.seconds;
        PathOpenFails();
        ASSERT_TRUE(Open());
        EXPECT_EQ(DescribeOpenStream(engine).durationFrames, c.frames) << c.seconds;
    }
}

}  // namespace

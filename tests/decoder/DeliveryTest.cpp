// Sample delivery against the fake platform: the reader's failures as result codes, the
// silence after a short read, null channels, and where each block starts.
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Engine/SampleDelivery.h"
#include "DivaradoDudurIzudod/Results.h"
#include "EngineFakeSupport.h"

namespace {

using namespace enginetest;
using namespace DivaradoDudurIzudod;
using fakeplatform::FakePlatform;

// Marks buffer samples nobody wrote. It differs from 0, so untouched memory is not taken for
// silence, and a float holds it exactly.
constexpr float kUnwritten = -1234.5f;

// Opens a scripted file or demuxed stream into the engine, then delivers blocks into planes that
// the tests inspect. An open must come before Deliver, which takes the number of planes from the
// engine's layout. The fake is declared before the engine and so outlives it.
struct Delivery : ::testing::Test {
    FakePlatform fake;
    Demuxers demuxers;
    DecoderEngine engine;
    int result = -1;
    std::vector<std::vector<float>> planes;
    std::vector<float*> pointers;

    void OpenFile(SInt64 frames, UInt32 channels = 2) {
        ScriptFile(fake, Pcm(48000, channels, 16), frames);
        ASSERT_TRUE(SelectAndOpenReader(engine, u"/media/a.wav", result, demuxers.Factory()));
    }
    void OpenDemuxed(SInt64 frames) {
        // The direct open has to fail for the demuxer to get its turn. Its onOpen hook then clears
        // the failure and scripts the AC-3 stream, so that the open through the demuxer succeeds.
        // The hook runs after this method has set it, hence frames is captured by value.
        fake.file.openStatus = Fcc("typ?");
        demuxers.mainConcept.opens = true;
        demuxers.mainConcept.streamType = 150;
        demuxers.mainConcept.onOpen = [this, frames] {
            fake.file.openStatus = noErr;
            ScriptFile(fake, Compressed(Fcc("ac-3"), 48000, 2), frames);
        };
        ListFormats(fake, Fcc("ac-3"), {Fcc("ac-3")});
        ASSERT_TRUE(SelectAndOpenReader(engine, u"/media/a.ts", result, demuxers.Factory()));
    }
    bool Deliver(std::int64_t start, std::uint32_t frames) {
        // The 8 extra frames catch writes past the request. Refilling on each call removes the
        // last block's samples, and the pointers are gathered afterwards because assign may move
        // the storage.
        planes.assign(engine.channelLayout.size(), std::vector<float>(frames + 8, kUnwritten));
        pointers.clear();
        for (auto& p : planes) pointers.push_back(p.data());
        return DeliverSamples(engine, start, frames, pointers.data(), result);
    }
    // Sample c of frame f of the fake's decoded float stream.
    static float StreamSample(std::int64_t f, std::size_t c, std::size_t channels) {
        std::uint8_t bytes[4];
        // Byte offset in an interleaved float stream: frame 5000 of channel 1 in stereo is sample
        // 10001, at byte 40004.
        const std::uint64_t at = (std::uint64_t(f) * channels + c) * 4;
        for (int i = 0; i < 4; ++i) bytes[i] = fakeplatform::StreamByte(at + i);
        float v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    ::testing::AssertionResult Holds(std::size_t c, std::int64_t fromFrame, std::uint32_t n,
                                     std::uint32_t offset = 0) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const float want = StreamSample(fromFrame + i, c, planes.size());
            // Compares bits, since the stream's bytes may form a NaN, which equals nothing. Plane
            // c is checked against stream channel c, so this suits only layouts in the file's own
            // order.
            if (std::memcmp(&planes[c][offset + i], &want, 4) != 0)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Delivery, AShortReadEndsInSilence) {
    OpenFile(5600);
    // Frames 5000 to 5599 exist; the other 400 of the request must be zeros.
    ASSERT_TRUE(Deliver(5000, 1000));
    EXPECT_EQ(result, kResultSuccess);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(Holds(c, 5000, 600));
        for (int i = 600; i < 1000; ++i) ASSERT_EQ(planes[c][i], 0.0f) << i;
        EXPECT_EQ(planes[c][1000], kUnwritten);  // not past the request
    }
}

TEST_F(Delivery, ANullChannelGetsNeitherSamplesNorSilence) {
    OpenFile(5600);
    // Two planes although only one is used: Holds takes the stream's channel count from their
    // number.
    planes.assign(2, std::vector<float>(1000, kUnwritten));
    float* buffers[] = {planes[0].data(), nullptr};
    ASSERT_TRUE(DeliverSamples(engine, 5000, 1000, buffers, result));
    EXPECT_EQ(result, kResultSuccess);
    EXPECT_TRUE(Holds(0, 5000, 600));
    EXPECT_EQ(planes[0][999], 0.0f);
}

TEST_F(Delivery, ANullBufferArrayReadsNothing) {
    OpenFile(5600);
    // Forgets the calls made while opening, so that the check below sees the delivery alone.
    fake.ClearCalls();
    // False with a success code means that nothing was delivered, not that reading failed.
    EXPECT_FALSE(DeliverSamples(engine, 0, 100, nullptr, result));
    EXPECT_EQ(result, kResultSuccess);
    EXPECT_FALSE(fake.Called("ExtAudioFileRead"));
}

TEST_F(Delivery, ALayoutTheReaderDoesNotHaveReadsNothing) {
    OpenFile(5600);
    // The file's own channels carry labels 100 and 101, so neither of these finds a source.
    engine.channelLayout = {102, 103};
    fake.ClearCalls();
    EXPECT_FALSE(Deliver(0, 100));
    EXPECT_EQ(result, kResultSuccess);
    EXPECT_FALSE(fake.Called("ExtAudioFileRead"));
    EXPECT_EQ(planes[0][0], kUnwritten);
}

// The routing a read works out is kept for the next, and worked out again whenever the
// layout it was made for changes (as when another track is opened).
TEST_F(Delivery, TheKeptRoutingFollowsEachChangeOfLayout) {
    OpenFile(200000);
    struct Step {
        moxmediatypes::ChannelLayout host;
        bool reads;
        // The second swapped step uses the routing already kept. The unmatched one must neither
        // read with the old routing nor spoil the step after it.
        std::size_t bufferOfChannel0;  // where decoded channel 0 lands
    } steps[] = {{{100, 101}, true, 0},
                 {{101, 100}, true, 1},
                 {{101, 100}, true, 1},
                 {{102, 103}, false, 0},
                 {{100, 101}, true, 0}};
    std::int64_t at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.host[0].label << "," << step.host[1].label);
        engine.channelLayout = step.host;
        fake.ClearCalls();
        ASSERT_EQ(Deliver(at, 500), step.reads);
        EXPECT_EQ(result, kResultSuccess);
        if (!step.reads) {
            EXPECT_FALSE(fake.Called("ExtAudioFileRead"));
            continue;
        }
        for (std::size_t c = 0; c < 2; ++c) {
            // With two channels, channel 1 lands in whichever buffer channel 0 did not take.
            const std::size_t buffer = c == 0 ? step.bufferOfChannel0 : 1 - step.bufferOfChannel0;
            for (std::uint32_t i = 0; i < 500; ++i) {
                const float want = StreamSample(at + i, c, 2);
                ASSERT_EQ(std::memcmp(&planes[buffer][i], &want, 4), 0)
                    << "channel " << c << " sample " << i;
            }
        }
        // Moves on only after a read: the unmatched layout is asked for frame 1500, and the last
        // step then reads from there.
        at += 500;
    }
}

TEST_F(Delivery, FilesSeekToEachBlockAndDemuxedStreamsGoOnInOrder) {
    OpenFile(200000);
    ASSERT_TRUE(Deliver(0, 1000));
    ASSERT_TRUE(Deliver(96000, 1000));
    // Block 0 starts where the opened file already stands, so only the jump to 96000 seeks. The
    // count includes the open itself.
    EXPECT_EQ(fake.CallCount("ExtAudioFileSeek"), 1);
    EXPECT_TRUE(Holds(0, 96000, 1000));
    EXPECT_TRUE(Holds(1, 96000, 1000));
}

TEST_F(Delivery, ADemuxedStreamIgnoresThePositionAsked) {
    OpenDemuxed(200000);
    fake.ClearCalls();
    ASSERT_TRUE(Deliver(0, 1000));
    ASSERT_TRUE(Deliver(96000, 1000));
    EXPECT_FALSE(fake.Called("ExtAudioFileSeek"));
    EXPECT_TRUE(Holds(0, 1000, 1000));  // the frames after the first block
}

struct ReadFailure {
    const char* name;
    std::function<void(FakePlatform&)> script;
    // A start of 100 makes the reader seek first; 0 reads from where the open left it.
    std::int64_t start;
    int result;
};
// Lets GoogleTest print a failing case by its name instead of its raw bytes.
void PrintTo(const ReadFailure& r, std::ostream* os) {
    *os << r.name;
}

// Delivery is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class ReadFailures : public Delivery, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(ReadFailures, GiveTheirCode) {
    OpenFile(10000);
    // Both opens must succeed, and the frames asked for lie within the 10000, so the code checked
    // below comes from the read and not from opening or reaching the end.
    GetParam().script(fake);
    // The script applies to the ExtAudioFile made at the next open.
    ASSERT_TRUE(SelectAndOpenReader(engine, u"/media/a.wav", result, demuxers.Factory()));
    EXPECT_FALSE(Deliver(GetParam().start, 100));
    EXPECT_EQ(result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadFailures,
    ::testing::Values(
        ReadFailure{"InvalidChunk", [](FakePlatform& f) { f.extFile.readStatus = Fcc("chk?"); }, 0,
                    kResultInvalidChunk},
        ReadFailure{"Permission", [](FakePlatform& f) { f.extFile.readStatus = Fcc("prm?"); }, 0,
                    kResultPermissionDenied},
        // Read errors are kind 22, which has no code of its own.
        ReadFailure{"OtherStatus", [](FakePlatform& f) { f.extFile.readStatus = -50; }, 0,
                    kResultUnspecifiedError},
        ReadFailure{"Seek", [](FakePlatform& f) { f.extFile.seekStatus = -40; }, 100,
                    kResultUnspecifiedError},
        ReadFailure{"Tell", [](FakePlatform& f) { f.extFile.tellStatus = -50; }, 0,
                    kResultUnspecifiedError},
        // The length query during a seek is a property read: kind 1.
        ReadFailure{"Length",
                    [](FakePlatform& f) {
                        // Only the length query fails here; the file is still expected to open.
                        f.extFile.properties.Set(kExtAudioFileProperty_FileLengthFrames,
                                                 fakeplatform::Missing(-50));
                    },
                    100, kResultGeneralError}),
    [](const ::testing::TestParamInfo<ReadFailure>& p) { return std::string(p.param.name); });

TEST_F(Delivery, PastTheEndNothingIsWrittenAndNothingFails) {
    OpenFile(1000);
    // Frame 1000 is the first past the end. A block that starts there is left untouched, whereas
    // one that starts earlier and runs over is filled up with silence.
    EXPECT_FALSE(Deliver(1000, 100));
    EXPECT_EQ(result, kResultSuccess);
    EXPECT_EQ(planes[0][0], kUnwritten);
}

}  // namespace

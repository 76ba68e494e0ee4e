// ExtAudioFileReader: reads at positions, seeks and tells, end of stream, durations, and the
// order in which it lets go of what it holds.
#include <cstring>

#include <gtest/gtest.h>

#include "FakeReaderSupport.h"

namespace {

using namespace fakeplatform;
using namespace readertest;
using appleaudiotoolbox::ATError;

constexpr UInt32 kFrameBytes = 8;  // float stereo

// A float-decoding stereo file of `frames` frames.
void ScriptStream(FakePlatform& fake, SInt64 frames) {
    // The source is 16-bit, but the reader is opened with float output by default, so each
    // delivered stereo frame is 8 bytes long.
    ScriptFile(fake, Pcm(44100, 2, 16));
    fake.extFile.lengthFrames = frames;
}

// Reads at start; true when the bytes are the fake stream's frames from `expectedFrom`.
::testing::AssertionResult ReadsFrames(TestExtReader& reader, int64_t start, int32_t frames,
                                       int32_t expectedCount, int64_t expectedFrom) {
    // The extra 16 bytes and the fill value let the check further down notice a write behind the
    // frames delivered, also when the full count arrives.
    std::vector<UInt8> buffer(std::size_t(frames) * kFrameBytes + 16, 0xEE);
    ATError err;
    int32_t io = frames;
    if (!reader.ReadInterleaved(start, io, buffer.data(), 4, err))
        return ::testing::AssertionFailure() << "read failed, kind " << err.kind;
    if (io != expectedCount)
        return ::testing::AssertionFailure() << io << " frames, not " << expectedCount;
    for (std::size_t i = 0; i < std::size_t(io) * kFrameBytes; ++i)
        if (buffer[i] != StreamByte(std::uint64_t(expectedFrom) * kFrameBytes + i))
            return ::testing::AssertionFailure() << "byte " << i << " differs";
    if (buffer[std::size_t(io) * kFrameBytes] != 0xEE)
        return ::testing::AssertionFailure() << "wrote past the frames delivered";
    return ::testing::AssertionSuccess();
}

// The reader compares the wanted start with the current position. The second read begins where the
// first ended and needs no seek; going back to 0 does. The read extent is the furthest end
// reached, 4096 + 4096 = 8192, and reading the start again does not lower it.
TEST(ExtReader, FileReadsSeekOnlyWhenNotAlreadyThere) {
    FakePlatform fake;
    ScriptStream(fake, 10000);
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_TRUE(ReadsFrames(reader, 0, 4096, 4096, 0));
    EXPECT_TRUE(ReadsFrames(reader, 4096, 4096, 4096, 4096));
    EXPECT_EQ(fake.CallCount("ExtAudioFileSeek"), 0);
    EXPECT_TRUE(ReadsFrames(reader, 0, 4096, 4096, 0));  // back to the start
    EXPECT_EQ(fake.CallCount("ExtAudioFileSeek"), 1);
    EXPECT_EQ(reader.GetReadExtent(), 8192);
}

TEST(ExtReader, CallbackStreamsAreNeverRepositioned) {
    FakePlatform fake;
    ScriptStream(fake, 10000);
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenCallbacks(reader, err, true));
    EXPECT_TRUE(ReadsFrames(reader, 0, 1000, 1000, 0));
    // The requested start is 100000, but the frames delivered are simply the next ones, from 1000
    // on. A caller that reads through callbacks must therefore ask in stream order.
    EXPECT_TRUE(ReadsFrames(reader, 100000, 1000, 1000, 1000));
    EXPECT_FALSE(fake.Called("ExtAudioFileTell"));
    EXPECT_FALSE(fake.Called("ExtAudioFileSeek"));
    EXPECT_EQ(reader.GetReadExtent(), 101000);  // the start only feeds the extent
}

TEST(ExtReader, ShortReadAtTheEndThenAnEmptyOneWithoutSeeking) {
    FakePlatform fake;
    ScriptStream(fake, 5096);
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    // The one seek goes to 4096, and of the 5096 frames 1000 are left. The read then succeeds with
    // a smaller count and raises the end-of-stream flag.
    EXPECT_TRUE(ReadsFrames(reader, 4096, 4096, 1000, 4096));
    EXPECT_TRUE(reader.IsEndOfStream());
    EXPECT_EQ(fake.CallCount("ExtAudioFileSeek"), 1);
    // The position is already 5096, so no seek is needed and the read succeeds with 0 frames. The
    // same start on a freshly opened reader fails, as the next test shows.
    EXPECT_TRUE(ReadsFrames(reader, 5096, 4096, 0, 5096));
    EXPECT_EQ(fake.CallCount("ExtAudioFileSeek"), 1);
    EXPECT_TRUE(reader.IsEndOfStream());
}

// Here a seek would be needed, and a target at the length (5096) or past it (6000) is refused. The
// return value is false while the error stays untouched, so IsEndOfStream() is what tells this
// case from a real failure.
TEST(ExtReader, StartAtOrPastTheEndFailsWithoutAnErrorAndLeavesTheCount) {
    for (int64_t start : {5096, 6000}) {
        FakePlatform fake;
        ScriptStream(fake, 5096);
        TestExtReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        std::vector<UInt8> buffer(100 * kFrameBytes);
        int32_t frames = 100;
        err = Untouched();
        EXPECT_FALSE(reader.ReadInterleaved(start, frames, buffer.data(), 4, err));
        EXPECT_EQ(frames, 100);
        EXPECT_TRUE(reader.IsEndOfStream());
        EXPECT_EQ(err.kind, kUntouchedKind);
        EXPECT_EQ(err.status, kUntouchedStatus);
        EXPECT_FALSE(fake.Called("ExtAudioFileRead"));
        // A good seek clears the flag again.
        frames = 100;
        EXPECT_TRUE(reader.ReadInterleaved(10, frames, buffer.data(), 4, err));
        EXPECT_FALSE(reader.IsEndOfStream());
    }
}

// Asking for no frames still moves the stream to 500 and counts into the extent as 500 + 0, but no
// read call is made.
TEST(ExtReader, ZeroFramesReadsNothingAfterTheSeek) {
    FakePlatform fake;
    ScriptStream(fake, 1000);
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    UInt8 buffer[8];
    int32_t frames = 0;
    EXPECT_TRUE(reader.ReadInterleaved(500, frames, buffer, 4, err));
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(fake.Called("ExtAudioFileSeek"));
    EXPECT_FALSE(fake.Called("ExtAudioFileRead"));
    EXPECT_EQ(reader.GetReadExtent(), 500);
}

TEST(ExtReader, PiecemealReadsFillTheBufferInOrder) {
    FakePlatform fake;
    ScriptStream(fake, 10000);
    fake.extFile.maxFramesPerRead = 300;
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_TRUE(ReadsFrames(reader, 0, 1000, 1000, 0));
    // The fake hands out at most 300 frames a call, so 1000 frames take 300 + 300 + 300 + 100.
    // Each piece has to be placed behind the one before, which the byte comparison in ReadsFrames
    // checks.
    EXPECT_EQ(fake.CallCount("ExtAudioFileRead"), 4);
}

// The converter may report a full buffer although the frames were delivered. Treating that status
// as an error would throw away good audio.
TEST(ExtReader, BufferFullStatusIsSuccess) {
    FakePlatform fake;
    ScriptStream(fake, 10000);
    fake.extFile.readStatus = kAudioConverterErr_BufferFull;
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_TRUE(ReadsFrames(reader, 0, 512, 512, 0));
}

// Start 50 forces the way through tell, seek and a second tell, while start 0 goes to the read
// without moving. Failures of those calls give kind 22 and leave the end flag down. When the
// length cannot be had, the reader raises the flag and reports kind 1, or no error at all if the
// size is merely wrong.
TEST(ExtReader, ReadSeekAndTellFailuresAreKind22WithTheirStatus) {
    struct {
        const char* name;
        int64_t start;
        std::function<void(ExtFileScript&)> script;
        std::uint32_t kind;
        OSStatus status;
        bool endOfStream;
    } cases[] = {
        {"read", 0, [](ExtFileScript& s) { s.readStatus = kAudioFileInvalidChunkError; }, 22,
         kAudioFileInvalidChunkError, false},
        {"first tell", 50, [](ExtFileScript& s) { s.tellStatus = -40; }, 22, -40, false},
        {"seek", 50, [](ExtFileScript& s) { s.seekStatus = kExtAudioFileError_InvalidSeek; }, 22,
         kExtAudioFileError_InvalidSeek, false},
        {"second tell", 50,
         [](ExtFileScript& s) {
             s.tell = [](FakeExtFile& e, SInt64* pos) {
                 *pos = e.position;
                 // The position is reported properly each time, and only the call at which the
                 // counter stands at 2 fails: the one that confirms where the seek ended.
                 return e.tells == 2 ? OSStatus(-41) : noErr;
             };
         },
         22, -41, false},
        {"length size", 50,
         [](ExtFileScript& s) {
             s.properties.Set(kExtAudioFileProperty_FileLengthFrames, Missing(-42));
         },
         1, -42, true},
        {"length read", 50,
         [](ExtFileScript& s) {
             s.properties.Set(kExtAudioFileProperty_FileLengthFrames,
                              Value(SInt64(10000)).FailGet(-43));
         },
         1, -43, true},
        {"length too large", 50,
         [](ExtFileScript& s) {
             s.properties.Set(kExtAudioFileProperty_FileLengthFrames,
                              Value(SInt64(10000)).ReportSize(16));
         },
         kUntouchedKind, kUntouchedStatus, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        ScriptStream(fake, 10000);
        // The script is changed before the open, because the fake wrapper is made from it then.
        // The open succeeds in each row, so the failure belongs to the read.
        c.script(fake.extFile);
        TestExtReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        std::vector<UInt8> buffer(100 * kFrameBytes);
        int32_t frames = 100;
        err = Untouched();
        EXPECT_FALSE(reader.ReadInterleaved(c.start, frames, buffer.data(), 4, err));
        EXPECT_EQ(frames, 100);
        EXPECT_EQ(err.kind, c.kind);
        EXPECT_EQ(err.status, c.status);
        EXPECT_EQ(reader.IsEndOfStream(), c.endOfStream);
        // The buffer belongs to the caller and is gone at the end of this pass. The reader must
        // not keep its address after a failed read, or it would be left with a dangling pointer.
        EXPECT_EQ(reader.outputBuffers.mBuffers[0].mData, nullptr);
    }
}

TEST(ExtReader, SeekThatLandsElsewhereFails) {
    FakePlatform fake;
    ScriptStream(fake, 10000);
    // The seek reports success but stops one frame short, at 99 instead of 100. There is no status
    // to pass on, so the read fails with the error untouched, and no frames from the wrong place
    // are delivered.
    fake.extFile.seek = [](FakeExtFile& e, SInt64 target) {
        e.position = target - 1;
        return noErr;
    };
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    std::vector<UInt8> buffer(10 * kFrameBytes);
    int32_t frames = 10;
    err = Untouched();
    EXPECT_FALSE(reader.ReadInterleaved(100, frames, buffer.data(), 4, err));
    EXPECT_EQ(err.kind, kUntouchedKind);
    EXPECT_FALSE(fake.Called("ExtAudioFileRead"));
}

TEST(ExtReader, DurationIsLengthOverRate) {
    struct {
        Property length;
        double seconds;
    } cases[] = {
        {Value(SInt64(441000)), 10.0},
        {Missing(-1), 0.0},
        {Value(SInt64(441000)).FailGet(-1), 0.0},
        {Value(SInt64(441000)).ReportSize(12), 0.0},
    };
    for (const auto& c : cases) {
        FakePlatform fake;
        ScriptStream(fake, 0);
        // Replaces the answer for the length, so the 0 frames given to ScriptStream do not matter:
        // 441000 / 44100 = 10 seconds. Size 12 does not match the 8-byte value and counts as a
        // failure.
        fake.extFile.properties.Set(kExtAudioFileProperty_FileLengthFrames, c.length);
        TestExtReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        EXPECT_EQ(reader.GetDuration(), c.seconds);
    }
    // Nothing open, or a rate of 0.
    FakePlatform fake;
    TestExtReader unopened;
    EXPECT_EQ(unopened.GetDuration(), 0.0);
    ScriptStream(fake, 1000);
    // The rate of the wrapper's file format is the one the duration is divided by. With 0 the
    // division would give infinity, so the result has to be 0 instead.
    fake.extFile.properties.Set(kExtAudioFileProperty_FileDataFormat, Value(Pcm(0, 2, 16)));
    TestExtReader zeroRate;
    ATError err;
    ASSERT_TRUE(OpenPath(zeroRate, err));
    EXPECT_EQ(zeroRate.GetDuration(), 0.0);
}

TEST(ExtReader, FileDataFormatReplacesTheConvertersViewAndSetsTheClientFormat) {
    FakePlatform fake;
    ScriptStream(fake, 1000);
    // Differs from the 44100 Hz 16-bit stereo of the audio file in each respect, so the accessors
    // show which of the two the reader kept. The client format follows it too: 24-bit integers at
    // 32000 Hz, 3 bytes per sample.
    fake.extFile.properties.Set(kExtAudioFileProperty_FileDataFormat, Value(Pcm(32000, 1, 24)));
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err, false));
    EXPECT_EQ(reader.GetSampleRate(), 32000);
    EXPECT_EQ(reader.GetChannelCount(), 1u);
    EXPECT_EQ(reader.GetClientBytesPerSample(), 3u);
    const FakeExtFile& e = *fake.ExtFiles().at(0);
    EXPECT_EQ(e.clientFormat.mBitsPerChannel, 24u);
    EXPECT_EQ(e.clientFormat.mSampleRate, 32000);
    EXPECT_FALSE(e.forWriting);
    // The wrapper is built on the file the reader has already opened and does not open a second
    // one.
    EXPECT_EQ(e.file, fake.Files().at(0).get());
}

TEST(ExtReader, LetsGoOfTheWrapperBeforeTheFileAndTheFileBeforeTheConverter) {
    FakePlatform fake;
    ScriptStream(fake, 1000);
    {
        TestExtReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        // Drops the calls of the open, so the list below holds just what the destructor does. The
        // fake is declared outside the block and outlives the reader, which lets it record them.
        fake.ClearCalls();
    }
    // The wrapper still refers to the file when it is disposed of, so the file has to stay open
    // until then. Comparing the whole list also rules out a second close.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"ExtAudioFileDispose #0", "AudioFileClose #0",
                                                      "AudioConverterDispose #0"}));
}

TEST(ExtReader, SecondOpenReleasesWhatTheFailedFirstMade) {
    FakePlatform fake;
    ScriptStream(fake, 1000);
    // The first open gets as far as the wrapper, then the client format is refused.
    fake.extFile.properties.Set(kExtAudioFileProperty_ClientDataFormat,
                                Value(Pcm(44100, 2, 16)).Writable().FailSet(-50));
    const CFIndex liveBefore = CFDebugLiveObjectCount();
    {
        TestExtReader reader;
        ATError err;
        ASSERT_FALSE(OpenPath(reader, err));
        // A failed open does not clean up at once: file, converter and wrapper stay with the
        // reader until the next successful open or its destruction.
        EXPECT_EQ(fake.LiveFiles(), 1);
        EXPECT_EQ(fake.LiveConverters(), 1);
        EXPECT_EQ(fake.LiveExtFiles(), 1);

        // Without this the second open would be refused at the same step.
        fake.extFile.properties.Remove(kExtAudioFileProperty_ClientDataFormat);
        fake.ClearCalls();
        ASSERT_TRUE(OpenCallbacks(reader, err, false));
        EXPECT_EQ(fake.LiveFiles(), 1);
        EXPECT_EQ(fake.LiveConverters(), 1);
        EXPECT_EQ(fake.LiveExtFiles(), 1);
        // One live object of each sort could also be the old one; looking at entry 0 shows that
        // the first set is gone and the live ones are new.
        EXPECT_FALSE(fake.Files().at(0)->open);
        EXPECT_FALSE(fake.Converters().at(0)->alive);
        EXPECT_FALSE(fake.ExtFiles().at(0)->alive);
        // The old wrapper went while the file it wraps was still open.
        EXPECT_LT(fake.IndexOf("ExtAudioFileDispose #0"), fake.IndexOf("AudioFileClose #0"));
        EXPECT_FALSE(reader.CanSeek());

        // And a third open by path, after the successful second one.
        ASSERT_TRUE(OpenPath(reader, err));
        EXPECT_EQ(fake.LiveFiles(), 1);
        EXPECT_TRUE(reader.CanSeek());
    }
    EXPECT_EQ(fake.LiveFiles(), 0);
    EXPECT_EQ(fake.LiveConverters(), 0);
    EXPECT_EQ(fake.LiveExtFiles(), 0);
    // Counts uses of handles that were already closed. Together with the live counts of 0 it shows
    // that each object was released once, over three opens.
    EXPECT_EQ(fake.BadHandleUses(), 0);
    EXPECT_EQ(CFDebugLiveObjectCount(), liveBefore);
}

// The new file is opened before the old objects are given up, so an open that fails at this first
// step leaves the reader with a working stream. A caller has to go by the return value and not by
// whether the reader still answers.
TEST(ExtReader, FailedSecondOpenKeepsTheFirstUntilTheEnd) {
    FakePlatform fake;
    ScriptStream(fake, 1000);
    {
        TestExtReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        // Affects files opened from now on; the one the reader holds stays as it is.
        fake.file.openStatus = kAudioFileUnsupportedFileTypeError;
        EXPECT_FALSE(OpenCallbacks(reader, err));
        // Opening through callbacks reports the same kind as opening by path, so the kind does not
        // tell the two ways apart.
        EXPECT_EQ(err.kind, appleaudiotoolbox::kATError_AudioFileOpenURL);
        EXPECT_EQ(fake.LiveFiles(), 1);
        EXPECT_TRUE(reader.CanSeek());  // still the file it had
    }
    EXPECT_EQ(fake.LiveFiles(), 0);
    EXPECT_EQ(fake.LiveExtFiles(), 0);
    EXPECT_EQ(fake.BadHandleUses(), 0);
}

}  // namespace

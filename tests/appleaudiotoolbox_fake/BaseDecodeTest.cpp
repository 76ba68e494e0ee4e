// The base class's decoding: the fill loop, the packet-reading procedure, the cut at the
// valid length, and the split into one buffer per channel.
#include <cstring>
#include <numeric>

#include <gtest/gtest.h>

#include "FakeReaderSupport.h"

namespace {

using namespace fakeplatform;
using namespace readertest;
using appleaudiotoolbox::ATError;

// Interleaved 16-bit stereo whose left sample of frame f is f and right sample is -f.
std::vector<UInt8> Stereo16(int frames) {
    std::vector<int16_t> s(std::size_t(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        // Sample values equal frame numbers, so a test can read a position in the stream straight
        // from the data. This holds up to frame 32767, the largest 16-bit sample.
        s[2 * f] = int16_t(f);
        s[2 * f + 1] = int16_t(-f);
    }
    std::vector<UInt8> bytes(s.size() * 2);
    std::memcpy(bytes.data(), s.data(), bytes.size());
    return bytes;
}

// A 16-bit stereo file of `frames` frames, decoded (copied) as 16-bit stereo.
void ScriptStereo16(FakePlatform& fake, int frames) {
    ScriptFile(fake, Pcm(44100, 2, 16));
    // Four bytes make one packet: a PCM packet is a single frame, here two channels of two bytes.
    ScriptPackets(fake, Stereo16(frames), 4);
}

TEST(BaseDecode, DeinterleavesSixteenBitStereoIntoTwoBuffers) {
    FakePlatform fake;
    ScriptStereo16(fake, 5000);
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err, false));
    // The filler 7777 lies outside the values expected below, so a sample that was never written
    // shows up.
    std::vector<int16_t> left(1024, 7777), right(1024, 7777);
    void* buffers[] = {left.data(), right.data()};
    UInt32 frames = 1024;
    ASSERT_TRUE(reader.ReadDeinterleaved(0, frames, buffers, 2, err));
    EXPECT_EQ(frames, 1024u);
    for (int f = 0; f < 1024; ++f) {
        ASSERT_EQ(left[f], f);
        ASSERT_EQ(right[f], -f);
    }
    // The next read continues; a null channel buffer is passed over.
    void* leftOnly[] = {left.data(), nullptr};
    frames = 10;
    // The start argument is 0 again, yet decoding goes on at frame 1024, where the first read
    // stopped.
    ASSERT_TRUE(reader.ReadDeinterleaved(0, frames, leftOnly, 2, err));
    EXPECT_EQ(left[0], 1024);
    EXPECT_EQ(left[9], 1033);
    // Had the second read written the right channel, this would be -1024.
    EXPECT_EQ(right[0], 0);  // untouched since the first read
    // Neither the total of 1034 frames nor the last read of 10: a smaller read after a larger one
    // leaves the extent as it was.
    EXPECT_EQ(reader.GetReadExtent(), 1024);
}

TEST(BaseDecode, SplitsThreeByteAndFourByteSamplesAndTreatsOddWidthsAsFour) {
    // 24-bit: samples are three bytes apart.
    {
        FakePlatform fake;
        ScriptFile(fake, Pcm(48000, 2, 24));
        std::vector<UInt8> data(6 * 100);
        // The bytes count up and wrap at 256, so the checks below cast to UInt8 as well: the left
        // sample of frame 50 starts at byte 300, which holds 44.
        std::iota(data.begin(), data.end(), 0);
        ScriptPackets(fake, data, 6);
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err, false));
        ASSERT_EQ(reader.GetClientBytesPerSample(), 3u);
        std::vector<UInt8> a(300), b(300);
        void* buffers[] = {a.data(), b.data()};
        UInt32 frames = 100;
        ASSERT_TRUE(reader.ReadDeinterleaved(0, frames, buffers, 3, err));
        ASSERT_EQ(frames, 100u);
        for (int f = 0; f < 100; ++f)
            for (int k = 0; k < 3; ++k) {
                // A stereo frame is six bytes. Channel 0 takes bytes 0 to 2 and channel 1 bytes 3
                // to 5, each packed without padding in its own buffer.
                ASSERT_EQ(a[3 * f + k], UInt8(6 * f + k));
                ASSERT_EQ(b[3 * f + k], UInt8(6 * f + 3 + k));
            }
    }
    // A width of 8 moves four bytes at a time, at four-byte offsets.
    {
        FakePlatform fake;
        ScriptFile(fake, Pcm(48000, 2, 32, true));
        std::vector<float> s(2 * 50);
        for (int i = 0; i < 100; ++i) s[i] = float(i);
        std::vector<UInt8> data(s.size() * 4);
        std::memcpy(data.data(), s.data(), data.size());
        ScriptPackets(fake, data, 8);
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err, true));
        std::vector<float> a(100, -1), b(100, -1);
        void* buffers[] = {a.data(), b.data()};
        UInt32 frames = 50;
        // The width passed is 8 although the samples are four-byte floats. The results show a step
        // of four bytes: a[1] is 2, the left sample of frame 1.
        ASSERT_TRUE(reader.ReadDeinterleaved(0, frames, buffers, 8, err));
        ASSERT_EQ(frames, 50u);
        for (int f = 0; f < 50; ++f) {
            ASSERT_EQ(a[f], float(2 * f));
            ASSERT_EQ(b[f], float(2 * f + 1));
        }
        EXPECT_EQ(a[50], -1);  // only as many samples as frames
    }
}

TEST(BaseDecode, ZeroFramesIsRefusedWithoutAnError) {
    FakePlatform fake;
    ScriptStereo16(fake, 100);
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err, false));
    int16_t a[4], b[4];
    void* buffers[] = {a, b};
    UInt32 frames = 0;
    // Reset after opening, so that only the read could change it. A false result with the error
    // untouched is how a request for zero frames differs from a failed decode.
    err = Untouched();
    EXPECT_FALSE(reader.ReadDeinterleaved(0, frames, buffers, 2, err));
    EXPECT_EQ(err.kind, kUntouchedKind);
    EXPECT_FALSE(fake.Called("AudioConverterFillComplexBuffer"));
}

TEST(BaseDecode, ShortReadAtTheEndThenNothingAndTheFlag) {
    FakePlatform fake;
    // 5096 frames are one full read of 4096 and a rest of 1000, so the second read comes up short.
    ScriptStereo16(fake, 5096);
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err, false));
    EXPECT_FALSE(reader.CanSeek());
    std::vector<UInt8> buffer(4096 * 4);
    int32_t frames = 4096;
    ASSERT_TRUE(reader.ReadInterleaved(0, frames, buffer.data(), 2, err));
    EXPECT_EQ(frames, 4096);
    // A read that is filled completely does not set the flag; it appears with the first short
    // read.
    EXPECT_FALSE(reader.IsEndOfStream());
    frames = 4096;
    ASSERT_TRUE(reader.ReadInterleaved(0, frames, buffer.data(), 2, err));  // start is ignored
    EXPECT_EQ(frames, 1000);
    EXPECT_TRUE(reader.IsEndOfStream());
    int16_t first;
    std::memcpy(&first, buffer.data(), 2);
    EXPECT_EQ(first, 4096);  // the stream went on from where it stood
    frames = 4096;
    // Reading past the end still succeeds, with zero frames. Callers must look at the frame count
    // and not wait for false.
    ASSERT_TRUE(reader.ReadInterleaved(0, frames, buffer.data(), 2, err));
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(reader.GetReadExtent(), 4096);
    // The output buffer is described only during a read.
    EXPECT_EQ(reader.outputBuffers.mBuffers[0].mData, nullptr);
    EXPECT_EQ(reader.outputBuffers.mBuffers[0].mDataByteSize, 0u);
    EXPECT_EQ(reader.outputBuffers.mNumberBuffers, 1u);
}

TEST(BaseDecode, PacketReadsAreCappedAndTheConverterSeesTheReadersBuffer) {
    FakePlatform fake;
    ScriptFile(fake, Compressed(kAudioFormatMPEG4AAC, 8000, 1));
    // The read buffer holds 65536 bytes, so with packets of up to 1000 bytes it has room for 65
    // whole ones. That is the cap expected in packetsPerRead.
    fake.file.properties.Set(kAudioFilePropertyPacketSizeUpperBound, Value(UInt32(1000)));
    fake.file.properties.Set(kAudioFilePropertyPacketTableInfo,
                             Value(AudioFilePacketTableInfo{0, 0, 0}));  // length unknown
    // 200 packets of 8 bytes (two float frames each, as the copying converter sees them).
    fake.file.packetSizes.assign(200, 8);
    fake.file.packetData.resize(1600);
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    ASSERT_EQ(reader.packetsPerRead, 65u);
    std::vector<float> out(400);
    int32_t frames = 400;
    ASSERT_TRUE(reader.ReadInterleaved(0, frames, out.data(), 4, err));
    EXPECT_EQ(frames, 400);
    const FakeFile& f = *fake.Files().at(0);
    // 200 packets at no more than 65 a time take at least four reads: 65 + 65 + 65 + 5.
    ASSERT_GE(f.packetReads.size(), 4u);
    SInt64 next = 0;
    for (const PacketRead& r : f.packetReads) {
        EXPECT_LE(r.packetsAsked, 65u);
        EXPECT_EQ(r.bytesOffered, 65536u);
        EXPECT_EQ(r.descriptions, reader.packetDescriptions);
        // Each read must begin where the one before ended, counted by the packets actually read
        // and not by those asked for; otherwise packets would be skipped or repeated.
        EXPECT_EQ(r.startPacket, next);
        next += r.packetsRead;
    }
    EXPECT_EQ(reader.nextPacket, next);
}

TEST(BaseDecode, FramesBeyondTheValidLengthAreCutWithinOneCall) {
    FakePlatform fake;
    ScriptFile(fake, Compressed(kAudioFormatMPEG4AAC, 8000, 1));
    // The first number is the valid frame count, 1000, while the packets hold 1500 frames: 300
    // packets of five four-byte floats.
    fake.file.properties.Set(kAudioFilePropertyPacketTableInfo,
                             Value(AudioFilePacketTableInfo{1000, 0, 0}));
    std::vector<float> s(1500);
    std::iota(s.begin(), s.end(), 0.0f);
    fake.file.packetSizes.assign(1500 / 5, 20);  // five frames a packet
    fake.file.packetData.resize(s.size() * 4);
    std::memcpy(fake.file.packetData.data(), s.data(), fake.file.packetData.size());

    // One large read stops at the valid length.
    {
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        ASSERT_EQ(reader.validFrames, 1000);
        std::vector<float> out(4096, -1);
        int32_t frames = 4096;
        // The packets could supply 1500 of the 4096 frames asked for; the result is cut to 1000
        // and counts as the end of the stream.
        ASSERT_TRUE(reader.ReadInterleaved(0, frames, out.data(), 4, err));
        EXPECT_EQ(frames, 1000);
        EXPECT_EQ(out[999], 999.0f);
        EXPECT_TRUE(reader.IsEndOfStream());
    }
    // The count runs per call: reads smaller than the valid length deliver the tail too.
    {
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        std::vector<float> out(600);
        int delivered = 0;
        // No single request exceeds 1000 frames, so nothing is cut: 600 + 600 + 300 delivers all
        // 1500, including the 500 beyond the valid length.
        for (int expected : {600, 600, 300, 0}) {
            int32_t frames = 600;
            ASSERT_TRUE(reader.ReadInterleaved(0, frames, out.data(), 4, err));
            EXPECT_EQ(frames, expected);
            // After an empty read the buffer still holds the samples of the previous one, so its
            // first value says nothing.
            if (frames) {
                EXPECT_EQ(out[0], float(delivered));
            }
            delivered += frames;
        }
    }
}

TEST(BaseDecode, FailedPacketReadIsTracedAndEndsTheFill) {
    FakePlatform fake;
    ScriptStereo16(fake, 100);
    fake.file.readStatus = OSStatus(Fcc("abcd"));
    TraceCapture trace(5);
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err, false));
    std::vector<UInt8> buffer(400);
    int32_t frames = 100;
    EXPECT_FALSE(reader.ReadInterleaved(0, frames, buffer.data(), 2, err));
    // On failure the frame count keeps the requested value, so it must not be read as the number
    // of frames delivered.
    EXPECT_EQ(frames, 100);
    EXPECT_EQ(err.kind, appleaudiotoolbox::kATError_AudioConverterFillComplexBuffer);
    // The status of the failed packet read comes out through the converter, reported under the
    // kind of the fill call.
    EXPECT_EQ(err.status, OSStatus(Fcc("abcd")));
    EXPECT_EQ(trace.Texts(5),
              std::vector<std::string>{"Decode Proc Read error: 1633837924 (dcba)\n"});
    EXPECT_EQ(reader.outputBuffers.mBuffers[0].mData, nullptr);
}

TEST(BaseDecode, ConverterStatuses) {
    struct {
        OSStatus status;
        bool ok;
    } cases[] = {{kAudioConverterErr_BufferFull, true}, {-50, false}};
    // A full output buffer is a normal way for the fill to stop and counts as success; -50 stands
    // for a real failure. Both reads receive their 100 frames scripted, so only the status
    // differs.
    for (const auto& c : cases) {
        FakePlatform fake;
        ScriptStereo16(fake, 100);
        fake.converter.fillStatus = c.status;
        TestATReader reader;
        // Set before opening, so the success case also shows that neither a successful open nor a
        // successful read writes to the error.
        ATError err = Untouched();
        ASSERT_TRUE(OpenPath(reader, err, false));
        std::vector<UInt8> buffer(400);
        int32_t frames = 100;
        EXPECT_EQ(reader.ReadInterleaved(0, frames, buffer.data(), 2, err), c.ok);
        if (c.ok) {
            EXPECT_EQ(frames, 100);
            EXPECT_EQ(err.kind, kUntouchedKind);
        } else {
            EXPECT_EQ(err.kind, appleaudiotoolbox::kATError_AudioConverterFillComplexBuffer);
            EXPECT_EQ(err.status, -50);
        }
    }
}

// Without an open file both read calls return false and the getters give zero or an empty layout,
// so a caller may query a reader before opening it.
TEST(BaseDecode, ReadsOnAReaderThatNeverOpenedFailSafely) {
    FakePlatform fake;
    TestATReader reader;
    ATError err;
    std::vector<UInt8> buffer(64);
    int32_t frames = 4;
    EXPECT_FALSE(reader.ReadInterleaved(0, frames, buffer.data(), 4, err));
    void* buffers[] = {buffer.data()};
    UInt32 uframes = 4;
    EXPECT_FALSE(reader.ReadDeinterleaved(0, uframes, buffers, 4, err));
    EXPECT_EQ(reader.GetClientBytesPerSample(), 0u);
    EXPECT_EQ(reader.GetDuration(), 0.0);
    EXPECT_EQ(reader.GetFileTypeID(), 0u);
    EXPECT_TRUE(reader.GetChannelLayout().empty());
}

}  // namespace

// Decoded samples of real files, through ReadDeinterleaved, against ffmpeg's decode; reads at
// positions, at and past the end; durations against the sources' true lengths.
#include <gtest/gtest.h>

#include "ReaderFiles.h"

namespace {

using namespace readerfiles;
using appleaudiotoolbox::ATError;
using appleaudiotoolbox::ExtAudioFileReader;

// Passes true for float output, which ReadFloat relies on because it hands over planes of floats.
// The error is dropped, so a caller learns only whether the open worked.
bool Open(ExtAudioFileReader& reader, const std::string& path) {
    ATError err;
    return reader.OpenURL(moxcore::UTF8String(path.c_str()), err, true);
}

TEST(RealRead, ReadsAtZeroThenFurtherThenZeroAgain) {
    const std::string path = Stereo16Wav();
    ASSERT_FALSE(path.empty());
    const std::vector<float> reference = ddtest::FfmpegDecodeF32(path);
    ExtAudioFileReader reader;
    ASSERT_TRUE(Open(reader, path));
    // The order matters: two adjoining reads, a return to zero, a jump ahead, then a step back
    // into the middle. Each result must depend on its own start alone and not on where the
    // previous read left the file.
    struct {
        int64_t start;
        uint32_t frames;
    } reads[] = {{0, 4096}, {4096, 4096}, {0, 4096}, {30000, 1000}, {12345, 777}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.start);
        const FloatRead got = ReadFloat(reader, r.start, r.frames);
        ASSERT_TRUE(got.ok);
        ASSERT_EQ(got.frames, r.frames);
        EXPECT_EQ(got.interleaved, Slice(reference, 2, r.start, r.frames));
    }
    // The extent is the furthest frame reached, not the end of the latest read: 30000 + 1000 =
    // 31000, while the last read stopped at 12345 + 777 = 13122.
    EXPECT_EQ(reader.GetReadExtent(), 31000);
}

TEST(RealRead, TheEndOfTheFile) {
    const std::string path = Stereo16Wav();  // 44100 frames
    ASSERT_FALSE(path.empty());
    const std::vector<float> reference = ddtest::FfmpegDecodeF32(path);
    ASSERT_EQ(reference.size(), 44100u * 2);
    ExtAudioFileReader reader;
    ASSERT_TRUE(Open(reader, path));

    // 4096 asked where 1000 remain.
    FloatRead tail = ReadFloat(reader, 43100, 4096);
    // A short read is still a success; the frame count comes back lowered to 44100 - 43100 = 1000.
    ASSERT_TRUE(tail.ok);
    EXPECT_EQ(tail.frames, 1000u);
    EXPECT_EQ(tail.interleaved, Slice(reference, 2, 43100, 1000));
    EXPECT_TRUE(reader.IsEndOfStream());
    // Where the file now stands: nothing, no error.
    FloatRead none = ReadFloat(reader, 44100, 4096);
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.frames, 0u);
    EXPECT_TRUE(reader.IsEndOfStream());
    // Past the end while standing elsewhere: refused, with no error kind.
    ASSERT_TRUE(ReadFloat(reader, 0, 10).ok);
    // The read at 0 has cleared the end flag, so the first refused read below has to set it again.
    EXPECT_FALSE(reader.IsEndOfStream());
    // The same start of 44100 succeeded with no frames above, when the file already stood there.
    // Now it stands at frame 10, and getting to 44100 would take a seek, which is refused.
    for (int64_t start : {int64_t(44100), int64_t(50000)}) {
        FloatRead past = ReadFloat(reader, start, 100);
        EXPECT_FALSE(past.ok);
        // A refused read leaves the requested count as it was, so a caller must look at the result
        // before trusting the count.
        EXPECT_EQ(past.frames, 100u);
        EXPECT_EQ(past.err.kind, 0u);
        EXPECT_TRUE(reader.IsEndOfStream());
    }
    // The reader recovers with a seek back.
    FloatRead back = ReadFloat(reader, 0, 100);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.interleaved, Slice(reference, 2, 0, 100));
    // Reads up to the end brought the extent to 44100. The refused request at 50000 and the later
    // read at 0 leave it there.
    EXPECT_EQ(reader.GetReadExtent(), 44100);
}

// Reads each file twice through one reader, first in blocks and then in one call, and wants exact
// equality with the reference both times. Mono, stereo and 5.1 files in several sample formats go
// through the same path.
TEST(RealRead, WholeFilesMatchFfmpegAndTheirLength) {
    struct {
        std::string path;
        uint32_t channels;
        double rate;
    } cases[] = {
        {Mono16Wav(), 1, 22050},    {Ext51Wav(), 6, 48000},   {Ext51SideWav(), 6, 48000},
        {Stereo24Aiff(), 2, 48000}, {Float32Caf(), 1, 32000}, {ALawWav(), 1, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        const std::vector<float> reference = ddtest::FfmpegDecodeF32(c.path);
        const int64_t frames = int64_t(reference.size() / c.channels);
        ExtAudioFileReader reader;
        ASSERT_TRUE(Open(reader, c.path));
        EXPECT_EQ(reader.GetChannelCount(), c.channels);
        EXPECT_EQ(reader.GetSampleRate(), c.rate);
        // The engine turns the duration back into frames this way.
        EXPECT_EQ(int64_t(reader.GetDuration() * reader.GetSampleRate()), frames);
        std::vector<float> all;
        // Only a read shorter than 3000 ends the loop. A file of 11025 frames gives three full
        // blocks and one of 2025; one of 48000 gives sixteen full blocks and then an empty read at
        // 48000, which must still succeed because the file stands there.
        for (int64_t at = 0;; at += 3000) {
            const FloatRead r = ReadFloat(reader, at, 3000);
            ASSERT_TRUE(r.ok);
            all.insert(all.end(), r.interleaved.begin(), r.interleaved.end());
            if (r.frames < 3000) break;
        }
        EXPECT_EQ(all.size(), reference.size());
        EXPECT_TRUE(all == reference);
        // All of it in one read: more than the reader's block of interleaved frames for 5.1.
        const FloatRead whole = ReadFloat(reader, 0, uint32_t(frames) + 10);
        // This read starts with the file at its end, so it also needs a seek back to 0. Ten frames
        // more than exist are requested, and the count must come back as the true length.
        ASSERT_TRUE(whole.ok);
        EXPECT_EQ(whole.frames, uint32_t(frames));
        EXPECT_TRUE(whole.interleaved == reference);
    }
}

// Without float output the samples come as integers as wide as the source's; as floats they
// are exactly ffmpeg's.
TEST(RealRead, IntegerOutputMatchesFfmpeg) {
    struct {
        std::string path;
        uint32_t bytesPerSample;
    } cases[] = {
        {ddtest::Fixture("readers-u8.wav",
                         "sox -R -V1 -n -r 16000 -c 2 -b 8 -e unsigned-integer {out} synth 0.3 "
                         "whitenoise"),
         1},
        {Stereo16Wav(), 2},
        {Stereo24Aiff(), 3},
        {Ext51SideWav(), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        ExtAudioFileReader reader;
        ATError err;
        // False asks for integer output, so ReadFloat can't be used here and the bytes are
        // unpacked by hand below.
        ASSERT_TRUE(reader.OpenURL(moxcore::UTF8String(c.path.c_str()), err, false));
        // This has to stop the test on a mismatch, since the width is both passed to the reader
        // and used to step through the planes.
        ASSERT_EQ(reader.GetClientBytesPerSample(), c.bytesPerSample);
        const uint32_t channels = reader.GetChannelCount();
        const std::vector<float> reference = ddtest::FfmpegDecodeF32(c.path);
        std::vector<float> ours;
        // Three bytes is the widest sample in the table, so 2000 frames fit in each plane for
        // every case.
        std::vector<std::vector<uint8_t>> planes(channels, std::vector<uint8_t>(2000 * 3));
        std::vector<void*> pointers;
        for (auto& p : planes) pointers.push_back(p.data());
        for (int64_t at = 0;; at += 2000) {
            // Set anew on each pass, because the call overwrites it with the number of frames
            // delivered.
            uint32_t frames = 2000;
            ASSERT_TRUE(
                reader.ReadDeinterleaved(at, frames, pointers.data(), c.bytesPerSample, err));
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t ch = 0; ch < channels; ++ch) {
                    const uint8_t* s = planes[ch].data() + size_t(f) * c.bytesPerSample;
                    float v = 0;
                    // Eight-bit samples are unsigned around 128: 0 becomes -1.0, 128 becomes 0 and
                    // 255 becomes 127/128.
                    if (c.bytesPerSample == 1) v = (int(s[0]) - 128) / 128.0f;
                    // Low byte first; the cast to int16_t restores the sign, so bytes 00 80 give
                    // -32768 and then -1.0.
                    if (c.bytesPerSample == 2) v = int16_t(s[0] | s[1] << 8) / 32768.0f;
                    // The three bytes go into the top of a 32-bit word so that their sign bit
                    // lands in bit 31. Dividing by 256 is exact because the low byte is zero: FF
                    // FF FF becomes -256, then -1, then -1/8388608. The low byte comes first here
                    // even for the AIFF source, whose file is big-endian.
                    if (c.bytesPerSample == 3)
                        v = float(int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 |
                                          uint32_t(s[2]) << 24) /
                                  256) /
                            8388608.0f;
                    // Frames are the outer loop and channels the inner one, which gives the
                    // interleaved order of the reference.
                    ours.push_back(v);
                }
            if (frames < 2000) break;
        }
        EXPECT_EQ(ours.size(), reference.size());
        EXPECT_TRUE(ours == reference);
    }
}

// The base class decodes through its own converter loop, fed packet by packet from the file.
TEST(RealRead, BaseClassConverterLoopMatchesFfmpeg) {
    for (const std::string& path : {Stereo16Wav(), Ext51SideWav(), ALawWav()}) {
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        const std::vector<float> reference = ddtest::FfmpegDecodeF32(path);
        appleaudiotoolbox::ATReader reader;
        ATError err;
        ASSERT_TRUE(reader.OpenURL(moxcore::UTF8String(path.c_str()), err, true));
        // The base class can't seek, so the loop below takes the file strictly from front to back
        // and compares it only once it is complete.
        EXPECT_FALSE(reader.CanSeek());
        std::vector<float> all;
        for (;;) {
            const FloatRead r = ReadFloat(reader, 0, 3000);  // the start does not move it
            ASSERT_TRUE(r.ok) << r.err.kind << " " << r.err.status;
            all.insert(all.end(), r.interleaved.begin(), r.interleaved.end());
            // Unlike the loops above, this one goes on after a short read and stops only at an
            // empty one, which must still report success.
            if (r.frames == 0) break;
        }
        EXPECT_TRUE(reader.IsEndOfStream());
        EXPECT_EQ(all.size(), reference.size());
        EXPECT_TRUE(all == reference);
    }
}

}  // namespace

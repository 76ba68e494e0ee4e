// MXF sound tracks through AudioFile and ExtAudioFile: each track's samples and length
// against ffmpeg's decode of it, bit for bit, and reads after seeks against the linear decode.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AtTest.h"
#include "Fixtures.h"
#include "MxfFixtures.h"

namespace {

using mxftest::Case;

// Track `track` of path decoded whole, with its length at the open.
struct Decoded {
    std::vector<float> samples;
    uint32_t channels = 0;
    int64_t frames = -1;
};

// A failure is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a function that
// returns a value. The null checks on the file and its wrapper end the work instead, and the
// caller then gets no samples and a length of -1.
Decoded DecodeTrack(const std::string& path, UInt32 track) {
    Decoded d;
    audiofiles::OpenFile f;
    EXPECT_EQ(audiofiles::OpenPath(path, &f.file), noErr) << path;
    if (!f.file) return d;
    EXPECT_EQ(audiofiles::FileType(f.file), kAudioFileDD_MXFType);
    // The choice comes before WrapFloat: once an ExtAudioFile reads through the file, a change to
    // another track is refused. The channel count is read after it, so that it is the chosen
    // track's.
    EXPECT_EQ(AudioFileSetProperty(f.file, kAudioFilePropertyDD_CurrentTrack, sizeof track, &track),
              noErr);
    d.channels = audiofiles::DataFormat(f.file).mChannelsPerFrame;
    EXPECT_EQ(audiofiles::WrapFloat(f.file, &f.ext), noErr);
    if (!f.ext) return d;
    d.frames = audiofiles::FileFrames(f.ext);
    d.samples = audiofiles::ReadAll(f.ext, d.channels);
    return d;
}

class MxfDecode : public ::testing::TestWithParam<Case> {};

TEST_P(MxfDecode, EveryTrackIsFfmpegsDecodeBitForBit) {
    const Case& c = GetParam();
    const std::string path = mxftest::MakeFixture(c);
    ASSERT_FALSE(path.empty());
    audiofiles::OpenFile f;
    ASSERT_EQ(audiofiles::OpenPath(path, &f.file), noErr);
    UInt32 count = 0, size = sizeof count;
    ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_AudioTrackCount, &size, &count),
              noErr);
    EXPECT_EQ(count, UInt32(c.tracks));
    for (int track = 0; track < c.tracks; ++track) {
        SCOPED_TRACE(track);
        const Decoded ours = DecodeTrack(path, UInt32(track));
        const std::vector<float> theirs = mxftest::FfmpegTrack(path, track);
        EXPECT_EQ(ours.channels, c.channels);
        // Without this, two empty decodes would pass as the same samples.
        ASSERT_GT(theirs.size(), 0u);
        // Frames count once for all channels, while ffmpeg's floats are interleaved: 48000 stereo
        // frames are 96000 floats.
        EXPECT_EQ(ours.frames * int64_t(c.channels), int64_t(theirs.size()));
        EXPECT_TRUE(audiofiles::SameSamples(theirs, ours.samples));
    }
}

// 40 reads of 1000 frames at random places (the first and last frame among them), each after
// a seek, against the linear decode.
TEST_P(MxfDecode, ReadsAfterSeeksAreTheLinearDecode) {
    const Case& c = GetParam();
    const std::string path = mxftest::MakeFixture(c);
    // In the file of four tracks this is track 3, so the seeks also run on a track that is not the
    // default.
    const UInt32 track = UInt32(c.tracks - 1);
    const Decoded linear = DecodeTrack(path, track);
    // A failed decode, whose length is -1, stops here too, before it could give the random pick
    // below an upward limit of -2.
    ASSERT_GT(linear.frames, 2000);
    audiofiles::OpenFile f;
    ASSERT_EQ(audiofiles::OpenPath(path, &f.file), noErr);
    ASSERT_EQ(AudioFileSetProperty(f.file, kAudioFilePropertyDD_CurrentTrack, sizeof track, &track),
              noErr);
    ASSERT_EQ(audiofiles::WrapFloat(f.file, &f.ext), noErr);
    std::mt19937 rng(34);
    std::uniform_int_distribution<int64_t> pick(0, linear.frames - 1);
    // All reads go through one ExtAudioFile, from the last frame back to the first and then to 38
    // random places, so the seeks run both ways.
    std::vector<int64_t> starts = {linear.frames - 1, 0};
    while (starts.size() < 40) starts.push_back(pick(rng));
    for (int64_t start : starts) {
        SCOPED_TRACE(start);
        const std::vector<float> got = compressedfiles::ReadAt(f.ext, c.channels, start, 1000);
        // A read near the end is cut to what is left: from the last frame of 8 channels, 1 frame
        // or 8 floats are wanted, not 8000.
        const int64_t n = std::min<int64_t>(1000, linear.frames - start) * c.channels;
        const std::vector<float> want(linear.samples.begin() + start * c.channels,
                                      linear.samples.begin() + start * c.channels + n);
        ASSERT_TRUE(audiofiles::SameSamples(want, got));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MxfDecode, ::testing::ValuesIn(mxftest::Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // gtest takes only letters, digits and underscores in these names,
                             // and a fixture's name has a dot in it.
                             return compressedfiles::ParamName(info.param.name);
                         });

}  // namespace

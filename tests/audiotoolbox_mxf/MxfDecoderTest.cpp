// MXF as the host reads it: through the exported Decoder (its tracks, the one chosen, the
// timecode) and through divarado, which plays the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "MxfFixtures.h"
#include "TestSupport.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

TEST(MxfDecoder, TheHostListsTheTracksChoosesOneAndReadsIt) {
    const std::string path = mxftest::MakeFixture("mxf_s24_4tracks_2997.mxf");
    Decoder decoder;
    ASSERT_EQ(OpenByPath(decoder, path), kResultSuccess);
    EXPECT_EQ(decoder.GetCodecID(), 0x6C70636Du);  // 'lpcm'
    // 96096 frames are 60 units of 48000 * 1001 / 30000 = 1601.6 samples on average, a little more
    // than the 96000 of the 2 s of tone asked for.
    EXPECT_EQ(decoder.GetDuration(), 96096);
    EXPECT_EQ(decoder.GetStartFrame(), 0);
    ASSERT_EQ(decoder.GetAudioTrackCount(), 4u);
    const moxcore::Vector<AudioTrackInfo> tracks = decoder.GetAudioTracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(tracks[i].sampleRate, 48000);
        EXPECT_EQ(tracks[i].channels, 1u);
        EXPECT_EQ(tracks[i].durationFrames, 96096);
        EXPECT_EQ(tracks[i].isDefault, i == 0);
    }
    // Tracks count from 0 here as in ffmpeg's 0:a:2, so both mean the third one. Its tone of 660
    // Hz is in no other track of the file, so a read of the wrong track cannot match.
    ASSERT_EQ(decoder.SelectAudioTrack(2), kResultSuccess);
    int result = -1;
    const std::vector<float> ours = ReadFrames(decoder, 1, 0, 96096, 4096, &result);
    EXPECT_EQ(result, kResultSuccess);
    EXPECT_TRUE(SamplesMatch(ours, mxftest::FfmpegTrack(path, 2)));
    Timecode tc;
    // The fixture is written with the timecode 01:02:03;04, where the semicolon before the frames
    // asks for drop-frame counting.
    ASSERT_TRUE(decoder.GetStartTimecode(tc));
    EXPECT_EQ(tc.hours, 1u);
    EXPECT_EQ(tc.minutes, 2u);
    EXPECT_EQ(tc.seconds, 3u);
    EXPECT_EQ(tc.frames, 4u);
    EXPECT_TRUE(tc.dropFrame);
    EXPECT_EQ(tc.rateNumerator, 30000u);
    EXPECT_EQ(tc.rateDenominator, 1001u);
}

TEST(MxfDecoder, DivaradoDescribesAndDecodesIt) {
    const std::string path = mxftest::MakeFixture("mxf_d10_8ch_s24.mxf");
    int status = -1;
    const std::string tool = ddtest::Quote(DIVARADO_PATH), file = ddtest::Quote(path);
    const std::string info = ddtest::RunOutput(tool + " info --json " + file, &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("\"codec_id\":\"lpcm\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"channels\":8"), std::string::npos) << info;
    // 0.48 s at 48000 Hz: 12 pictures at 25 Hz, with 1920 frames of sound to each.
    EXPECT_NE(info.find("\"duration_frames\":23040"), std::string::npos) << info;
    const std::string raw = ddtest::RunOutput(tool + " decode -q --raw -o - " + file, &status);
    EXPECT_EQ(status, 0);
    // The tool's output is taken as bare interleaved floats, the form of ffmpeg's f32le on a
    // little-endian machine. They are copied out of the string, whose bytes cannot be read as
    // floats in place; a last partial float would be dropped.
    std::vector<float> ours(raw.size() / sizeof(float));
    std::memcpy(ours.data(), raw.data(), ours.size() * sizeof(float));
    EXPECT_TRUE(SamplesMatch(ours, mxftest::FfmpegTrack(path, 0)));
    // A camera's third mono track, chosen by the host.
    const std::string tracks = ddtest::Quote(mxftest::MakeFixture("mxf_s24_4tracks_2997.mxf"));
    const std::string third =
        ddtest::RunOutput(tool + " decode -q --track 2 --raw -o - " + tracks, &status);
    EXPECT_EQ(status, 0);
    // The vector still holds the 8-channel decode, so it is sized anew for this one before the
    // copy.
    ours.assign(third.size() / sizeof(float), 0);
    std::memcpy(ours.data(), third.data(), ours.size() * sizeof(float));
    EXPECT_TRUE(SamplesMatch(
        ours, mxftest::FfmpegTrack(mxftest::MakeFixture("mxf_s24_4tracks_2997.mxf"), 2)));
}

}  // namespace

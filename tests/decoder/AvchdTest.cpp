// An AVCHD recording whose clips span several files opens, from any of its clips, as one
// stream through the Decoder, and decodes as ffmpeg decodes the clips one after another.
#include <gtest/gtest.h>

#include "AvchdTestSupport.h"
#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

TEST(DecoderAvchd, AnyClipOpensTheWholeRecording) {
    const std::vector<std::string> clips = avchdtest::RecordingA();  // 3 s in three clips
    ASSERT_EQ(clips.size(), 3u);
    const avchdtest::Tree tree = avchdtest::MakeTree("decoder-avchd");
    for (int i = 0; i < 3; ++i) {
        const std::string name = "0000" + std::to_string(i + 1);
        avchdtest::CopyFile(clips[i], tree.stream + "/" + name + ".MTS");
        avchdtest::Touch(tree.clipinf + "/" + name + ".CPI", 64);
    }
    avchdtest::WriteBytes(tree.playlist + "/00001.MPL",
                          avchdtest::MakePlaylist({{"00001", 1}, {"00002", 6}, {"00003", 6}}));
    const std::vector<float> reference =
        FfmpegDecode("concat:" + clips[0] + "|" + clips[1] + "|" + clips[2]);
    ASSERT_GT(reference.size(), 48000u * 3 - 2000);

    for (const char* clip : {"00001", "00002", "00003"}) {
        SCOPED_TRACE(clip);
        Decoder decoder;
        imFileInfoRec8 info{};
        ASSERT_EQ(OpenByPath(decoder, tree.stream + "/" + clip + ".MTS", &info), kResultSuccess);
        EXPECT_EQ(FourCC(decoder.GetCodecID()), "ac-3");
        EXPECT_EQ(+info.sampleRate, 48000.0f);
        EXPECT_EQ(+info.numChannels, 1u);
        EXPECT_EQ(+info.accessFlags & 1, 1);  // through a demuxer: no seeking
        // Measured by timestamps: within a frame of what decodes.
        EXPECT_LE(+info.audDuration, std::int64_t(reference.size()));
        EXPECT_GE(+info.audDuration, std::int64_t(reference.size()) - 1);

        int result = -1;
        const std::vector<float> samples =
            ReadFrames(decoder, 1, 0, std::int64_t(reference.size()), 4096, &result);
        ASSERT_EQ(result, kResultSuccess);
        EXPECT_TRUE(SamplesMatch(samples, reference, 1e-5));
    }
}

}  // namespace

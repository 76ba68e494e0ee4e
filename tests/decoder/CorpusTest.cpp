// MPEG layer I and II compliance streams from the corpus (no encoder here makes layer I):
// described as ffprobe describes them and decoded as ffmpeg's float decoders decode them.
#include <filesystem>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

TEST(DecoderCorpus, MpegLayerOneAndTwoStreams) {
    DD_REQUIRE_CORPUS();
    int files = 0;
    for (const char* layer : {"layer1", "layer2"}) {
        const std::filesystem::path dir =
            std::filesystem::path(ddtest::CorpusDir()) / "mpeg-audio-compliance" / layer;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string path = entry.path().string();
            const bool one = entry.path().extension() == ".mp1";
            if (!one && entry.path().extension() != ".mp2") continue;
            SCOPED_TRACE(path);
            ++files;
            Decoder decoder;
            imFileInfoRec8 info{};
            ASSERT_EQ(OpenByPath(decoder, path, &info), kResultSuccess);
            EXPECT_EQ(FourCC(decoder.GetCodecID()), one ? ".mp1" : ".mp2");
            EXPECT_EQ(ddtest::FfprobeStream(path, "codec_name"), one ? "mp1" : "mp2");
            EXPECT_EQ(std::to_string(int(+info.sampleRate)),
                      ddtest::FfprobeStream(path, "sample_rate"));
            EXPECT_EQ(std::to_string(+info.numChannels), ddtest::FfprobeStream(path, "channels"));

            const std::size_t channels = info.numChannels;
            int result = -1;
            const std::vector<float> samples =
                ReadFrames(decoder, channels, 0, info.audDuration, 4096, &result);
            ASSERT_EQ(result, kResultSuccess);
            const std::vector<float> reference =
                FfmpegDecode(path, one ? "-c:a mp1float" : "-c:a mp2float");
            // ffmpeg skips the first frames of a few of these streams; from where it starts,
            // once its filter bank has filled (one layer II frame), the samples agree.
            ASSERT_GE(samples.size(), reference.size());
            const std::size_t late = samples.size() - reference.size();
            const std::size_t settle = late ? 1152 * channels : 0;
            ASSERT_GT(reference.size(), settle);
            EXPECT_TRUE(SamplesMatch(
                std::vector<float>(samples.begin() + late + settle, samples.end()),
                std::vector<float>(reference.begin() + settle, reference.end()), 1e-6, channels));
            EXPECT_LE(late, 4 * 1152 * channels);
        }
    }
    EXPECT_GE(files, 10);
}

}  // namespace

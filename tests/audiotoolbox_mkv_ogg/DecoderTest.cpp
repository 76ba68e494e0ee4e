// The files the Decoder refused before it read Matroska, WebM and Ogg open through the
// exported interface now: their codec, ffmpeg's length and ffmpeg's samples.
#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

struct Opened {
    const char* name;
    const char* codec;  // ffmpeg's options
    const char* id;     // the codec's four characters
    const char* ffmpegArgs;
    // The source's length where ffmpeg's is not the stream's: a Vorbis stream of one page
    // ends 128 frames early in ffmpeg's decode (its parser counts a first packet that
    // decodes to nothing), which is otherwise ours.
    std::int64_t frames = -1;
    bool exactSeek = true;  // AAC's noise substitution and Opus only converge
};

const Opened kOpened[] = {
    {"dec_vorbis.ogg", "-c:a libvorbis", "vorb", "", 24000},
    {"dec_aac.mka", "-c:a aac", "aac ", "", -1, false},
    {"dec_opus.webm", "-c:a libopus", "opus", "", -1, false},
    {"dec_flac.oga", "-c:a flac -f ogg", "flac", ""},
    {"dec_mp2.mkv", "-c:a mp2", ".mp2", "-c:a mp2float"},
};

class DecoderOpens : public ::testing::TestWithParam<Opened> {};

TEST_P(DecoderOpens, WithFfmpegsLengthAndSamples) {
    const Opened& c = GetParam();
    // Half a second of a tone at 48 kHz, as the refusal tests made it.
    const std::string path = ddtest::Fixture(
        c.name, std::string("ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5:r=48000 ") + c.codec +
                    " {out}");
    ASSERT_FALSE(path.empty());
    Decoder decoder;
    imFileInfoRec8 info{};
    ASSERT_EQ(OpenByPath(decoder, path, &info), 0);
    EXPECT_EQ(FourCC(decoder.GetCodecID()), c.id);
    EXPECT_EQ(+info.numChannels, 1u);
    const std::vector<float> reference = FfmpegDecode(path, c.ffmpegArgs);
    const std::int64_t frames = c.frames >= 0 ? c.frames : std::int64_t(reference.size());
    EXPECT_EQ(decoder.GetDuration(), frames);
    int result = -1;
    const std::vector<float> samples =
        ReadFrames(decoder, 1, 0, std::int64_t(reference.size()), 4096, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(SamplesMatch(samples, reference));
    // A read in the middle, after the end was read.
    const std::vector<float> middle = ReadFrames(decoder, 1, 10000, 2000, 512, &result);
    EXPECT_TRUE(SamplesMatch(middle, Slice(reference, 1, 10000, 2000), c.exactSeek ? 0.0 : 0.02));
}

INSTANTIATE_TEST_SUITE_P(Files, DecoderOpens, ::testing::ValuesIn(kOpened),
                         [](const ::testing::TestParamInfo<Opened>& p) {
                             std::string s = p.param.name;
                             for (char& ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

}  // namespace

// Every codec in Matroska, WebM and Ogg: the length is ffmpeg's (the source's, for the codecs
// whose containers trim priming and padding), the samples are ffmpeg's decode bit for bit,
// and 40 random seeks read what a linear decode reads there (Opus, whose state converges
// after its pre-roll, and AC-3's dither: close, and closer there than a frame either side).
#include <cmath>
#include <random>

#include "MkvOggSupport.h"

using namespace audiofiles;
using namespace mkvoggfiles;

namespace {

class MoDecode : public ::testing::TestWithParam<MoCase> {};

TEST_P(MoDecode, OpensAsItsFormatWithFfmpegsLength) {
    const MoCase& c = GetParam();
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    EXPECT_EQ(FileType(f.file), c.fileType);
    const AudioStreamBasicDescription d = DataFormat(f.file);
    EXPECT_EQ(d.mFormatID, c.format);
    EXPECT_EQ(d.mChannelsPerFrame, uint32_t(c.channels));
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    const int64_t frames = FileFrames(f.ext);
    const std::vector<float> reference = compressedfiles::FfmpegFloat(path, c.ffmpegArgs);
    EXPECT_EQ(frames, int64_t(reference.size()) / c.channels);
    if (c.gapless) {
        EXPECT_EQ(frames, c.frames);
    }
}

TEST_P(MoDecode, DecodesAsFfmpegDoes) {
    const MoCase& c = GetParam();
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    uint32_t ch = 0;
    const std::vector<float> ours = compressedfiles::DecodeFile(path, &ch);
    ASSERT_EQ(ch, uint32_t(c.channels));
    EXPECT_TRUE(SameSamples(compressedfiles::FfmpegFloat(path, c.ffmpegArgs), ours));
}

TEST_P(MoDecode, RandomSeeksMatchALinearDecode) {
    const MoCase& c = GetParam();
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> linear = compressedfiles::DecodeFile(path, &ch, &frames);
    ASSERT_EQ(int64_t(linear.size()), frames * ch);
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    std::mt19937 rng(33);
    std::uniform_int_distribution<int64_t> anywhere(0, frames - 1);
    const bool exact = c.seek == SeekCheck::kExact;
    std::vector<int64_t> starts = {frames - 1, 0, frames / 2, 1};
    while (starts.size() < 40) starts.push_back(anywhere(rng));
    const double worst = compressedfiles::CheckSeeks(f.ext, linear, ch, starts,
                                                     {exact, exact ? 1u : 2048u, 4000, 14.0, 34});
    if (!exact) RecordProperty("worst_snr_db", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Files, MoDecode, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MoCase>& p) {
                             return compressedfiles::ParamName(p.param.name);
                         });

}  // namespace

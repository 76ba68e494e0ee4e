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

// SNR of `got` against the linear decode at `start + lag`.
double SnrAt(const std::vector<float>& linear, const std::vector<float>& got, uint32_t ch,
             int64_t start, int64_t lag) {
    const int64_t at = (start + lag) * ch;
    if (at < 0 || at + int64_t(got.size()) > int64_t(linear.size())) return -INFINITY;
    return compressedfiles::SnrDb(linear.data() + at, got.data(), got.size());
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
    std::uniform_int_distribution<UInt32> length(exact ? 1 : 2048, 4000);
    std::vector<int64_t> starts = {frames - 1, 0, frames / 2, 1};
    while (starts.size() < 40) starts.push_back(anywhere(rng));
    double worst = INFINITY;
    for (int64_t start : starts) {
        const UInt32 want = length(rng);
        const std::vector<float> got = compressedfiles::ReadAt(f.ext, ch, start, want);
        ASSERT_EQ(int64_t(got.size()), std::min<int64_t>(want, frames - start) * ch)
            << "at " << start;
        if (exact) {
            const std::vector<float> slice(linear.begin() + start * ch,
                                           linear.begin() + start * ch + int64_t(got.size()));
            ASSERT_TRUE(SameSamples(slice, got)) << "seek to " << start << ", " << want;
            continue;
        }
        if (got.size() < 2048 * ch) continue;
        const double snr = SnrAt(linear, got, ch, start, 0);
        worst = std::min(worst, snr);
        EXPECT_GE(snr, 14.0) << "seek to " << start;
        for (int64_t lag : {-1, 1}) EXPECT_LT(SnrAt(linear, got, ch, start, lag), snr) << start;
    }
    if (!exact) RecordProperty("worst_snr_db", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Files, MoDecode, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MoCase>& p) {
                             return compressedfiles::ParamName(p.param.name);
                         });

}  // namespace

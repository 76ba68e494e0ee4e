// Gapless lengths: the files that record their priming and remainder (LAME header, edit list,
// CAF packet table) decode to exactly the frames of the WAV they were made from, lined up
// with it: lossless ones sample for sample, lossy ones closest at no offset.
#include <cmath>

#include "Fixtures.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

class Gapless : public ::testing::TestWithParam<Case> {};

std::vector<Case> GaplessCases() {
    std::vector<Case> out;
    for (const Case& c : Cases())
        if (c.gapless) out.push_back(c);
    return out;
}

TEST_P(Gapless, LinesUpWithTheSource) {
    const Case& c = GetParam();
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> ours = DecodeFile(path, &ch, &frames);
    uint32_t sourceChannels = 0;
    const std::vector<float> source =
        WavFloat(SourceWav(c.rate, c.channels, c.frames, c.tonal), &sourceChannels);
    ASSERT_EQ(ch, sourceChannels);
    EXPECT_EQ(frames, c.frames);
    ASSERT_EQ(ours.size(), source.size());
    const bool lossless = c.format == kAudioFormatFLAC || c.format == kAudioFormatAppleLossless;
    if (lossless) {
        EXPECT_TRUE(SameSamples(source, ours));
        return;
    }
    // Lossy: the decode is closest to the source with no offset, and close. Measured on the
    // first channel, a sweep (a 5.1 stream's fourth channel is low-passed LFE).
    const int64_t from = 4096, n = frames - 8192;
    auto snr = [&](int lag) {
        std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            a[size_t(i)] = source[size_t((from + i) * ch)];
            b[size_t(i)] = ours[size_t((from + lag + i) * ch)];
        }
        return SnrDb(a.data(), b.data(), a.size());
    };
    const double aligned = snr(0);
    EXPECT_GT(aligned, 8.0);
    for (int lag : {-2, -1, 1, 2}) EXPECT_GT(aligned, snr(lag) + 3.0) << "offset " << lag;
}

INSTANTIATE_TEST_SUITE_P(Formats, Gapless, ::testing::ValuesIn(GaplessCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

}  // namespace

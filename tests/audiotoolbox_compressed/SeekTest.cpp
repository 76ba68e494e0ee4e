// ExtAudioFileSeek lands on the exact frame of every format, without decoding from the start:
// seek-then-read returns the samples of a linear decode, bit for bit for the deterministic
// decoders. AAC with PNS, AC-3/E-AC-3 dither and AMR's predictors carry state through the
// whole stream, so there the samples after a seek only come close; they are checked to be
// close at the right frame and further from it one frame off.
#include <cmath>
#include <random>

#include "Fixtures.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

// The lowest SNR a close seek may have, a few dB under the worst measured over these
// fixtures (AAC PNS 17.7 dB: its bands are noise either way; AC-3 28.5, E-AC-3 23.7: dither;
// AMR 20.2: predictors settle within the pre-roll).
double CloseEnough(AudioFormatID format) {
    switch (format) {
        case kAudioFormatAMR:
        case kAudioFormatAMR_WB:
            return 15.0;
        case kAudioFormatAC3:
        case kAudioFormatEnhancedAC3:
            return 18.0;
        default:
            return 12.0;
    }
}

class Seek : public ::testing::TestWithParam<Case> {};

TEST_P(Seek, RandomSeeksMatchALinearDecode) {
    const Case& c = GetParam();
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> linear = DecodeFile(path, &ch, &frames);
    ASSERT_EQ(int64_t(linear.size()), frames * ch);
    ASSERT_GT(frames, 20000);

    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> anywhere(0, frames - 1);
    const bool exact = c.seek == SeekCheck::kExact;
    std::vector<int64_t> starts = {0, 1, 1023, 1024, 1152, frames - 1, frames - 4096};
    for (int i = 0; i < 200; ++i) starts.push_back(anywhere(rng));
    // Exact decoders are read for any length; close ones long enough to measure.
    const double worst = CheckSeeks(f.ext, linear, ch, starts,
                                    {exact, exact ? 1u : 2048u, 5000, CloseEnough(c.format), 8});
    if (!exact) RecordProperty("worst_snr_db", std::to_string(worst));
}

TEST_P(Seek, AtAndPastTheEndGiveNothing) {
    const Case& c = GetParam();
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    const int64_t frames = FileFrames(f.ext);
    const uint32_t ch = uint32_t(c.channels);
    EXPECT_EQ(ReadAt(f.ext, ch, frames - 100, 4096).size(), 100u * ch);
    for (int64_t target : {frames, frames + 1, frames * 3}) {
        EXPECT_TRUE(ReadAt(f.ext, ch, target, 4096).empty()) << target;
    }
    // And back to the start, which reads as the first read of the file did.
    const std::vector<float> again = ReadAt(f.ext, ch, 0, 4096);
    OpenFile g;
    ASSERT_EQ(OpenPath(path, &g.file), noErr);
    ASSERT_EQ(WrapFloat(g.file, &g.ext), noErr);
    std::vector<float> first(4096 * ch);
    AudioBufferList list{1, {{ch, UInt32(first.size() * sizeof(float)), first.data()}}};
    UInt32 n = 4096;
    ASSERT_EQ(ExtAudioFileRead(g.ext, &n, &list), noErr);
    first.resize(size_t(n) * ch);
    EXPECT_TRUE(SameSamples(first, again));
}

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    std::string s = info.param.name;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Formats, Seek, ::testing::ValuesIn(Cases()), Name);

}  // namespace

// The channel order the host sees: stereo and 5.1 in the host's canonical order whatever the
// file's order, every other layout in the file's order, and each decoded channel in the
// buffer of its own label.
#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

constexpr int kFrames = 3000;

// Channel c of frame f: a value that tells both apart.
std::int16_t Sample(std::size_t c, int f) {
    return static_cast<std::int16_t>((int(c) + 1) * 1000 + f % 500 - (c % 2 ? 9000 : 0));
}

std::string MakeCaf(const std::string& name, const std::vector<std::uint32_t>& labels) {
    std::vector<std::int16_t> samples;
    for (int f = 0; f < kFrames; ++f)
        for (std::size_t c = 0; c < labels.size(); ++c) samples.push_back(Sample(c, f));
    const std::string path = ddtest::TempDir("dec-layout") + "/" + name;
    WriteCaf16(path, 48000, labels, samples);
    return path;
}

struct LayoutCase {
    const char* name;
    std::vector<std::uint32_t> fileLabels;  // CoreAudio labels, file order
    std::vector<std::uint32_t> hostLabels;  // what the host is told
    // For each host channel, the file channel it carries.
    std::vector<std::size_t> fileChannelOf;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelOrder : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ChannelOrder, EachChannelLandsInTheBufferOfItsLabel) {
    const LayoutCase& c = GetParam();
    const std::string path = MakeCaf(std::string(c.name) + ".caf", c.fileLabels);
    Decoder decoder;
    imFileInfoRec8 info{};
    ASSERT_EQ(OpenByPath(decoder, path, &info), kResultSuccess);
    ASSERT_EQ(+info.numChannels, c.hostLabels.size());

    imGetAudioChannelLayoutRec layout{};
    ASSERT_EQ(decoder.OnGetAudioChannelLayout(&layout), kResultSuccess);
    EXPECT_EQ(std::vector<std::uint32_t>(layout.channelLabels,
                                         layout.channelLabels + c.hostLabels.size()),
              c.hostLabels);

    int result = -1;
    const std::size_t n = c.hostLabels.size();
    const std::vector<float> samples = ReadFrames(decoder, n, 0, kFrames, 1024, &result);
    ASSERT_EQ(result, kResultSuccess);
    ASSERT_EQ(samples.size(), kFrames * n);
    for (int f = 0; f < kFrames; ++f)
        for (std::size_t h = 0; h < n; ++h)
            ASSERT_EQ(samples[f * n + h], Sample(c.fileChannelOf[h], f) / 32768.0f)
                << "frame " << f << " host channel " << h;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelOrder,
    ::testing::Values(
        // {Right, Left}: the host's stereo, the file's right channel in the host's right buffer.
        LayoutCase{"RightLeft", {2, 1}, {100, 101}, {1, 0}},
        // C L R Ls Rs LFE: the host's 5.1, L R C LFE Ls Rs.
        LayoutCase{
            "Shuffled51", {3, 1, 2, 5, 6, 4}, {100, 101, 102, 103, 104, 105}, {1, 2, 0, 5, 3, 4}},
        // Six channels that are not 5.1 keep the file's order.
        LayoutCase{
            "SixOther", {1, 2, 3, 4, 10, 11}, {100, 101, 102, 103, 109, 110}, {0, 1, 2, 3, 4, 5}},
        // Three channels in an unusual order stay as they are.
        LayoutCase{"ThreeReversed", {3, 2, 1}, {102, 101, 100}, {0, 1, 2}}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

}  // namespace

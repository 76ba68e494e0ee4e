// The Encoder's layout for each channel count, fed in its order with one tone a channel (the
// LFE's low enough for its narrow band): ffmpeg and faad give each tone in the channel of its
// host label, the LFE in the LFE alone; a count without a layout is refused.
#include <gtest/gtest.h>

#include <map>

#include "DivaradoDudurIzudod/Encoder.h"
#include "EncoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace encodedaudio;
using DivaradoDudurIzudod::Encoder;

constexpr int kRate = 48000;
constexpr int kFrames = 24000;

double Hz(std::uint32_t label, int c) {
    return label == 103 ? 70.0 : 400.0 + 300.0 * c;
}

// The host labels of the decoders' channels, in their order, for each channel count: ffmpeg
// labels them; faad gives the elements in their order, 5.1 as ffmpeg.
const std::map<int, std::vector<std::uint32_t>> kFfmpeg = {
    {1, {0}},
    {2, {100, 101}},
    {3, {100, 101, 102}},
    {4, {100, 101, 102, 106}},
    {5, {100, 101, 102, 104, 105}},
    {6, {100, 101, 102, 103, 104, 105}},
    {8, {100, 101, 102, 103, 129, 130, 104, 105}},
};
const std::map<int, std::vector<std::uint32_t>> kFaad = {
    {1, {0, 0}},  // mono as two channels
    {2, {100, 101}},
    {3, {102, 100, 101}},
    {4, {102, 100, 101, 106}},
    {5, {102, 100, 101, 104, 105}},
    {6, {100, 101, 102, 103, 104, 105}},
    {8, {102, 100, 101, 104, 105, 129, 130, 103}},
};

std::vector<int> Sources(const std::vector<float>& decoded, int ch,
                         const std::vector<std::uint32_t>& labels) {
    std::vector<double> hz;
    for (std::size_t k = 0; k < labels.size(); ++k) hz.push_back(Hz(labels[k], int(k)));
    std::vector<int> out;
    for (int c = 0; c < ch; ++c)
        out.push_back(
            ddtest::DominantFrequency(decoded, ch, c, hz, kRate, kFrames / 3, kFrames / 3 + 8192));
    return out;
}

std::vector<int> Indices(const std::vector<std::uint32_t>& labels,
                         const std::vector<std::uint32_t>& order) {
    std::vector<int> out;
    for (std::uint32_t l : order) {
        int at = -1;
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == l) at = int(i);
        out.push_back(at);
    }
    return out;
}

TEST(EncoderLayouts, EveryCountsLayoutDecodesWithEachToneInItsSpeaker) {
    TempDirScope tmp("enc-layouts");
    for (int ch = 1; ch <= 8; ++ch) {
        SCOPED_TRACE(testing::Message() << ch << " channels");
        const moxmediatypes::ChannelLayout layout =
            Encoder::GetSupportedChannelLayout(Encoder::kFormat_AAC, ch);
        EncodeParams p;
        p.channels = ch;
        p.sampleRate = kRate;
        p.kbps = 64 * ch;
        p.bytesPerSample = 4;
        const std::string path = tmp.Dir() + "/" + std::to_string(ch) + ".aac";
        if (!kFfmpeg.count(ch)) {
            EXPECT_TRUE(layout.empty());
            EXPECT_FALSE(EncodeFile(path, p, ToBytes(std::vector<float>(ch * 1024), 4)));
            continue;
        }
        std::vector<std::uint32_t> labels;
        for (const auto& d : layout) labels.push_back(d.label);
        ASSERT_EQ(labels.size(), std::size_t(ch));
        std::vector<float> input(std::size_t(kFrames) * ch);
        for (int i = 0; i < kFrames; ++i)
            for (int c = 0; c < ch; ++c)
                input[std::size_t(i) * ch + c] =
                    0.3f * float(std::sin(2 * M_PI * Hz(labels[c], c) * i / kRate));
        ASSERT_TRUE(EncodeFile(path, p, ToBytes(input, 4)));
        EXPECT_EQ(Sources(ddtest::FfmpegDecodeF32(path), ch, labels),
                  Indices(labels, kFfmpeg.at(ch)))
            << "ffmpeg";
        const std::vector<float> faad = ddtest::FaadDecodeF32(path);
        const int faadChannels = int(kFaad.at(ch).size());
        EXPECT_EQ(Sources(faad, faadChannels, labels), Indices(labels, kFaad.at(ch))) << "faad";
    }
}

}  // namespace

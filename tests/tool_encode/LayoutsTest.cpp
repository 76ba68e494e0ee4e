// `divarado encode` of files in the layouts the Encoder offers, made by ffmpeg with a tone a
// channel (the LFE's low): ffmpeg's decode has each tone in the channel of the speaker the
// input's label names, and faad's has it in the stream's element order; the tool notes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "ToolEncodeSupport.h"

namespace {

using namespace toolencode;

struct Layout {
    const char* name;  // ffmpeg's
    int channels;
    const char* file;  // 7.1's rear pair has no WAVE mask bit of its own: CAF
    // The input channel in each of the decoders' channels.
    std::vector<int> ffmpeg, faad;
};

TEST(ToolEncodeLayouts, EveryToneInItsSpeaker) {
    const std::string dir = ddtest::TempDir("tool-layouts");
    const int rate = 48000;
    const Layout layouts[] = {
        {"mono", 1, "wav", {0}, {0, 0}},  // faad makes two channels of one
        {"stereo", 2, "wav", {0, 1}, {0, 1}},
        {"3.0", 3, "wav", {0, 1, 2}, {2, 0, 1}},
        {"4.0", 4, "wav", {0, 1, 2, 3}, {2, 0, 1, 3}},
        {"5.0", 5, "wav", {0, 1, 2, 3, 4}, {2, 0, 1, 3, 4}},
        {"5.1", 6, "wav", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        // ffmpeg writes its 7.1 (FL FR FC LFE BL BR SL SR) into CAF as L R C LFE Ls Rs Rls Rrs,
        // whose Ls Rs are the side pair: its BL BR come back in its SL SR, and the other way.
        {"7.1", 8, "caf", {0, 1, 2, 3, 6, 7, 4, 5}, {2, 0, 1, 4, 5, 6, 7, 3}},
        // WAVE's masks: 5.1 with side surrounds (its lone pair is the surround pair), and 7.1
        // (FL FR FC LFE BL BR SL SR: its SL SR are the sides, its BL BR the back).
        {"5.1(side)", 6, "wav", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {"7.1", 8, "wav", {0, 1, 2, 3, 4, 5, 6, 7}, {2, 0, 1, 6, 7, 4, 5, 3}},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const std::string input =
            ToneWav(std::string("tones-48000-") + l.name + "-" + l.file + "." + l.file, rate,
                    l.name, l.channels, 1.0, 0.1);
        ASSERT_FALSE(input.empty());
        const std::string out = dir + "/out.aac";
        const ToolRun run =
            Divarado({"encode", input, "-o", out, "--bitrate", std::to_string(64 * l.channels)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<double> hz;
        for (int c = 0; c < l.channels; ++c) hz.push_back(ToneHz(c, l.channels));
        const std::size_t from = rate / 2, to = rate / 2 + 8192;
        const std::vector<float> ffmpeg = ddtest::FfmpegDecodeF32(out);
        for (int c = 0; c < l.channels; ++c)
            EXPECT_EQ(ddtest::DominantFrequency(ffmpeg, l.channels, c, hz, rate, from, to),
                      l.ffmpeg[c])
                << "ffmpeg's channel " << c;
        const std::vector<float> faad = ddtest::FaadDecodeF32(out);
        const int faadChannels = int(l.faad.size());
        for (int c = 0; c < faadChannels; ++c)
            EXPECT_EQ(ddtest::DominantFrequency(faad, faadChannels, c, hz, rate, from, to),
                      l.faad[c])
                << "faad's channel " << c;
    }
}

}  // namespace

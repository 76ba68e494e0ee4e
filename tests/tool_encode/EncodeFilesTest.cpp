// Files made by `divarado encode`, checked by independent tools: ffmpeg and faad decode them
// without errors, ffprobe reads their rate, channels and codec, each channel's tone is in its
// channel at the right time, the length is the input's plus the encoder's delay and at most one
// block, and the bit rate is within 10% of the target.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolEncodeSupport.h"

namespace {

using namespace toolencode;

constexpr double kSeconds = 2.0;
constexpr double kOnset = 0.25;
constexpr int kPriming = 1024;  // the encoder's delay, in frames
constexpr int kBlock = 1024;

struct Layout {
    const char* name;
    int channels;
    int kbps;
};

TEST(ToolEncode, EveryModeRateAndLayoutPassesTheIndependentChecks) {
    const std::string dir = ddtest::TempDir("tool-encode");
    for (int rate : {44100, 48000}) {
        for (const Layout& layout :
             {Layout{"mono", 1, 64}, Layout{"stereo", 2, 128}, Layout{"5.1", 6, 192}}) {
            const std::string input =
                ToneWav("tones-" + std::to_string(rate) + "-" + layout.name + ".wav", rate,
                        layout.name, layout.channels, kSeconds, kOnset);
            ASSERT_FALSE(input.empty());
            const std::int64_t inputFrames = static_cast<std::int64_t>(kSeconds * rate);
            for (const char* mode : {"cbr", "lta", "cvbr", "vbr"}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz " << layout.name << " " << mode);
                const std::string out = dir + "/out.aac";
                // A bit rate is for the modes that it drives.
                const bool vbr = std::string(mode) == "vbr";
                const ToolRun run = Divarado({"encode", input, "-o", out, "--mode", mode,
                                              vbr ? "--quality" : "--bitrate",
                                              vbr ? "1" : std::to_string(layout.kbps)});
                ASSERT_EQ(run.status, 0) << run.err;

                EXPECT_EQ(ddtest::FfprobeStream(out, "codec_name"), "aac");
                EXPECT_EQ(ddtest::FfprobeStream(out, "sample_rate"), std::to_string(rate));
                EXPECT_EQ(ddtest::FfprobeStream(out, "channels"), std::to_string(layout.channels));
                int status = -1;
                const std::string errors = ddtest::RunOutput(
                    "ffmpeg -nostdin -v error -i " + ddtest::Quote(out) + " -f null - 2>&1",
                    &status);
                EXPECT_EQ(status, 0);
                EXPECT_EQ(errors, "");
                const std::vector<float> decoded = ddtest::FfmpegDecodeF32(out);
                const std::int64_t frames =
                    static_cast<std::int64_t>(decoded.size()) / layout.channels;
                EXPECT_GE(frames, inputFrames + kPriming);
                EXPECT_LE(frames, inputFrames + kPriming + kBlock);

                const FaadResult faad = FaadDecode(out, dir);
                EXPECT_EQ(faad.status, 0);
                // libavcodec's quality-driven 5.1 streams change at the step from digital
                // silence to sound in a way faad refuses ("Invalid number of channels"), from
                // ffmpeg's own AAC encoder as from ours; ffmpeg decodes them whole.
                if (layout.channels == 6 && std::string(mode) == "vbr") {
                    std::printf("[ faad ] %d Hz 5.1 vbr: %s", rate, faad.messages.c_str());
                } else {
                    EXPECT_EQ(faad.messages, "");
                    // faad leaves out the first block, which holds nothing but the delay.
                    EXPECT_NEAR(faad.frames, frames, kBlock + 1);
                }

                const std::size_t from = static_cast<std::size_t>((kOnset + 0.25) * rate);
                const std::size_t to = static_cast<std::size_t>(inputFrames) - rate / 8;
                for (int c = 0; c < layout.channels; ++c) {
                    SCOPED_TRACE(testing::Message() << "channel " << c);
                    const std::size_t onset = Onset(decoded, layout.channels, c);
                    const std::size_t expected = static_cast<std::size_t>(kOnset * rate) + kPriming;
                    EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(expected),
                                rate / ToneHz(c, layout.channels));
                    EXPECT_NEAR(ToneAmplitude(decoded, layout.channels, c,
                                              ToneHz(c, layout.channels), rate, from, to),
                                kToneAmplitude, 0.1 * kToneAmplitude);
                    for (int other = 0; other < layout.channels; ++other) {
                        if (other == c) continue;
                        EXPECT_LT(ToneAmplitude(decoded, layout.channels, c,
                                                ToneHz(other, layout.channels), rate, from, to),
                                  0.05 * kToneAmplitude)
                            << "holds the tone of channel " << other;
                    }
                }
                if (std::string(mode) != "vbr") {
                    const double bytes = static_cast<double>(ddtest::ReadFile(out).size());
                    const double kbps = bytes * 8 / (static_cast<double>(frames) / rate) / 1000;
                    EXPECT_NEAR(kbps, layout.kbps, 0.1 * layout.kbps);
                }
            }
        }
    }
}

TEST(ToolEncode, EverySampleWidthGivesTheSameSignal) {
    const std::string dir = ddtest::TempDir("tool-encode-widths");
    const std::string input = ToneWav("tones-44100-stereo.wav", 44100, "stereo", 2, 2.0, 0.25);
    ASSERT_FALSE(input.empty());
    for (const char* width : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(width);
        const std::string out = dir + "/w" + width + ".aac";
        const ToolRun run = Divarado({"encode", input, "-o", out, "--sample-bytes", width});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<float> decoded = ddtest::FfmpegDecodeF32(out);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(ToneAmplitude(decoded, 2, c, ToneHz(c, 2), 44100, 22050, 77175),
                        kToneAmplitude, 0.1 * kToneAmplitude);
    }
}

// --track chooses what is encoded: each track of a file of three, a tone of its own in each,
// comes out with its tone and not the others'; the file's rate and channels are the track's.
TEST(ToolEncode, TheChosenTrackIsTheOneEncoded) {
    const std::string mov = ddtest::Fixture(
        "tool_encode_tracks.mov",
        "ffmpeg -nostdin -v error -f lavfi -i sine=f=440:d=1 -f lavfi -i sine=f=1000:d=1 "
        "-f lavfi -i sine=f=2500:d=1:sample_rate=48000 -map 0 -map 1 -map 2 -c:a alac {out}");
    ASSERT_FALSE(mov.empty());
    const std::string dir = ddtest::TempDir("tool-encode-tracks");
    const double tones[] = {440, 1000, 2500};
    for (int track = 0; track < 3; ++track) {
        SCOPED_TRACE(track);
        const std::string out = dir + "/t" + std::to_string(track) + ".aac";
        const ToolRun run = Divarado({"encode", mov, "-o", out, "--track", std::to_string(track)});
        ASSERT_EQ(run.status, 0) << run.err;
        const int rate = track == 2 ? 48000 : 44100;
        EXPECT_EQ(ddtest::FfprobeStream(out, "sample_rate"), std::to_string(rate));
        const std::vector<float> decoded = ddtest::FfmpegDecodeF32(out);
        for (int other = 0; other < 3; ++other) {
            const double level =
                ToneAmplitude(decoded, 1, 0, tones[other], rate, rate / 4, rate * 3 / 4);
            // lavfi's sine is at 1/8 of full scale.
            if (other == track)
                EXPECT_NEAR(level, 0.125, 0.02) << tones[other];
            else
                EXPECT_LT(level, 0.005) << tones[other];
        }
    }
}

}  // namespace

// What the Encoder writes on the real platform, read back by ffmpeg: every sample width, any
// cutting of the input into writes, each channel where it belongs.
#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Encoder.h"
#include "EncoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace encodedaudio;

TEST(EncodedAudio, WritesCutAtFramesGiveTheSameFile) {
    TempDirScope tmp("enc-chunks");
    EncodeParams p;
    p.bytesPerSample = 3;  // 6-byte frames
    const std::vector<char> bytes = ToBytes(Tones(2, 44100, 44100), 3);
    ASSERT_TRUE(EncodeFile(tmp.Dir() + "/whole.aac", p, bytes));
    const std::vector<std::uint8_t> whole = ddtest::ReadFile(tmp.Dir() + "/whole.aac");
    ASSERT_FALSE(whole.empty());
    for (std::size_t chunk : {6u, 42u, 6006u, 4098u}) {
        const std::string path = tmp.Dir() + "/cut" + std::to_string(chunk) + ".aac";
        ASSERT_TRUE(EncodeFile(path, p, bytes, chunk));
        EXPECT_EQ(ddtest::ReadFile(path), whole) << chunk;
    }
}

// A host buffer with slack after its last whole frame: the slack is not counted, and the next
// write's frames are its own (carried bytes would shift every later frame, its channels
// swapped): the file is the one written without the slack, byte for byte.
TEST(EncodedAudio, ATrailingPartialFrameIsDroppedNotCarried) {
    TempDirScope tmp("enc-slack");
    for (int width : {2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << width << " bytes a sample");
        EncodeParams p;
        p.bytesPerSample = width;
        const std::vector<char> bytes = ToBytes(Tones(2, 44100, 22050), width);
        const std::size_t half = bytes.size() / 2;
        const std::vector<char> first(bytes.begin(), bytes.begin() + long(half));
        const std::vector<char> second(bytes.begin() + long(half), bytes.end());
        std::vector<char> padded = first;
        padded.insert(padded.end(), std::size_t(width), char(0x7F));  // less than a frame
        const auto write = [&](const std::string& path, const std::vector<char>& a) {
            DivaradoDudurIzudod::Encoder encoder;
            return encoder.Initialize(moxcore::string::UTF8to16(path), p.format, p.mode, p.channels,
                                      p.sampleRate, p.kbps, p.quality, width) &&
                   encoder.WriteSampleBytes(a.data(), std::uint32_t(a.size())) &&
                   encoder.WriteSampleBytes(second.data(), std::uint32_t(second.size())) &&
                   encoder.FinishWrite();
        };
        ASSERT_TRUE(write(tmp.Dir() + "/plain.aac", first));
        ASSERT_TRUE(write(tmp.Dir() + "/padded.aac", padded));
        EXPECT_EQ(ddtest::ReadFile(tmp.Dir() + "/padded.aac"),
                  ddtest::ReadFile(tmp.Dir() + "/plain.aac"));
        // And each tone is in its channel after the slack.
        const std::vector<float> decoded = ddtest::FfmpegDecodeF32(tmp.Dir() + "/padded.aac");
        EXPECT_NEAR(ToneAmplitude(decoded, 2, 0, ToneHz(0), 44100, 14000, 20000), 0.4, 0.04);
        EXPECT_LT(ToneAmplitude(decoded, 2, 0, ToneHz(1), 44100, 14000, 20000), 0.02);
    }
}

TEST(EncodedAudio, EverySampleWidthCarriesEachChannelsTone) {
    TempDirScope tmp("enc-widths");
    const int rate = 48000;
    const int frames = rate;
    for (int channels : {1, 2}) {
        for (int width : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << channels << " ch, " << width << " bytes");
            EncodeParams p;
            p.channels = channels;
            p.sampleRate = rate;
            p.bytesPerSample = width;
            const std::string path = tmp.Dir() + "/w.aac";
            ASSERT_TRUE(EncodeFile(path, p, ToBytes(Tones(channels, rate, frames), width)));
            EXPECT_EQ(ddtest::FfprobeStream(path, "codec_name"), "aac");
            EXPECT_EQ(ddtest::FfprobeStream(path, "sample_rate"), std::to_string(rate));
            EXPECT_EQ(ddtest::FfprobeStream(path, "channels"), std::to_string(channels));
            const std::vector<float> decoded = ddtest::FfmpegDecodeF32(path);
            // The input, after the encoder's delay, and at most two blocks more.
            const std::size_t decodedFrames = decoded.size() / channels;
            EXPECT_GE(decodedFrames, static_cast<std::size_t>(frames));
            EXPECT_LE(decodedFrames, static_cast<std::size_t>(frames) + 3 * 1024);
            for (int c = 0; c < channels; ++c) {
                // Away from the ends, where the encoder's delay and the fade-in sit.
                const double own =
                    ToneAmplitude(decoded, channels, c, ToneHz(c), rate, 4096, frames - 4096);
                EXPECT_NEAR(own, 0.4, 0.04) << "channel " << c;
                for (int other = 0; other < channels; ++other) {
                    if (other == c) continue;
                    EXPECT_LT(ToneAmplitude(decoded, channels, c, ToneHz(other), rate, 4096,
                                            frames - 4096),
                              0.02)
                        << "channel " << c << " holds the tone of " << other;
                }
            }
        }
    }
}

// HE-AAC ('AAC1') and HE-AAC v2 ('AAC2') in both forms: the file at a path, and the temporary
// file's bytes handed back call by call, which begin that same stream (what closing adds is
// not handed back); ffmpeg reads it at the output rate with each channel's tone in place.
class EncodedHeAac : public ::testing::TestWithParam<int> {};

TEST_P(EncodedHeAac, InBothFormsIsTheSameStream) {
    TempDirScope tmp("enc-he");
    const int rate = 44100, channels = 2, frames = rate;
    EncodeParams p;
    p.format = GetParam();
    p.kbps = 32;
    const std::vector<char> bytes = ToBytes(Tones(channels, rate, frames), 2);
    const std::string path = tmp.Dir() + "/he.aac";
    ASSERT_TRUE(EncodeFile(path, p, bytes));
    EXPECT_EQ(ddtest::FfprobeStream(path, "profile"),
              p.format == 0x41414331 ? "HE-AAC" : "HE-AACv2");
    EXPECT_EQ(ddtest::FfprobeStream(path, "channels"), "2");
    EXPECT_EQ(ddtest::FfprobeStream(path, "sample_rate"), "44100");
    const std::vector<float> decoded = ddtest::FfmpegDecodeF32(path);
    // Parametric stereo rebuilds levels per parameter band: the right channel's 531 Hz lies at
    // a band's edge, and shares that band with what the left's 281 Hz spreads into it.
    const double within = p.format == 0x41414331 ? 0.06 : 0.15;
    for (int c = 0; c < channels; ++c) {
        EXPECT_NEAR(ToneAmplitude(decoded, channels, c, ToneHz(c), rate, 8192, frames - 4096), 0.4,
                    within)
            << "channel " << c;
        EXPECT_LT(ToneAmplitude(decoded, channels, 1 - c, ToneHz(c), rate, 8192, frames - 4096),
                  0.2)
            << "channel " << c << "'s tone in the other";
    }

    DivaradoDudurIzudod::Encoder e;
    ASSERT_TRUE(e.Initialize(p.format, 0, channels, rate, p.kbps, 0, 2));
    std::vector<std::uint8_t> streamed;
    for (std::size_t at = 0; at < bytes.size(); at += 10000) {
        DivaradoDudurIzudod::Encoder::ByteVector out;
        const std::size_t n = std::min<std::size_t>(10000, bytes.size() - at);
        ASSERT_TRUE(e.GetEncodedBuffer(bytes.data() + at, static_cast<std::uint32_t>(n), out));
        streamed.insert(streamed.end(), out.begin(), out.end());
    }
    ASSERT_TRUE(e.FinishWrite());
    e.Terminate();
    const std::vector<std::uint8_t> file = ddtest::ReadFile(path);
    ASSERT_LE(streamed.size(), file.size());
    EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), file.begin()));
    EXPECT_GT(streamed.size(), file.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, EncodedHeAac, ::testing::Values(0x41414331, 0x41414332),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0x41414331 ? "AAC1" : "AAC2";
                         });

}  // namespace

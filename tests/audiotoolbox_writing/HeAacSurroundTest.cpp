// HE-AAC 5.1, as broadcast uses it at 96 to 192 kbit/s: SBR on each channel element (the
// centre's, the front pair's, the surround pair's), the LFE plain. ffmpeg and faad decode it
// to six channels; each channel's tone is found in its labelled channel of ffmpeg's decode,
// the replicated band is there at the input's levels, the LFE holds only its bass, and the
// file's rate is near the target.
#include <cmath>
#include <cstring>

#include "BandLevels.h"
#include "HeAacSupport.h"

namespace {

using namespace heaacfiles;
using writefiles::Fcc;

constexpr double kRate = 48000;
// Ours in AAC's element order (C, L, R, Ls, Rs, LFE), and where ffmpeg puts each (FL, FR, FC,
// LFE, BL, BR).
constexpr double kToneHz[6] = {440, 550, 660, 770, 880, 50};
constexpr int kFfmpegIndex[6] = {2, 0, 1, 4, 5, 3};

double ToneLevel(const std::vector<float>& s, int channels, int c, double hz, size_t from,
                 size_t to) {
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        const double v = s[i * size_t(channels) + size_t(c)];
        re += v * std::cos(2 * M_PI * hz * double(i) / kRate);
        im += v * std::sin(2 * M_PI * hz * double(i) / kRate);
    }
    return 20 * std::log10(2 * std::hypot(re, im) / double(to - from) + 1e-12);
}

TEST(HeAacSurround, SixChannelsInTheirPlacesWithTheirHighBand) {
    const std::string dir = ddtest::TempDir("heaac-51");
    const uint32_t frames = uint32_t(kRate * 3);
    std::vector<float> input(size_t(frames) * 6, 0.0f);
    for (uint32_t c = 0; c < 6; ++c) {
        const std::vector<float> noise = Pink(kRate, 1, frames, 0.05f, 100 + c);
        for (uint32_t i = 0; i < frames; ++i)
            input[size_t(i) * 6 + c] = float(0.3 * std::sin(2 * M_PI * kToneHz[c] * i / kRate)) +
                                       (c < 5 ? noise[i] : 0.0f);
    }
    for (UInt32 kbps : {96u, 192u}) {
        SCOPED_TRACE(kbps);
        const std::string path = dir + "/s" + std::to_string(kbps) + ".aac";
        const AudioStreamBasicDescription d{kRate, Fcc("aach"), 0, 0, 0, 0, 6, 0, 0};
        ExtAudioFileRef ext = nullptr;
        ASSERT_EQ(writefiles::Create(path, kAudioFileAAC_ADTSType, d,
                                     writefiles::TagLayout(kAudioChannelLayoutTag_AAC_5_1), &ext),
                  noErr);
        ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(kRate, 6)), noErr);
        ASSERT_EQ(writefiles::Configure(ext, writefiles::Settings{0, kbps * 1000, 64}), noErr);
        ASSERT_EQ(writefiles::WriteAll(ext, input.data(), 4 * 6, 6, frames), noErr);
        ASSERT_EQ(ExtAudioFileDispose(ext), noErr);

        EXPECT_EQ(ddtest::FfprobeStream(path, "profile"), "HE-AAC");
        EXPECT_EQ(ddtest::FfprobeStream(path, "channels"), "6");
        writefiles::AdtsSummary adts;
        ASSERT_TRUE(writefiles::ParseAdts(ddtest::ReadFile(path), &adts));
        EXPECT_EQ(adts.channelConfig, 6u);
        const double bitRate = adts.payloadBytes * 8.0 * kRate / (adts.frames * kPacket);
        std::printf("[ measured ] 5.1 at %u kbit/s: %.1f kbit/s\n", kbps, bitRate / 1000);
        EXPECT_NEAR(bitRate, kbps * 1000.0, 0.1 * kbps * 1000);

        int status = 0;
        const std::string raw = path + ".f32";
        EXPECT_EQ(writefiles::RunErrors("ffmpeg -nostdin -v error -i " + ddtest::Quote(path) +
                                            " -f f32le -y " + ddtest::Quote(raw),
                                        &status),
                  "");
        const std::vector<uint8_t> bytes = ddtest::ReadFile(raw);
        std::vector<float> decoded(bytes.size() / 4);
        std::memcpy(decoded.data(), bytes.data(), decoded.size() * 4);
        const std::vector<float> out = Aligned(decoded, 6, kPriming);
        ASSERT_GE(out.size() / 6, size_t(frames));
        const size_t from = size_t(kRate / 4), to = frames - 4096;
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(c);
            const int k = kFfmpegIndex[c];
            const double own = ToneLevel(out, 6, k, kToneHz[c], from, to);
            EXPECT_NEAR(own, 20 * std::log10(0.3), 1.5);
            for (int o = 0; o < 6; ++o) {
                if (o == c) continue;
                EXPECT_LT(ToneLevel(out, 6, k, kToneHz[o], from, to), own - 30) << o;
            }
            if (c == 5) {
                // The LFE carries its bass alone.
                const auto high = ddtest::ThirdOctaveLevels(out, 6, k, kRate, 400, 16000, from, to);
                for (const auto& b : high) EXPECT_LT(b.db, -60) << b.centreHz << " Hz";
                continue;
            }
            const auto want = ddtest::ThirdOctaveLevels(input, 6, c, kRate, 8000, 16000, from, to);
            const auto got = ddtest::ThirdOctaveLevels(out, 6, k, kRate, 8000, 16000, from, to);
            EXPECT_LT(ddtest::MeanLevelError(want, got), 3.0);
        }
        // faad reads the six channels too.
        const std::string faad = path + ".faad";
        const std::string err = writefiles::RunErrors(
            "faad -q -b 4 -o " + ddtest::Quote(faad) + " " + ddtest::Quote(path), &status);
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(err.find("rror"), std::string::npos) << err;
        EXPECT_EQ(ddtest::FfprobeStream(faad, "channels"), "6");
    }
}

}  // namespace

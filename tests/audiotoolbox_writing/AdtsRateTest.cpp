// The rates deliveries ask for: 5.1, 7.1 and stereo at 48 kHz at the top of their ladders come
// within a tenth of the bit rate asked for in every bit-rate mode, on dense content (pink
// noise) and on sparse content (a tone a channel), and ffmpeg and faad decode them with each
// channel's tone in its place.
#include <cstdio>
#include <cstring>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

constexpr double kRate = 48000;
constexpr AudioChannelLabel L = 1, R = 2, C = 3, LFE = 4, Ls = 5, Rs = 6, Rls = 33, Rrs = 34;

struct Case {
    uint32_t channels;
    UInt32 bitRate;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    return std::to_string(info.param.channels) + "ch_" + std::to_string(info.param.bitRate / 1000) +
           "k";
}

AudioChannelLayoutTag Tag(uint32_t ch) {
    return ch == 2   ? kAudioChannelLayoutTag_Stereo
           : ch == 6 ? kAudioChannelLayoutTag_MPEG_5_1_A
                     : kAudioChannelLayoutTag_MPEG_7_1_C;
}

// The labels of the decoders' channels, in their order: ffmpeg its own layouts, faad 5.1 as
// ffmpeg does and 7.1 in the stream's element order.
std::vector<AudioChannelLabel> FfmpegOrder(uint32_t ch) {
    return ch == 2   ? std::vector<AudioChannelLabel>{L, R}
           : ch == 6 ? std::vector<AudioChannelLabel>{L, R, C, LFE, Ls, Rs}
                     : std::vector<AudioChannelLabel>{L, R, C, LFE, Rls, Rrs, Ls, Rs};
}
std::vector<AudioChannelLabel> FaadOrder(uint32_t ch) {
    return ch == 2   ? std::vector<AudioChannelLabel>{L, R}
           : ch == 6 ? std::vector<AudioChannelLabel>{L, R, C, LFE, Ls, Rs}
                     : std::vector<AudioChannelLabel>{C, L, R, Ls, Rs, Rls, Rrs, LFE};
}

// Each client channel's tone is in the decoded channel of its label (the LFE, coded narrow,
// left out).
void ExpectTonesInPlace(const std::vector<float>& decoded, uint32_t ch,
                        const std::vector<AudioChannelLabel>& order, const char* decoder) {
    const std::vector<AudioChannelLabel> client = writefiles::TagLabels(Tag(ch));
    for (uint32_t i = 0; i < ch; ++i) {
        if (client[i] == LFE) continue;
        uint32_t at = 0;
        while (at < ch && order[at] != client[i]) ++at;
        ASSERT_LT(at, ch);
        EXPECT_EQ(writefiles::DominantTone(decoded, ch, at, kRate, ch), int(i))
            << decoder << ", client channel " << i;
    }
}

class AdtsRate : public ::testing::TestWithParam<Case> {};

TEST_P(AdtsRate, ComesWithinATenthAndDecodes) {
    const Case c = GetParam();
    const uint32_t ch = c.channels, frames = uint32_t(kRate * 2);
    const std::string dir = ddtest::TempDir("adts-rate");
    struct Content {
        const char* name;
        std::vector<float> samples;
        bool tones;
    };
    const Content contents[] = {{"pink noise", writefiles::PinkNoise(kRate, ch, frames), false},
                                {"tones", writefiles::Tones(kRate, ch, frames), true}};
    for (const Content& content : contents) {
        for (UInt32 mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE(testing::Message() << content.name << ", mode " << mode);
            const std::string path = dir + "/out.aac";
            AudioStreamBasicDescription format{kRate, Fcc("aac "), 0, 0, 0, 0, ch, 0, 0};
            ExtAudioFileRef ext = nullptr;
            ASSERT_EQ(
                writefiles::Create(path, Fcc("adts"), format, writefiles::TagLayout(Tag(ch)), &ext),
                noErr);
            ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(kRate, ch)), noErr);
            writefiles::Settings s;
            s.mode = mode;
            s.bitRate = c.bitRate;
            ASSERT_EQ(writefiles::Configure(ext, s), noErr);
            ASSERT_EQ(writefiles::WriteAll(ext, content.samples.data(), 4 * ch, ch, frames), noErr);
            ASSERT_EQ(ExtAudioFileDispose(ext), noErr);

            writefiles::AdtsSummary adts;
            ASSERT_TRUE(writefiles::ParseAdts(ddtest::ReadFile(path), &adts));
            const double bitRate = adts.payloadBytes * 8.0 * kRate / (adts.frames * 1024);
            std::printf("[ measured ] %u ch, %s, mode %u: %.1f of %u kbit/s\n", ch, content.name,
                        mode, bitRate / 1000, c.bitRate / 1000);
            EXPECT_NEAR(bitRate, c.bitRate, 0.1 * c.bitRate);
            if (mode != 0) continue;  // the decoders see the same stream in every mode

            const std::vector<float> ffmpeg = writefiles::FfmpegFloats(path);
            const std::vector<float> faad = writefiles::FaadFloats(path);
            EXPECT_GE(ffmpeg.size() / ch, frames);
            EXPECT_GE(faad.size() / ch, frames);
            if (!content.tones) continue;
            ExpectTonesInPlace(ffmpeg, ch, FfmpegOrder(ch), "ffmpeg");
            ExpectTonesInPlace(faad, ch, FaadOrder(ch), "faad");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Deliveries, AdtsRate,
                         ::testing::Values(Case{6, 384000}, Case{6, 448000}, Case{6, 512000},
                                           Case{8, 640000}, Case{2, 256000}, Case{2, 320000}),
                         Name);

}  // namespace

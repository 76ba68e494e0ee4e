// ADTS files written through ExtAudioFile, as the host's encoder writes them, checked with
// ffmpeg, ffprobe and faad: they decode cleanly, hold the input at the stated priming in the
// right channels, and come close to the bit rate asked for.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

constexpr uint32_t kPriming = 1024;
constexpr uint32_t kBlock = 1024;

struct Case {
    double rate;
    uint32_t channels;
    UInt32 mode;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    return std::to_string(int(info.param.rate)) + "Hz_" + std::to_string(info.param.channels) +
           "ch_mode" + std::to_string(info.param.mode);
}

// The bit rate asked for in modes 0-2: about 64 kbit/s a channel, within what the encoder lists.
UInt32 Target(uint32_t channels) {
    return channels == 1 ? 64000 : channels == 2 ? 128000 : 192000;
}

// The labels of ffmpeg's decoded channels, in its order (it reads channel configuration 7 as
// 7.1 with side and back pairs).
std::vector<AudioChannelLabel> FfmpegOrder(uint32_t channels) {
    switch (channels) {
        case 1:
            return {kAudioChannelLabel_Mono};
        case 2:
            return {1, 2};
        case 6:
            return {1, 2, 3, 4, 5, 6};
        default:
            return {1, 2, 3, 4, 33, 34, 5, 6};
    }
}

// Where each client channel came out: the decoded channel of the same label.
std::vector<int> Placement(const std::vector<AudioChannelLabel>& client,
                           const std::vector<AudioChannelLabel>& decoded) {
    std::vector<int> at(client.size(), -1);
    for (size_t i = 0; i < client.size(); ++i)
        for (size_t d = 0; d < decoded.size(); ++d)
            if (decoded[d] == client[i]) at[i] = int(d);
    return at;
}

// The error energy over the signal energy of the decoded channels against the input, with the
// decode `lag` frames later; LFE channels (coded narrow) left out.
double ErrorRatio(const std::vector<float>& in, const std::vector<float>& out, uint32_t ch,
                  const std::vector<int>& at, const std::vector<AudioChannelLabel>& labels,
                  double rate, long lag) {
    const size_t frames = in.size() / ch;
    double err = 0, sig = 0;
    for (size_t i = size_t(rate / 4); i + size_t(rate / 4) < frames; ++i) {
        for (uint32_t c = 0; c < ch; ++c) {
            if (labels[c] == kAudioChannelLabel_LFEScreen || at[c] < 0) continue;
            const size_t o = (i + size_t(lag)) * ch + size_t(at[c]);
            if (o >= out.size()) continue;
            const double d = out[o] - in[i * ch + c];
            err += d * d;
            sig += double(in[i * ch + c]) * in[i * ch + c];
        }
    }
    return sig > 0 ? err / sig : 1;
}

class AdtsEncode : public ::testing::TestWithParam<Case> {};

TEST_P(AdtsEncode, DecodesWithTheInputInPlace) {
    const Case c = GetParam();
    const uint32_t ch = c.channels;
    const std::string path = ddtest::TempDir("adts") + "/out.aac";
    // Not a whole number of blocks, so the last one is short.
    const uint32_t frames = uint32_t(c.rate * 2.5) + 777;
    const std::vector<float> input = writefiles::Tones(c.rate, ch, frames);
    // 5.1 comes in the host's order, not the encoder's: the file must hold it in place.
    const AudioChannelLayoutTag tag = ch == 1   ? kAudioChannelLayoutTag_Mono
                                      : ch == 2 ? kAudioChannelLayoutTag_Stereo
                                                : kAudioChannelLayoutTag_MPEG_5_1_A;
    const std::vector<AudioChannelLabel> labels = writefiles::TagLabels(tag);

    AudioStreamBasicDescription format{c.rate, kAudioFormatMPEG4AAC, 0, 0, 0, 0, ch, 0, 0};
    ExtAudioFileRef ext = nullptr;
    ASSERT_EQ(
        writefiles::Create(path, kAudioFileAAC_ADTSType, format, writefiles::TagLayout(tag), &ext),
        noErr);
    ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(c.rate, ch)), noErr);
    writefiles::Settings s;
    s.mode = c.mode;
    s.bitRate = Target(ch);
    ASSERT_EQ(writefiles::Configure(ext, s), noErr);
    ASSERT_EQ(writefiles::WriteAll(ext, input.data(), 4 * ch, ch, frames), noErr);
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);

    writefiles::AdtsSummary adts;
    ASSERT_TRUE(writefiles::ParseAdts(ddtest::ReadFile(path), &adts));
    EXPECT_EQ(adts.frames, (frames + kPriming + kBlock - 1) / kBlock);
    EXPECT_EQ(adts.channelConfig, ch);
    const double bitRate = adts.payloadBytes * 8.0 * c.rate / (adts.frames * kBlock);
    std::printf("[ measured ] %g Hz, %u ch, mode %u: %.1f kbit/s\n", c.rate, ch, c.mode,
                bitRate / 1000);
    if (c.mode != kAudioCodecBitRateControlMode_Variable) {
        EXPECT_NEAR(bitRate, s.bitRate, 0.1 * s.bitRate);
    }

    EXPECT_EQ(ddtest::FfprobeStream(path, "codec_name"), "aac");
    EXPECT_EQ(ddtest::FfprobeStream(path, "profile"), "LC");
    EXPECT_EQ(ddtest::FfprobeStream(path, "sample_rate"), std::to_string(int(c.rate)));
    EXPECT_EQ(ddtest::FfprobeStream(path, "channels"), std::to_string(ch));

    // ffmpeg: no complaint, the input after the priming, at most one block of padding after it.
    const std::vector<float> decoded = writefiles::FfmpegFloats(path);
    const size_t decodedFrames = decoded.size() / ch;
    EXPECT_GE(decodedFrames, frames + kPriming);
    EXPECT_LE(decodedFrames, frames + kPriming + kBlock);

    const std::vector<int> at = Placement(labels, FfmpegOrder(ch));
    for (uint32_t i = 0; i < ch; ++i) {
        if (labels[i] == kAudioChannelLabel_LFEScreen) continue;  // only its low end is kept
        EXPECT_EQ(writefiles::DominantTone(decoded, ch, uint32_t(at[i]), c.rate, ch), int(i))
            << "client channel " << i;
    }
    const double atPriming = ErrorRatio(input, decoded, ch, at, labels, c.rate, kPriming);
    EXPECT_LT(atPriming, 0.1);
    for (long d : {-8L, -2L, -1L, 1L, 2L, 8L})
        EXPECT_LT(atPriming, ErrorRatio(input, decoded, ch, at, labels, c.rate, kPriming + d))
            << "the input lines up better " << d << " frames off the stated priming";

    // faad, an independent decoder, takes the stream whole; it drops the priming block itself,
    // and gives mono as two equal channels (room for parametric stereo it might find).
    const std::vector<float> faad = writefiles::FaadFloats(path);
    const uint32_t faadChannels = ch == 1 ? 2 : ch;
    EXPECT_GE(faad.size() / faadChannels, frames);
    EXPECT_LE(faad.size() / faadChannels, frames + kBlock);
    for (uint32_t i = 0; i < ch; ++i) {
        if (labels[i] == kAudioChannelLabel_LFEScreen) continue;
        EXPECT_EQ(writefiles::DominantTone(faad, faadChannels, uint32_t(at[i]), c.rate, ch), int(i))
            << "faad, client channel " << i;
    }
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (double rate : {44100.0, 48000.0})
        for (uint32_t ch : {1u, 2u, 6u})
            for (UInt32 mode = 0; mode <= 3; ++mode) cases.push_back({rate, ch, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Matrix, AdtsEncode, ::testing::ValuesIn(Cases()), Name);

// The same encoder with the same settings on the same samples as ffmpeg's own AAC encoder
// (the channels reordered to ffmpeg's layout for 5.1): driven by quality, the stream it
// writes, byte for byte; at a bit rate our rate loop steers the core and stuffs, and the
// decode comes within 3 dB of ffmpeg's in its error against the input.
TEST(AdtsEncodeAsFfmpeg, SameBytesFromTheSameSamples) {
    struct Row {
        double rate;
        uint32_t channels;
        UInt32 mode;
        UInt32 bitRate;
        const char* ffmpegArgs;
    };
    const Row rows[] = {
        {44100, 2, 0, 128000, "-b:a 128k"},
        {48000, 1, 1, 64000, "-b:a 64k"},
        // Quality 64 is the encoder's scale 0.1 + 1.4 x 64 / 127.
        {44100, 2, 3, 0, "-q:a 0.80551"},
        {48000, 6, 0, 192000, "-b:a 192k"},
        // From 96 kbit/s a channel the encoder is told to code the full band.
        {48000, 2, 0, 192000, "-b:a 192k -cutoff 20000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ffmpegArgs);
        const uint32_t ch = r.channels, frames = uint32_t(r.rate * 1.5) + 100;
        const std::vector<float> tones = writefiles::Tones(r.rate, ch, frames);
        std::vector<int16_t> pcm(tones.size());
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(tones[i] * 32767));
        const std::string dir = ddtest::TempDir("asffmpeg");
        const AudioChannelLayoutTag tag = ch == 1   ? kAudioChannelLayoutTag_Mono
                                          : ch == 2 ? kAudioChannelLayoutTag_Stereo
                                                    : kAudioChannelLayoutTag_AAC_5_1;
        AudioStreamBasicDescription format{r.rate, kAudioFormatMPEG4AAC, 0, 0, 0, 0, ch, 0, 0};
        ExtAudioFileRef ext = nullptr;
        ASSERT_EQ(writefiles::Create(dir + "/ours.aac", kAudioFileAAC_ADTSType, format,
                                     writefiles::TagLayout(tag), &ext),
                  noErr);
        ASSERT_EQ(writefiles::SetClient(ext, writefiles::PcmFormat(r.rate, ch, 16, false, false)),
                  noErr);
        writefiles::Settings s;
        s.mode = r.mode;
        s.bitRate = r.bitRate;
        ASSERT_EQ(writefiles::Configure(ext, s), noErr);
        ASSERT_EQ(writefiles::WriteAll(ext, pcm.data(), 2 * ch, ch, frames, 1000), noErr);
        ASSERT_EQ(ExtAudioFileDispose(ext), noErr);

        // ffmpeg takes 5.1 (back) as L R C LFE Ls Rs; the encoder's order is C L R Ls Rs LFE.
        std::vector<int16_t> theirs = pcm;
        if (ch == 6) {
            const int from[6] = {1, 2, 0, 5, 3, 4};
            for (size_t f = 0; f < frames; ++f)
                for (int c = 0; c < 6; ++c) theirs[f * 6 + c] = pcm[f * 6 + from[c]];
        }
        ddtest::WriteFile(dir + "/in.raw", theirs.data(), theirs.size() * 2);
        ASSERT_EQ(ddtest::Run("ffmpeg -nostdin -v error -f s16le -ar " +
                              std::to_string(int(r.rate)) + " -ac " + std::to_string(ch) + " " +
                              (ch == 6 ? "-ch_layout FL+FR+FC+LFE+BL+BR " : "") + "-i " +
                              ddtest::Quote(dir + "/in.raw") + " -c:a aac " + r.ffmpegArgs +
                              " -f adts -y " + ddtest::Quote(dir + "/theirs.aac")),
                  0);
        const std::vector<uint8_t> ours = ddtest::ReadFile(dir + "/ours.aac");
        EXPECT_FALSE(ours.empty());
        if (r.mode == kAudioCodecBitRateControlMode_Variable) {
            EXPECT_TRUE(ours == ddtest::ReadFile(dir + "/theirs.aac"));
            continue;
        }
        std::vector<float> in(theirs.size());
        for (size_t i = 0; i < in.size(); ++i) in[i] = theirs[i] / 32767.0f;
        const std::vector<AudioChannelLabel> labels = FfmpegOrder(ch);
        std::vector<int> at(ch);
        for (uint32_t c = 0; c < ch; ++c) at[c] = int(c);
        const double ourError = ErrorRatio(in, ddtest::FfmpegDecodeF32(dir + "/ours.aac"), ch, at,
                                           labels, r.rate, kPriming);
        const double theirError = ErrorRatio(in, ddtest::FfmpegDecodeF32(dir + "/theirs.aac"), ch,
                                             at, labels, r.rate, kPriming);
        std::printf("[ measured ] %s: error %.2f dB, ffmpeg's %.2f dB\n", r.ffmpegArgs,
                    10 * std::log10(ourError), 10 * std::log10(theirError));
        EXPECT_LT(ourError, 2 * theirError);
    }
}

}  // namespace

// Opus through the packet decoder: its identification header in both forms (OpusHead as Ogg
// carries it, the ISO 'dOps' box of MP4), decodes against ffmpeg's, the output gain, pre-skip
// left to the reader, and the 80 ms seek pre-roll.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

extern "C" {
#include <libavutil/log.h>
}

#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "codecs/CodecInfo.h"
#include "codecs/Cookies.h"
#include "codecs/PacketDecoder.h"

using namespace ddat;

namespace {

class QuietLibav : public testing::Environment {
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};
const auto* const kQuiet = testing::AddGlobalTestEnvironment(new QuietLibav);

struct Stream {
    std::string path;
    std::vector<codecfiles::Packet> packets;
    std::vector<uint8_t> cookie;
    AudioStreamBasicDescription format{};
};

// The contents of the file's first 'dOps' box (MP4 keeps the header there).
std::vector<uint8_t> DopsOf(const std::vector<uint8_t>& file) {
    for (size_t i = 4; i + 4 <= file.size(); ++i) {
        if (std::memcmp(file.data() + i, "dOps", 4) != 0) continue;
        const uint32_t size = uint32_t(file[i - 4]) << 24 | uint32_t(file[i - 3]) << 16 |
                              uint32_t(file[i - 2]) << 8 | file[i - 1];
        if (size < 8 || i - 4 + size > file.size()) break;
        return std::vector<uint8_t>(file.begin() + i + 4, file.begin() + i - 4 + size);
    }
    return {};
}

// `name` made by libopus from a source of `rate` and `channels`; its packets as libavformat
// reads them, and the header as the container holds it ('dOps' in MP4, OpusHead in Ogg).
Stream Load(const std::string& name, int rate, int channels, const std::string& options = "",
            double seconds = 2.0) {
    Stream s;
    s.path =
        codecfiles::Encoded(name, codecfiles::SourceWav(rate, channels, seconds),
                            "ffmpeg -nostdin -v error -i {in} -c:a libopus " + options + " {out}");
    const codecfiles::Demuxed d = codecfiles::DemuxWithLibav(s.path);
    s.packets = d.packets;
    s.cookie = name.ends_with(".mp4") ? DopsOf(ddtest::ReadFile(s.path)) : d.extradata;
    s.format.mFormatID = kAudioFormatOpus;
    s.format.mSampleRate = kOpusSampleRate;
    s.format.mChannelsPerFrame = uint32_t(d.channels);
    s.format.mFramesPerPacket = 960;
    return s;
}

std::unique_ptr<PacketDecoder> DecoderFor(const Stream& s, const std::vector<uint8_t>& cookie) {
    OSStatus status = -1;
    auto d = PacketDecoder::Create(s.format, cookie.data(), cookie.size(), &status);
    EXPECT_EQ(status, 0);
    return d;
}

// ffmpeg drops the pre-skip itself (and, from Ogg, the end the last granule cuts); the packet
// decoder gives every frame, leaving the pre-skip to the reader as priming.
TEST(Opus, DecodesLikeFfmpegWithThePreSkipLeftToTheReader) {
    struct Case {
        const char* name;
        int rate, channels;
        const char* options;
    };
    const Case cases[] = {
        {"opus_stereo.mp4", 48000, 2, ""},
        {"opus_mono16k.opus", 16000, 1, "-b:a 24k"},
        {"opus_51.opus", 48000, 6, ""},                     // mapping family 1, from Ogg's OpusHead
        {"opus_71.mp4", 48000, 8, ""},                      // family 1 in 'dOps'
        {"opus_short.mp4", 44100, 2, "-frame_duration 5"},  // 240-frame packets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stream s = Load(c.name, c.rate, c.channels, c.options);
        ASSERT_GT(s.packets.size(), 10u);
        OpusHeader h;
        ASSERT_TRUE(ParseOpusHeader(s.cookie.data(), s.cookie.size(), &h));
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.mappingFamily, c.channels > 2 ? 1 : 0);
        EXPECT_GT(h.preSkip, 0);
        auto decoder = DecoderFor(s, s.cookie);
        ASSERT_TRUE(decoder);
        const codecfiles::Decoded ours = codecfiles::DecodeAll(*decoder, s.packets);
        EXPECT_EQ(decoder->ConcealedPackets(), 0u);
        EXPECT_EQ(ours.sampleRate, 48000.0);
        ASSERT_EQ(ours.channels, uint32_t(c.channels));
        size_t frames = 0;
        for (const codecfiles::Packet& p : s.packets)
            frames += OpusPacketFrames(p.data.data(), p.data.size());
        EXPECT_EQ(ours.samples.size(), frames * ours.channels) << "every frame, none skipped";

        const std::vector<float> ref = ddtest::FfmpegDecodeF32(s.path);
        const size_t skip = size_t(h.preSkip) * ours.channels;
        ASSERT_GT(ref.size(), 0u);
        ASSERT_GE(ours.samples.size(), skip + ref.size());
        EXPECT_EQ(codecfiles::FirstDifference(ours.samples.data() + skip, ref.data(), ref.size()),
                  -1);
    }
}

// The header's gain is applied by the decoder: +6.02 dB doubles every sample.
TEST(Opus, OutputGainIsApplied) {
    const Stream s = Load("opus_stereo.mp4", 48000, 2);
    ASSERT_GE(s.cookie.size(), 11u);
    std::vector<uint8_t> louder = s.cookie;
    const int16_t gain = 1541;                 // Q7.8 dB: 6.02 dB, a factor of 1.99977
    louder[8] = uint8_t(uint16_t(gain) >> 8);  // 'dOps' is big-endian
    louder[9] = uint8_t(gain);
    const double factor = std::pow(10.0, gain / (20.0 * 256));
    auto plain = DecoderFor(s, s.cookie);
    auto loud = DecoderFor(s, louder);
    ASSERT_TRUE(plain && loud);
    const codecfiles::Decoded a = codecfiles::DecodeAll(*plain, s.packets);
    const codecfiles::Decoded b = codecfiles::DecodeAll(*loud, s.packets);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    double peak = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        ASSERT_NEAR(b.samples[i], factor * a.samples[i], 1e-6) << "sample " << i;
        peak = std::max(peak, double(std::fabs(a.samples[i])));
    }
    EXPECT_GT(peak, 0.1);
}

// Headers that do not add up are refused, in both forms; the packet decoder then makes none.
TEST(Opus, DamagedHeadersAreRefused) {
    // 'dOps' contents: version, channels, pre-skip, input rate, gain, family [, table].
    const std::vector<uint8_t> stereo = {0, 2, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0, 0};
    const std::vector<uint8_t> surround = {0, 6, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0,
                                           1, 4, 2,    0,    4, 1, 2,    3,    5};
    OpusHeader h;
    ASSERT_TRUE(ParseOpusHeader(stereo.data(), stereo.size(), &h));
    EXPECT_EQ(h.preSkip, 312);
    EXPECT_EQ(h.inputRate, 48000u);
    ASSERT_TRUE(ParseOpusHeader(surround.data(), surround.size(), &h));
    EXPECT_EQ(h.streams, 4);
    EXPECT_EQ(h.coupledStreams, 2);
    // OpusHead: the magic, then the same fields little-endian.
    std::vector<uint8_t> head = {'O',  'p',  'u',  's',  'H', 'e', 'a', 'd', 1, 2,
                                 0x38, 0x01, 0x80, 0xBB, 0,   0,   0,   0,   0};
    ASSERT_TRUE(ParseOpusHeader(head.data(), head.size(), &h));
    EXPECT_EQ(h.preSkip, 312);

    struct Bad {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    const Bad bad[] = {
        {"cut short", {0, 2, 0x01, 0x38, 0, 0, 0xBB}},
        {"dOps version 1", with(stereo, 0, 1)},
        {"OpusHead version 16", with(head, 8, 16)},
        {"no channels", with(stereo, 1, 0)},
        {"three channels without a table", with(stereo, 1, 3)},
        {"table cut short", std::vector<uint8_t>(surround.begin(), surround.end() - 1)},
        {"no streams", with(surround, 11, 0)},
        {"more coupled than streams", with(surround, 12, 5)},
        {"a channel of a stream not there", with(surround, 13, 6)},
        {"nine channels in family 1",
         [&] {
             std::vector<uint8_t> b = with(surround, 1, 9);
             b.insert(b.end(), {0, 1, 2});
             return b;
         }()},
    };
    AudioStreamBasicDescription f{};
    f.mFormatID = kAudioFormatOpus;
    f.mSampleRate = 48000;
    f.mChannelsPerFrame = 2;
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.why);
        EXPECT_FALSE(ParseOpusHeader(b.bytes.data(), b.bytes.size(), &h));
        OSStatus status = 0;
        EXPECT_FALSE(PacketDecoder::Create(f, b.bytes.data(), b.bytes.size(), &status));
    }
    // Without a header, one or two channels are a plain stream; more need the header's table.
    OSStatus status = -1;
    EXPECT_TRUE(PacketDecoder::Create(f, nullptr, 0, &status));
    f.mChannelsPerFrame = 6;
    EXPECT_FALSE(PacketDecoder::Create(f, nullptr, 0, &status));
}

// Largest difference, after a reset and `preroll` packets before k, between the decode of the
// packets from k on and the linear decode, over random k.
double SeekError(const Stream& s, uint32_t preroll, int positions) {
    auto linearDecoder = DecoderFor(s, s.cookie);
    auto decoder = DecoderFor(s, s.cookie);
    const codecfiles::Decoded linear = codecfiles::DecodeAll(*linearDecoder, s.packets);
    const size_t ch = linear.channels;
    std::mt19937 rng(7);
    double worst = 0;
    for (int i = 0; i < positions; ++i) {
        const size_t k = preroll + 1 + rng() % (s.packets.size() - preroll - 4);
        decoder->Reset();
        for (size_t j = k - preroll; j < k; ++j)
            decoder->Decode(s.packets[j].data.data(), s.packets[j].data.size(),
                            s.packets[j].frames);
        for (size_t j = k; j < k + 3; ++j) {
            const uint32_t n = decoder->Decode(s.packets[j].data.data(), s.packets[j].data.size(),
                                               s.packets[j].frames);
            const float* at = linear.samples.data() + linear.packetStart[j] * ch;
            for (size_t x = 0; x < n * ch; ++x)
                worst = std::max(worst, double(std::fabs(decoder->Output()[x] - at[x])));
        }
    }
    return worst;
}

// The format's 80 ms leave the output close to the linear decode; the pre-roll we decode
// (kOpusPrerollFrames) makes it the linear decode's within float rounding, whatever the packet
// length, bit rate or coding mode (SILK at low rates settles slowest).
TEST(Opus, SeekPrerollMakesTheLinearDecode) {
    struct Case {
        const char* name;
        const char* options;
        uint32_t frames;  // per packet
    };
    const Case cases[] = {
        {"opus_stereo.mp4", "", 960},
        {"opus_2ms5.mp4", "-frame_duration 2.5", 120},
        {"opus_60ms.mp4", "-frame_duration 60", 2880},
        {"opus_voip12k.mp4", "-b:a 12k -application voip", 960},
        {"opus_8k.opus", "-b:a 8k", 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stream s = Load(c.name, 48000, 2, c.options, 4.0);
        ASSERT_EQ(OpusPacketFrames(s.packets[10].data.data(), s.packets[10].data.size()), c.frames);
        const uint32_t preroll = OpusPrerollPackets(c.frames);
        ASSERT_GT(s.packets.size(), preroll + 10u);
        const double settled = SeekError(s, preroll, 30);
        std::printf(
            "[ preroll  ] %-16s %3u packets: %.3g from the linear decode (%.3g after 80 ms)\n",
            c.name, preroll, settled, SeekError(s, std::max(1u, 3840 / c.frames), 30));
        EXPECT_LE(settled, 1e-6);
    }
}

}  // namespace

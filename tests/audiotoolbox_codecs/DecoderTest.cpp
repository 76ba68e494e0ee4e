// The libavcodec packet decoder against ffmpeg's own decode of the same files, gapless
// lengths, seeking with pre-roll, concealment, and HE-AAC detection.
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
#include "codecs/PacketDecoder.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"

using namespace ddat;
using codecfiles::Packet;

namespace {

// Checks PacketDecoder against two references: ffmpeg's decode of the same file, and the decoder's
// own undisturbed run from the first packet. A row of kCases goes through Load, which makes the
// file and yields its packets, format and cookie, and DecoderFor turns those into a fresh decoder.
// A decoder carries state from one packet to the next, so a comparison starts from a new decoder
// or calls Reset before jumping to another position. Sample buffers are interleaved floats, while
// packet starts and lengths count frames, hence the many multiplications by the channel count.
class QuietLibav : public testing::Environment {
    // The log level is global to libavutil, so setting it once before the tests also silences the
    // errors that the damaged packets below provoke.
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};
// The initialiser runs before main, which registers the environment in time for RUN_ALL_TESTS.
// GoogleTest takes ownership of the object and deletes it, so nothing here may.
const auto* const kQuiet = testing::AddGlobalTestEnvironment(new QuietLibav);

// An AMR storage file of random speech frames: every bit pattern is a valid frame, so the
// decoders must agree on it.
std::string AmrFile(bool wideband, int frames) {
    const std::string name = wideband ? "random.awb" : "random.amr";
    // Fixed seeds make the generator give the same bytes on every run, so a failure can be
    // repeated.
    std::mt19937 rng(wideband ? 11 : 12);
    std::vector<uint8_t> f;
    const char* magic = wideband ? "#!AMR-WB\n" : "#!AMR\n";
    f.insert(f.end(), magic, magic + std::strlen(magic));
    // Sizes in bytes by mode, with the one-byte frame header included. That is why the fill loop
    // starts at 1: mode 7 narrowband is 32 bytes, one header and 31 random ones.
    static const uint8_t kNb[8] = {13, 14, 16, 18, 20, 21, 27, 32};
    static const uint8_t kWb[9] = {18, 24, 33, 37, 41, 47, 51, 59, 61};
    for (int i = 0; i < frames; ++i) {
        // The moduli must equal the table lengths, 9 and 8. Only speech modes are drawn, so no SID
        // or no-data frames appear.
        const unsigned mode = rng() % (wideband ? 9 : 8);
        // The mode sits above the three low bits and 0x04 sets the quality bit: mode 7 gives 0x3C.
        // The top bit and the two lowest bits stay clear, as AmrFrameBytes returns 0 for a header
        // that sets them.
        f.push_back(static_cast<uint8_t>(mode << 3 | 0x04));
        const unsigned size = wideband ? kWb[mode] : kNb[mode];
        for (unsigned b = 1; b < size; ++b) f.push_back(static_cast<uint8_t>(rng()));
    }
    return ddtest::FixtureBytes(name, f);
}

// One row per fixture. Rate and channels shape the source WAV; for AMR, which has no source, the
// rate alone selects wideband (16000) or narrowband.
struct Case {
    const char* name;
    EsKind kind;  // kNone: packets come from libavformat (ALAC)
    int rate, channels;
    const char* tool;            // made from a source WAV; null for AMR
    const char* reference = "";  // ffmpeg input options for the reference decode
};

// ChannelOrderAsLabels picks rows 0, 1, 2, 7 and 9 by position, so add new rows at the end or
// adjust its indices.
const Case kCases[] = {
    {"dec_lc.aac", EsKind::kAdts, 44100, 2,
     "ffmpeg -nostdin -v error -i {in} -c:a aac -b:a 128k {out}"},
    {"dec_mono.aac", EsKind::kAdts, 48000, 1, "ffmpeg -nostdin -v error -i {in} -c:a aac {out}"},
    {"dec_51.aac", EsKind::kAdts, 48000, 6, "ffmpeg -nostdin -v error -i {in} -c:a aac {out}"},
    {"dec_cbr.mp3", EsKind::kMpegAudio, 44100, 2, "lame --quiet -b 128 {in} {out}"},
    {"dec_vbr.mp3", EsKind::kMpegAudio, 44100, 2, "lame --quiet -V 5 {in} {out}"},
    {"dec_lsf.mp3", EsKind::kMpegAudio, 16000, 1, "lame --quiet -b 16 {in} {out}"},
    {"dec.mp2", EsKind::kMpegAudio, 48000, 2, "ffmpeg -nostdin -v error -i {in} -c:a mp2 {out}",
     "-c:a mp2float"},
    {"dec51.ac3", EsKind::kAc3, 48000, 6, "ffmpeg -nostdin -v error -i {in} -c:a ac3 {out}"},
    {"dec44.ac3", EsKind::kAc3, 44100, 2,
     "ffmpeg -nostdin -v error -i {in} -c:a ac3 -b:a 160k {out}"},
    {"dec.eac3", EsKind::kAc3, 48000, 6, "ffmpeg -nostdin -v error -i {in} -c:a eac3 {out}"},
    {"dec.flac", EsKind::kFlac, 44100, 2, "flac -s -f -o {out} {in}"},
    {"dec24.flac", EsKind::kFlac, 96000, 3,
     "sox {in} -b 24 {tmp}/s24.wav && flac -s -f --channel-map=none -o {out} {tmp}/s24.wav"},
    {"dec_alac.m4a", EsKind::kNone, 44100, 2, "ffmpeg -nostdin -v error -i {in} -c:a alac {out}"},
    {"dec_alac.caf", EsKind::kNone, 48000, 1,
     "ffmpeg -nostdin -v error -i {in} -c:a alac -sample_fmt s32p {out}"},
    {"random.amr", EsKind::kAmr, 8000, 1, nullptr},
    {"random.awb", EsKind::kAmr, 16000, 1, nullptr},
};

// A stream ready to decode: its file, packets, description and cookie.
struct Stream {
    // Kept so that the tests can hand the same file to ffmpeg and ffprobe.
    std::string path;
    std::vector<Packet> packets;
    AudioStreamBasicDescription format{};
    std::vector<uint8_t> cookie;
    // Filled from the scanner; the ALAC rows return from Load before that and leave it as
    // constructed.
    EsStreamInfo info;
    // The scanner's largest bit reservoir reach in frames, which the seek test feeds into the
    // expected MPEG pre-roll.
    uint32_t reservoir = 0;
};

// `noNoiseTools`: AAC is encoded without PNS (see SeekWithPrerollIsBitExact).
Stream Load(const Case& c, bool noNoiseTools = false) {
    Stream s;
    if (!c.tool) {
        // 250 frames of 20 ms make five seconds.
        s.path = AmrFile(c.rate == 16000, 250);
    } else {
        std::string tool = c.tool;
        // The option has to stand before the output name to apply to the encoder. Every ADTS
        // command must therefore contain " {out}": if find returned npos, insert would throw.
        if (noNoiseTools && c.kind == EsKind::kAdts)
            tool.insert(tool.find(" {out}"), " -aac_pns 0");
        // The prefix gives the encoding without PNS its own file name, so it cannot be mistaken
        // for the ordinary one.
        s.path = codecfiles::Encoded(std::string(noNoiseTools ? "nopns_" : "") + c.name,
                                     codecfiles::SourceWav(c.rate, c.channels, 3.0), tool);
    }
    // ALAC packets have no headers to scan for, so packet bounds, rate, channels and cookie all
    // come from the container.
    if (c.kind == EsKind::kNone) {
        const codecfiles::Demuxed d = codecfiles::DemuxWithLibav(s.path);
        s.packets = d.packets;
        s.cookie = d.extradata;
        s.format.mFormatID = kAudioFormatAppleLossless;
        s.format.mSampleRate = d.sampleRate;
        s.format.mChannelsPerFrame = static_cast<UInt32>(d.channels);
        return s;
    }
    const auto file = ddtest::ReadFile(s.path);
    EsScanner scanner(c.kind);
    s.packets = codecfiles::ScanPackets(c.kind, file, &scanner);
    s.info = scanner.Info();
    s.reservoir = scanner.MaxReservoirFrames();
    s.format = codecfiles::DescriptionOf(s.info);
    // ADTS repeats its configuration in every frame header and has no cookie, so one is built from
    // the header fields. Object type 2, rate index 4 and two channels pack into 0x12 0x10, which
    // the ES descriptor then wraps.
    if (c.kind == EsKind::kAdts) {
        const AdtsHeader& h = s.info.adts;
        s.cookie =
            BuildEsDescriptor(MakeAudioSpecificConfig(h.objectType, h.rateIndex, h.channelConfig),
                              EsDescriptorParams{});
    } else if (c.kind == EsKind::kFlac) {
        // The remaining kinds, MPEG audio, AC-3 and AMR, keep an empty cookie and are created with
        // size 0.
        s.cookie = MakeFlacCookie(s.info.flac);
    }
    return s;
}

// EXPECT is used because ASSERT needs a function returning void. The result may thus be null, and
// callers test it before use.
std::unique_ptr<PacketDecoder> DecoderFor(const Stream& s) {
    OSStatus status = -1;
    auto d = PacketDecoder::Create(s.format, s.cookie.data(), s.cookie.size(), &status);
    EXPECT_EQ(status, 0);
    return d;
}

TEST(PacketDecoder, DecodesLikeFfmpeg) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Stream s = Load(c);
        ASSERT_GT(s.packets.size(), 10u);
        auto decoder = DecoderFor(s);
        ASSERT_TRUE(decoder);
        const codecfiles::Decoded ours = codecfiles::DecodeAll(*decoder, s.packets);
        // A concealed packet would be silence of the right length, so the sizes alone would not
        // reveal it.
        EXPECT_EQ(decoder->ConcealedPackets(), 0u);
        EXPECT_EQ(int(ours.channels), std::stoi(ddtest::FfprobeStream(s.path, "channels")));
        EXPECT_EQ(int(ours.sampleRate), std::stoi(ddtest::FfprobeStream(s.path, "sample_rate")));
        int status = -1;
        const std::string raw =
            ddtest::RunOutput(std::string("ffmpeg -nostdin -v error ") + c.reference + " -i " +
                                  ddtest::Quote(s.path) + " -f f32le -",
                              &status);
        ASSERT_EQ(status, 0);
        // The pipe delivers raw little-endian floats as characters. Copying them into a float
        // vector avoids reading them through a misaligned or wrongly typed pointer.
        std::vector<float> ref(raw.size() / sizeof(float));
        std::memcpy(ref.data(), raw.data(), ref.size() * sizeof(float));
        size_t skip = 0;
        const MpegInfoFrame& lame = s.info.mpegInfo;
        if (lame.hasLame) {
            // ffmpeg trims the encoder delay and padding the LAME tag records; so do readers.
            skip = (lame.encoderDelay + kMpegLayer3DecoderDelay) * size_t(ours.channels);
            // The tag counts whole frames, and taking off delay and padding leaves the source's
            // length. For 100 frames of 1152 with delay 576 and padding 1000 that is 115200 - 1576
            // = 113624. At 16 kHz a packet holds 576 frames, hence framesPerPacket rather than a
            // constant.
            const size_t valid = size_t(lame.frames) * s.info.framesPerPacket - lame.encoderDelay -
                                 lame.encoderPadding;
            EXPECT_EQ(int64_t(valid),
                      codecfiles::WavFrames(codecfiles::SourceWav(c.rate, c.channels, 3.0)));
            ASSERT_EQ(ref.size(), valid * ours.channels);
        } else {
            ASSERT_EQ(ours.samples.size(), ref.size());
        }
        // FirstDifference gets bare pointers and a count, so this bound must hold before it is
        // called. Our output still has the padding at its end, so it may be longer than the
        // reference.
        ASSERT_GE(ours.samples.size(), skip + ref.size());
        EXPECT_EQ(codecfiles::FirstDifference(ours.samples.data() + skip, ref.data(), ref.size()),
                  -1);
    }
}

// Smallest pre-roll for which decoding from packet k - preroll after a reset matches the
// linear decode from packet k on, at many random k; -1 when none up to maxPreroll does.
int MeasurePreroll(const Stream& s, int maxPreroll, int positions) {
    // One decoder produces the linear reference and the other is reset and reused for every seek,
    // which also exercises Reset.
    auto linearDecoder = DecoderFor(s);
    auto decoder = DecoderFor(s);
    if (!linearDecoder || !decoder || s.packets.size() < 8) return -1;
    const codecfiles::Decoded linear = codecfiles::DecodeAll(*linearDecoder, s.packets);
    const size_t ch = linear.channels;
    std::mt19937 rng(99);
    std::vector<size_t> targets;
    // Targets run from 1 to size - 4, so the three packets compared end at size - 2 at the latest.
    // With the minimum of 8 packets, k is 1 to 4 and the highest index read is 6. Drawing them
    // once means each pre-roll is tried at the same positions.
    for (int i = 0; i < positions; ++i) targets.push_back(1 + rng() % (s.packets.size() - 4));
    for (int preroll = 0; preroll <= maxPreroll; ++preroll) {
        bool exact = true;
        for (size_t k : targets) {
            decoder->Reset();
            // Near the start there are fewer packets than the pre-roll asks for, so it begins at
            // packet 0: k = 2 with pre-roll 5 decodes packets 0 and 1. Their output is dropped;
            // only the state they leave matters.
            for (size_t i = k >= size_t(preroll) ? k - preroll : 0; i < k; ++i)
                decoder->Decode(s.packets[i].data.data(), s.packets[i].data.size(),
                                s.packets[i].frames);
            // Three packets are compared, so a state difference that shows only after the first
            // one still counts as a mismatch.
            for (size_t i = k; i < k + 3 && exact; ++i) {
                const uint32_t n = decoder->Decode(s.packets[i].data.data(),
                                                   s.packets[i].data.size(), s.packets[i].frames);
                const size_t at = linear.packetStart[i] * ch;
                // The range is checked first, because the comparison would otherwise read past the
                // end of the linear samples.
                exact = at + n * ch <= linear.samples.size() &&
                        codecfiles::FirstDifference(decoder->Output(), linear.samples.data() + at,
                                                    n * ch) == -1;
            }
            if (!exact) break;
        }
        // Pre-rolls are tried in rising order, so the first that suits every target is the
        // smallest.
        if (exact) return preroll;
    }
    return -1;
}

// Rows the seek test leaves out. AAC is not among them because Load can encode it without PNS;
// kAc3 covers the E-AC-3 row as well.
bool UsesNoiseTools(const Case& c) {
    return c.kind == EsKind::kAc3 || c.kind == EsKind::kAmr;
}

// The noise AAC PNS and AC-3 dither make comes from a generator that runs through the whole
// stream, so no pre-roll makes it equal: AAC is tested here without PNS, AC-3 and AMR (whose
// predictors never settle exactly) not at all.
TEST(PacketDecoder, SeekWithPrerollIsBitExact) {
    for (const Case& c : kCases) {
        if (UsesNoiseTools(c)) continue;
        SCOPED_TRACE(c.name);
        const Stream s = Load(c, true);
        ASSERT_GE(s.packets.size(), 8u) << "fixture " << s.path;
        const CodecInfo* info = FindCodecInfo(s.format.mFormatID);
        ASSERT_NE(info, nullptr);
        // The table value serves all formats but MPEG audio, where the need depends on layer,
        // version and how far back this stream's reservoir reaches.
        uint32_t table = info->prerollPackets;
        if (c.kind == EsKind::kMpegAudio)
            table = MpegPrerollPackets(s.info.mpeg.layer,
                                       s.info.mpeg.version != MpegVersion::kMpeg1, s.reservoir);
        // Searching four packets past the table value lets the printed line show how much is
        // needed when the table is slightly too small, instead of a bare -1.
        const int measured = MeasurePreroll(s, int(table) + 4, 60);
        std::printf("[ preroll  ] %-14s measured %d, table %u (reservoir %u)\n", c.name, measured,
                    table, s.reservoir);
        // Needed beside the next check, which a result of -1 would pass.
        EXPECT_GE(measured, 0) << "no pre-roll makes a seek exact";
        EXPECT_LE(measured, int(table));
    }
}

TEST(PacketDecoder, DamagedPacketsBecomeSilenceOfTheirLength) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Stream s = Load(c);
        ASSERT_GE(s.packets.size(), 8u) << "fixture " << s.path;
        auto clean = DecoderFor(s);
        ASSERT_TRUE(clean);
        const codecfiles::Decoded linear = codecfiles::DecodeAll(*clean, s.packets);
        const size_t bad = s.packets.size() / 2;
        // Size and frame count stay as they were; only the content is wiped.
        std::fill(s.packets[bad].data.begin(), s.packets[bad].data.end(), 0);
        s.packets[bad + 3].data.resize(0);  // a packet that is not there at all
        auto decoder = DecoderFor(s);
        ASSERT_TRUE(decoder);
        const codecfiles::Decoded damaged = codecfiles::DecodeAll(*decoder, s.packets);
        EXPECT_GE(decoder->ConcealedPackets(), 1u);
        // Equal totals mean that the packets after the damage keep their place in time.
        EXPECT_EQ(damaged.samples.size(), linear.samples.size());
        const size_t ch = damaged.channels;
        // Only the missing packet is checked for pure silence. The zeroed one has to keep the
        // total length, but its samples are not examined.
        const size_t from = damaged.packetStart[bad + 3] * ch;
        const size_t to = damaged.packetStart[bad + 4] * ch;
        EXPECT_EQ(to - from, (linear.packetStart[bad + 4] - linear.packetStart[bad + 3]) * ch);
        for (size_t i = from; i < to; ++i) ASSERT_EQ(damaged.samples[i], 0.0f);
    }
}

// Decoding into the caller's buffer gives what Decode gives, in the buffer when the packet's
// frames fit there and in the decoder's own when they do not: a buffer smaller than one
// frame, and, for MPEG audio, packets of two frames each, whose second frame overflows a
// buffer the first fits in (the decoder hands them back one at a time). Damaged packets too.
TEST(PacketDecoder, DecodingIntoACallersBufferGivesTheSameFrames) {
    // An ASSERT in here leaves only the lambda, so the loop over the cases carries on after a
    // failure.
    const auto check = [](const Stream& s, const std::vector<codecfiles::Packet>& packets) {
        auto reference = DecoderFor(s);
        ASSERT_TRUE(reference);
        const codecfiles::Decoded linear = codecfiles::DecodeAll(*reference, packets);
        const size_t ch = std::max<size_t>(linear.channels, 1);
        // Capacities are in frames. At 1536 a single MPEG-1 frame of 1152 fits, but a pair makes
        // 2304 and does not.
        for (const size_t capacity : {size_t{8192}, size_t{100}, size_t{1536}}) {
            SCOPED_TRACE(capacity);
            auto decoder = DecoderFor(s);
            ASSERT_TRUE(decoder);
            // The extra float at the end is a guard, with a value far outside normal sample range.
            // For stereo at capacity 1536 the buffer has 3073 floats and the guard is at index
            // 3072.
            std::vector<float> buffer(capacity * ch + 1, -7.0f);
            std::vector<float> got;
            for (const codecfiles::Packet& p : packets) {
                const uint32_t n = decoder->DecodeInto(p.data.data(), p.data.size(), p.frames,
                                                       buffer.data(), capacity);
                // Output tells where the frames ended up, the caller's buffer or the decoder's
                // own, so reading through it works in both cases.
                const float* at = decoder->Output();
                if (n > capacity) {
                    EXPECT_NE(at, buffer.data()) << "frames past the buffer";
                }
                got.insert(got.end(), at, at + size_t(n) * decoder->Channels());
                EXPECT_EQ(buffer.back(), -7.0f) << "written past the buffer";
            }
            ASSERT_EQ(got.size(), linear.samples.size());
            EXPECT_EQ(codecfiles::FirstDifference(got.data(), linear.samples.data(), got.size()),
                      -1);
        }
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Stream s = Load(c);
        ASSERT_GE(s.packets.size(), 8u) << "fixture " << s.path;
        // Damaging packets 5 and 7 is what requires the minimum of 8 above.
        std::fill(s.packets[5].data.begin(), s.packets[5].data.end(), 0);
        s.packets[7].data.resize(0);
        check(s, s.packets);
        if (c.kind != EsKind::kMpegAudio) continue;
        std::vector<codecfiles::Packet> pairs;
        // Pairs start at 8 to stay clear of the damaged packets, and an odd packet left at the end
        // is dropped.
        for (size_t i = 8; i + 1 < s.packets.size(); i += 2) {
            codecfiles::Packet two = s.packets[i];
            two.data.insert(two.data.end(), s.packets[i + 1].data.begin(),
                            s.packets[i + 1].data.end());
            // The frame count must cover both halves, for example 1152 + 1152 = 2304.
            two.frames += s.packets[i + 1].frames;
            pairs.push_back(std::move(two));
        }
        SCOPED_TRACE("two frames a packet");
        check(s, pairs);
    }
}

TEST(PacketDecoder, ChannelOrderAsLabels) {
    struct Expect {
        size_t index;
        AudioChannelLayoutTag tag;
    };
    const Expect cases[] = {{0, kAudioChannelLayoutTag_Stereo},
                            {1, kAudioChannelLayoutTag_Mono},
                            {2, kAudioChannelLayoutTag_MPEG_5_1_A},
                            {7, kAudioChannelLayoutTag_MPEG_5_1_A},
                            {9, kAudioChannelLayoutTag_MPEG_5_1_A}};
    for (const Expect& e : cases) {
        SCOPED_TRACE(kCases[e.index].name);
        const Stream s = Load(kCases[e.index]);
        ASSERT_FALSE(s.packets.empty()) << "fixture " << s.path;
        auto d = DecoderFor(s);
        ASSERT_TRUE(d);
        d->Decode(s.packets[0].data.data(), s.packets[0].data.size());
        EXPECT_EQ(d->LayoutTag(), e.tag);
        EXPECT_EQ(d->ChannelLabels().size(), d->Channels());
    }
}

// ffmpeg cannot encode HE-AAC; an LC stream under an explicit SBR or PS configuration makes
// the decoder run the SBR/PS tools, which is what the reader's layer detection looks at.
TEST(PacketDecoder, HeAacSignallingIsDetected) {
    const std::string path =
        codecfiles::Encoded("core22.aac", codecfiles::SourceWav(22050, 1, 1.0),
                            "ffmpeg -nostdin -v error -i {in} -c:a aac -b:a 32k {out}");
    const auto file = ddtest::ReadFile(path);
    EsScanner scanner(EsKind::kAdts);
    const auto packets = codecfiles::ScanPackets(EsKind::kAdts, file, &scanner);
    ASSERT_GT(packets.size(), 4u);
    // The description stays plain 22050 Hz mono AAC for every row, so differing results can come
    // only from the cookie.
    AudioStreamBasicDescription f = codecfiles::DescriptionOf(scanner.Info());
    struct Case {
        std::vector<uint8_t> asc;
        bool sbr, ps;
        double rate;
        uint32_t channels, frames;
    };
    // 0x13 0x88 reads as 00010 0111 0001: object type 2, rate index 7 (22050 Hz), one channel.
    // 0x2B 0x8A 0x08 starts with type 5, then the same rate and channel, rate index 4 (44100 Hz)
    // and the core type 2; 0xEB changes the first type to 29. SBR doubles the rate, so 1024 frames
    // become 2048.
    const Case cases[] = {
        {{0x13, 0x88}, false, false, 22050, 1, 1024},  // plain LC: nothing found
        // HE-AAC: mono comes out as two equal channels, the decoder being ready for PS.
        {{0x2B, 0x8A, 0x08, 0x00}, true, false, 44100, 2, 2048},
        {{0xEB, 0x8A, 0x08, 0x00}, true, true, 44100, 2, 2048},  // HE-AAC v2
    };
    for (const Case& c : cases) {
        const auto esds = BuildEsDescriptor(c.asc, EsDescriptorParams{});
        OSStatus status = -1;
        auto d = PacketDecoder::Create(f, esds.data(), esds.size(), &status);
        ASSERT_TRUE(d);
        uint32_t n = 0;
        // Each pass overwrites n, so the frame count checked below is that of the third packet.
        for (int i = 0; i < 3; ++i) n = d->Decode(packets[i].data.data(), packets[i].data.size());
        EXPECT_EQ(d->HasSbr(), c.sbr);
        EXPECT_EQ(d->HasPs(), c.ps);
        EXPECT_EQ(d->SampleRate(), c.rate);
        EXPECT_EQ(d->CoreSampleRate(), 22050.0);
        EXPECT_EQ(d->Channels(), c.channels);
        EXPECT_EQ(n, c.frames);
        EXPECT_EQ(d->ConcealedPackets(), 0u);
        // A lost packet is concealed at the output rate.
        EXPECT_EQ(d->Decode(nullptr, 0, 1024), c.frames);
    }
}

TEST(PacketDecoder, RefusesWhatItCannotDecode) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = 44100;
    f.mChannelsPerFrame = 2;
    OSStatus status = 0;
    f.mFormatID = 0x64747363;  // 'dtsc': not ours
    EXPECT_FALSE(PacketDecoder::Create(f, nullptr, 0, &status));
    // The four bytes spell 'fmt?', Core Audio's code for an unsupported format.
    EXPECT_EQ(status, 0x666D743F);
    f.mFormatID = kAudioFormatAppleLossless;  // needs its cookie
    EXPECT_FALSE(PacketDecoder::Create(f, nullptr, 0, &status));
    const uint8_t junk[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(PacketDecoder::Create(f, junk, sizeof junk, &status));
    f.mFormatID = kAudioFormatFLAC;
    EXPECT_FALSE(PacketDecoder::Create(f, junk, sizeof junk, &status));
    f.mFormatID = kAudioFormatMPEG4AAC;
    // One byte cannot hold a configuration, whose type, rate index and channel fields alone take
    // 13 bits.
    EXPECT_FALSE(PacketDecoder::Create(f, junk, 1, &status));
    // Without a cookie, AAC LC is described from the stream description.
    EXPECT_TRUE(PacketDecoder::Create(f, nullptr, 0, &status));
    EXPECT_EQ(status, 0);
    f.mFormatID = kAudioFormatMPEGLayer3;
    auto mp3 = PacketDecoder::Create(f, nullptr, 0, &status);
    ASSERT_TRUE(mp3);
    // Bytes that are no MPEG audio at all decode to silence, not to a failure.
    std::vector<uint8_t> noise(500, 0x5A);
    // A run of 0x5A has no sync word, so the silence gets its length from the frame count passed
    // in.
    EXPECT_EQ(mp3->Decode(noise.data(), noise.size(), 1152), 1152u);
    EXPECT_EQ(mp3->ConcealedPackets(), 1u);
}

TEST(CodecInfo, TableIsConsistent) {
    size_t n = 0;
    const CodecInfo* table = CodecInfoTable(n);
    ASSERT_GT(n, 10u);
    for (size_t i = 0; i < n; ++i) {
        // Comparing addresses also catches a format ID listed twice, since a lookup can return
        // only one of the two rows.
        EXPECT_EQ(FindCodecInfo(table[i].formatID), &table[i]);
        // Zero means a variable packet size, as in AudioStreamBasicDescription.
        EXPECT_EQ(table[i].bytesPerPacket, 0u);
    }
    EXPECT_EQ(FindCodecInfo(kAudioFormatMPEG4AAC)->cookie, CookieKind::kEsds);
    EXPECT_EQ(FindCodecInfo(kAudioFormatAppleLossless)->cookie, CookieKind::kAlac);
    EXPECT_EQ(FindCodecInfo(kAudioFormatFLAC)->cookie, CookieKind::kFlac);
    // PCM has no row, so callers must be ready for a null result.
    EXPECT_EQ(FindCodecInfo(kAudioFormatLinearPCM), nullptr);
}

}  // namespace

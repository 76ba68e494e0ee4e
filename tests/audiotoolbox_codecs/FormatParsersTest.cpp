// Frame headers, info frames, tags and codec configurations, against known values and against
// what independent tools (lame, ffmpeg, flac) write.
#include <gtest/gtest.h>

#include <cstring>

#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "formats/Ac3.h"
#include "formats/Adts.h"
#include "formats/Amr.h"
#include "core/Bytes.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"
#include "formats/Flac.h"
#include "formats/MpegAudio.h"
#include "formats/MpegInfoFrame.h"
#include "formats/Tags.h"

using namespace ddat;

namespace {

struct MpegCase {
    uint8_t h[4];
    bool valid;
    unsigned layer;
    uint32_t bitRate, sampleRate, channels, frameBytes, samples;
};

TEST(MpegHeader, TableOfHeaders) {
    const MpegCase cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, true, 3, 128000, 44100, 2, 417, 1152},  // MPEG-1 L3
        {{0xFF, 0xFB, 0x92, 0x64}, true, 3, 128000, 44100, 2, 418, 1152},  // padded
        {{0xFF, 0xFB, 0xE4, 0xC4}, true, 3, 320000, 48000, 1, 960, 1152},
        {{0xFF, 0xF3, 0x44, 0xC4}, true, 3, 32000, 24000, 1, 96, 576},     // MPEG-2 L3
        {{0xFF, 0xE3, 0x18, 0xC4}, true, 3, 8000, 8000, 1, 72, 576},       // MPEG-2.5 L3
        {{0xFF, 0xFD, 0xA8, 0x00}, true, 2, 192000, 32000, 2, 864, 1152},  // MPEG-1 L2
        {{0xFF, 0xFF, 0xC2, 0x04}, true, 1, 384000, 44100, 2, 420, 384},   // L1 padded
        {{0xFF, 0xFB, 0x00, 0x64}, false, 0, 0, 0, 0, 0, 0},               // free format
        {{0xFF, 0xFB, 0xF0, 0x64}, false, 0, 0, 0, 0, 0, 0},               // bad bit rate
        {{0xFF, 0xFB, 0x9C, 0x64}, false, 0, 0, 0, 0, 0, 0},               // reserved rate
        {{0xFF, 0xEB, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0},               // reserved version
        {{0xFF, 0xF9, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0},               // layer 0 (that is ADTS)
        {{0xFF, 0xFA, 0x92, 0x02}, true, 3, 128000, 44100, 2, 418, 1152},  // reserved emphasis
        {{0xFE, 0xFB, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0},               // no sync
    };
    for (const MpegCase& c : cases) {
        MpegHeader h;
        SCOPED_TRACE(testing::Message() << std::hex << int(c.h[1]) << " " << int(c.h[2]));
        ASSERT_EQ(ParseMpegHeader(c.h, h), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(h.layer, c.layer);
        EXPECT_EQ(h.bitRate, c.bitRate);
        EXPECT_EQ(h.sampleRate, c.sampleRate);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.frameBytes, c.frameBytes);
        EXPECT_EQ(h.samplesPerFrame, c.samples);
    }
}

// LAME writes its encoder delay (576) and the padding that completes the last frame; with the
// frame count they account for exactly the source's frames.
TEST(MpegInfoFrame, LameTagMatchesTheSource) {
    const std::string wav = codecfiles::SourceWav(44100, 2, 2.3);
    const int64_t frames = codecfiles::WavFrames(wav);
    struct Case {
        const char* name;
        const char* tool;
        MpegInfoFrame::Kind kind;
    };
    const Case cases[] = {
        {"lame_cbr.mp3", "lame --quiet -b 128 {in} {out}", MpegInfoFrame::Kind::kInfo},
        {"lame_vbr.mp3", "lame --quiet -V 4 {in} {out}", MpegInfoFrame::Kind::kXing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = ddtest::ReadFile(codecfiles::Encoded(c.name, wav, c.tool));
        ASSERT_GT(file.size(), 1000u);
        MpegHeader h;
        ASSERT_TRUE(ParseMpegHeader(file.data(), h));
        MpegInfoFrame info;
        ASSERT_TRUE(ParseMpegInfoFrame(file.data(), file.size(), h, info));
        EXPECT_EQ(info.kind, c.kind);
        ASSERT_TRUE(info.hasLame);
        EXPECT_EQ(std::string(info.encoder, 4), "LAME");
        EXPECT_EQ(info.encoderDelay, 576u);
        ASSERT_TRUE(info.hasFrames);
        EXPECT_EQ(int64_t(info.frames) * 1152, info.encoderDelay + frames + info.encoderPadding);
        EXPECT_EQ(info.bytes, file.size());
        // An ordinary audio frame is no info frame.
        EXPECT_FALSE(
            ParseMpegInfoFrame(file.data() + h.frameBytes, file.size() - h.frameBytes, h, info) &&
            info.kind != MpegInfoFrame::Kind::kNone);
    }
}

TEST(MpegInfoFrame, Vbri) {
    // A VBRI frame: header, 32 bytes, then "VBRI", version, delay, quality, bytes, frames.
    std::vector<uint8_t> f(417, 0);
    const uint8_t hdr[4] = {0xFF, 0xFB, 0x90, 0x64};
    std::memcpy(f.data(), hdr, 4);
    std::memcpy(f.data() + 36, "VBRI", 4);
    const uint8_t body[14] = {0, 1, 0, 0, 0, 75, 0, 1, 0, 0, 0, 0, 0x01, 0x2C};
    std::memcpy(f.data() + 40, body, sizeof body);
    MpegHeader h;
    ASSERT_TRUE(ParseMpegHeader(f.data(), h));
    MpegInfoFrame info;
    ASSERT_TRUE(ParseMpegInfoFrame(f.data(), f.size(), h, info));
    EXPECT_EQ(info.kind, MpegInfoFrame::Kind::kVbri);
    EXPECT_EQ(info.bytes, 65536u);
    EXPECT_EQ(info.frames, 300u);
    EXPECT_FALSE(info.hasLame);
}

// The encoder's padding is trimmed only from a stream that holds every frame its tag counts.
TEST(MpegInfoFrame, LamePaddingOnlyWhenEveryFrameIsThere) {
    MpegInfoFrame m;
    m.hasLame = m.hasFrames = true;
    m.frames = 100;
    m.encoderDelay = 576;
    m.encoderPadding = 1000;
    struct Case {
        int64_t audioFrames;
        int64_t valid;
        int32_t remainder;
    };
    for (const Case c : {Case{115200, 115200 - 576 - 1000, 471}, Case{-1, 115200 - 576 - 1000, 471},
                         Case{57600, 57600 - 1105, 0}, Case{1000, 0, 0}}) {
        SCOPED_TRACE(c.audioFrames);
        MpegGapless g;
        ASSERT_TRUE(LameGapless(m, 3, 1152, c.audioFrames, &g));
        EXPECT_EQ(g.priming, 576 + 529);
        EXPECT_EQ(g.valid, c.valid);
        EXPECT_EQ(g.remainder, c.remainder);
    }
    MpegGapless g;
    EXPECT_FALSE(LameGapless(m, 2, 1152, 115200, &g));
    m.hasLame = false;
    EXPECT_FALSE(LameGapless(m, 3, 1152, 115200, &g));
}

TEST(Adts, HeaderOfFfmpegStreamAndItsCookie) {
    const std::string wav = codecfiles::SourceWav(48000, 1, 1.0);
    const auto adts = ddtest::ReadFile(
        codecfiles::Encoded("mono48.aac", wav, "ffmpeg -nostdin -v error -i {in} -c:a aac {out}"));
    AdtsHeader h;
    ASSERT_GE(adts.size(), kAdtsHeaderSize);
    ASSERT_TRUE(ParseAdtsHeader(adts.data(), h));
    EXPECT_EQ(h.objectType, 2);
    EXPECT_EQ(h.sampleRate, 48000u);
    EXPECT_EQ(h.channelConfig, 1);
    EXPECT_EQ(h.rawBlocks, 1);
    EXPECT_EQ(h.headerBytes, h.crc ? 9u : 7u);

    // The same audio in MP4: its 'esds' box holds the AudioSpecificConfig we would build.
    const std::string m4a =
        codecfiles::Encoded("mono48.m4a", wav, "ffmpeg -nostdin -v error -i {in} -c:a aac {out}");
    const auto mp4 = ddtest::ReadFile(m4a);
    const std::vector<uint8_t> asc =
        MakeAudioSpecificConfig(h.objectType, h.rateIndex, h.channelConfig);
    EXPECT_EQ(asc, (std::vector<uint8_t>{0x11, 0x88}));
    const uint8_t* esds = nullptr;
    for (size_t i = 4; i + 4 < mp4.size(); ++i)
        if (std::memcmp(mp4.data() + i, "esds", 4) == 0) esds = mp4.data() + i - 4;
    ASSERT_NE(esds, nullptr);
    const size_t boxSize = LoadBE32(esds);
    const uint8_t* info;
    size_t infoSize;
    uint8_t oti = 0;
    ASSERT_TRUE(FindDecoderSpecificInfo(esds, boxSize, info, infoSize, &oti));
    EXPECT_EQ(oti, 0x40);
    // ffmpeg appends an explicit "no SBR" extension; the core configuration is ours.
    ASSERT_GE(infoSize, 2u);
    EXPECT_EQ(std::vector<uint8_t>(info, info + 2), asc);
    AudioSpecificConfig theirs;
    ASSERT_TRUE(ParseAudioSpecificConfig(info, infoSize, theirs));
    EXPECT_EQ(theirs.objectType, 2);
    EXPECT_EQ(theirs.sampleRate, 48000u);
    EXPECT_FALSE(theirs.sbr);
}

TEST(AudioSpecificConfig, ExplicitAndBackwardCompatibleSignalling) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t type;
        uint32_t rate;
        uint8_t channels;
        bool sbr, ps;
        uint32_t extRate;
    };
    const Case cases[] = {
        {{0x12, 0x10}, 2, 44100, 2, false, false, 0},  // LC 44.1k stereo
        {{0x11, 0x90}, 2, 48000, 2, false, false, 0},
        {{0x2B, 0x8A, 0x08, 0x00}, 2, 22050, 1, true, false, 44100},  // AOT 5 then LC
        {{0xEB, 0x8A, 0x08, 0x00}, 2, 22050, 1, true, true, 44100},   // AOT 29 then LC
        // LC 22.05k mono with the sync extension 0x2B7, SBR at 44.1k, then PS.
        {{0x13, 0x88, 0x56, 0xE5, 0xA5, 0x48, 0x80}, 2, 22050, 1, true, true, 44100},
    };
    for (const Case& c : cases) {
        AudioSpecificConfig asc;
        ASSERT_TRUE(ParseAudioSpecificConfig(c.bytes.data(), c.bytes.size(), asc));
        EXPECT_EQ(asc.objectType, c.type);
        EXPECT_EQ(asc.sampleRate, c.rate);
        EXPECT_EQ(asc.channelConfig, c.channels);
        EXPECT_EQ(asc.sbr, c.sbr);
        EXPECT_EQ(asc.ps, c.ps);
        EXPECT_EQ(asc.extensionRate, c.extRate);
    }
    AudioSpecificConfig asc;
    const uint8_t bad[2] = {0x17, 0x90};  // rate index 14 is reserved
    EXPECT_FALSE(ParseAudioSpecificConfig(bad, 2, asc));
    EXPECT_FALSE(ParseAudioSpecificConfig(bad, 1, asc));
}

TEST(EsDescriptor, BuiltDescriptorIsFoundInEveryCookieForm) {
    const std::vector<uint8_t> asc = {0x12, 0x10};
    EsDescriptorParams params;
    params.bufferSize = 1536;
    params.maxBitRate = 160000;
    params.avgBitRate = 128000;
    std::vector<uint8_t> es = BuildEsDescriptor(asc, params);
    ASSERT_EQ(es[0], 0x03);

    std::vector<uint8_t> withVersion = {0, 0, 0, 0};
    withVersion.insert(withVersion.end(), es.begin(), es.end());
    // QuickTime form: 'frma', then 'esds' (size, type, version and flags, descriptor).
    std::vector<uint8_t> boxes = {0, 0, 0, 12, 'f', 'r', 'm', 'a', 'm', 'p', '4', 'a'};
    const uint32_t esdsSize = static_cast<uint32_t>(12 + es.size());
    const uint8_t esdsHeader[12] = {0, 0, 0, static_cast<uint8_t>(esdsSize), 'e', 's', 'd', 's', 0,
                                    0, 0, 0};
    boxes.insert(boxes.end(), esdsHeader, esdsHeader + 12);
    boxes.insert(boxes.end(), es.begin(), es.end());

    for (const std::vector<uint8_t>* cookie : {&es, &withVersion, &boxes}) {
        const uint8_t* info = nullptr;
        size_t size = 0;
        ASSERT_TRUE(FindDecoderSpecificInfo(cookie->data(), cookie->size(), info, size));
        EXPECT_EQ(std::vector<uint8_t>(info, info + size), asc);
    }
    // Cut short anywhere, the descriptor is refused without reading past its end.
    for (size_t n = 0; n < es.size(); ++n) {
        std::vector<uint8_t> cut(es.begin(), es.begin() + static_cast<long>(n));
        const uint8_t* info;
        size_t size;
        EXPECT_FALSE(FindDecoderSpecificInfo(cut.data(), cut.size(), info, size)) << n;
    }
}

TEST(Ac3Header, FrameSizesAndChannels) {
    // AC-3: 48 kHz, frmsizecod 28 (384 kbit/s), bsid 8, acmod 7 with LFE.
    uint8_t a[16] = {0x0B, 0x77, 0, 0, 0x1C, 0x40, 0xE0, 0x40};
    // acmod 7 = 111, then cmixlev(2) surmixlev(2), lfeon: bits of byte 6 = 111 xx xx 1 ...
    a[6] = 0xE0 | 0x01;
    Ac3Header h;
    ASSERT_TRUE(ParseAc3Header(a, sizeof a, h));
    EXPECT_FALSE(h.enhanced);
    EXPECT_EQ(h.sampleRate, 48000u);
    EXPECT_EQ(h.bitRate, 384000u);
    EXPECT_EQ(h.frameBytes, 1536u);
    EXPECT_EQ(h.acmod, 7);
    EXPECT_TRUE(h.lfe);
    EXPECT_EQ(h.channels, 6);
    // 44.1 kHz: an odd frmsizecod adds a word.
    a[4] = 0x40 | 28;
    ASSERT_TRUE(ParseAc3Header(a, sizeof a, h));
    EXPECT_EQ(h.frameBytes, 1670u);
    a[4] = 0x40 | 29;
    ASSERT_TRUE(ParseAc3Header(a, sizeof a, h));
    EXPECT_EQ(h.frameBytes, 1672u);
    a[4] = 0xC0 | 28;  // fscod 3 is reserved for AC-3
    EXPECT_FALSE(ParseAc3Header(a, sizeof a, h));
    a[4] = 38;  // frmsizecod past the table
    EXPECT_FALSE(ParseAc3Header(a, sizeof a, h));
    EXPECT_FALSE(ParseAc3Header(a, 4, h));  // too short to hold a header
}

TEST(Amr, FrameSizes) {
    EXPECT_EQ(AmrFrameBytes(AmrKind::kNarrowband, 7 << 3 | 4), 32u);  // 12.2 kbit/s, Q set
    EXPECT_EQ(AmrFrameBytes(AmrKind::kNarrowband, 0 << 3), 13u);
    EXPECT_EQ(AmrFrameBytes(AmrKind::kNarrowband, 8 << 3), 6u);   // SID
    EXPECT_EQ(AmrFrameBytes(AmrKind::kNarrowband, 15 << 3), 1u);  // no data
    EXPECT_EQ(AmrFrameBytes(AmrKind::kWideband, 8 << 3), 61u);    // 23.85 kbit/s
    EXPECT_EQ(AmrFrameBytes(AmrKind::kWideband, 2 << 3), 33u);
    EXPECT_EQ(AmrFrameBytes(AmrKind::kNarrowband, 0x80), 0u);  // first bit set
    EXPECT_EQ(AmrFrameBytes(AmrKind::kNarrowband, 0x01), 0u);  // padding bits set
    const char nb[] = "#!AMR\n";
    const char wb[] = "#!AMR-WB\n";
    size_t n = 0;
    EXPECT_EQ(DetectAmrMagic(reinterpret_cast<const uint8_t*>(nb), 6, &n), AmrKind::kNarrowband);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(DetectAmrMagic(reinterpret_cast<const uint8_t*>(wb), 9, &n), AmrKind::kWideband);
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(DetectAmrMagic(reinterpret_cast<const uint8_t*>(wb), 5, &n), AmrKind::kNone);
}

TEST(Flac, StreamInfoOfFlacToolFile) {
    const std::string wav = codecfiles::SourceWav(44100, 2, 1.5);
    const auto file =
        ddtest::ReadFile(codecfiles::Encoded("tool.flac", wav, "flac -s -f -o {out} {in}"));
    FlacStreamInfo info;
    uint64_t audioAt = 0;
    ASSERT_EQ(ParseFlacFileHeader(file.data(), file.size(), info, audioAt), FlacHeaderResult::kOk);
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(int64_t(info.totalSamples), codecfiles::WavFrames(wav));
    EXPECT_EQ(info.maxBlockSize, 4096);
    FlacFrameHeader fh;
    ASSERT_TRUE(ParseFlacFrameHeader(file.data() + audioAt, file.size() - audioAt, fh));
    EXPECT_EQ(fh.number, 0u);
    EXPECT_EQ(fh.blockSize, 4096u);
    EXPECT_EQ(fh.channels, 2);
    // A changed header byte fails the CRC-8.
    std::vector<uint8_t> bad(file.begin() + static_cast<long>(audioAt),
                             file.begin() + static_cast<long>(audioAt) + 16);
    bad[4] ^= 0x01;
    EXPECT_FALSE(ParseFlacFrameHeader(bad.data(), bad.size(), fh));
    // The cookie carries the block as stored.
    const std::vector<uint8_t> cookie = MakeFlacCookie(info);
    ASSERT_EQ(cookie.size(), 42u);
    EXPECT_EQ(std::memcmp(cookie.data() + 8, file.data() + 8, 34), 0);
    // Cut inside the metadata, more bytes are asked for.
    EXPECT_EQ(ParseFlacFileHeader(file.data(), 20, info, audioAt), FlacHeaderResult::kNeedMore);
}

TEST(Tags, Id3v2AtTheStartId3v1AndApeAtTheEnd) {
    uint8_t id3[10] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x02, 0x01};  // 257 bytes of frames
    EXPECT_EQ(Id3v2TagSize(id3, 10), 267u);
    id3[5] = 0x10;  // footer present
    EXPECT_EQ(Id3v2TagSize(id3, 10), 277u);
    id3[8] = 0x80;  // not sync-safe
    EXPECT_EQ(Id3v2TagSize(id3, 10), 0u);
    EXPECT_EQ(Id3v2TagSize(id3, 9), 0u);

    std::vector<uint8_t> tail(400, 0x55);
    EXPECT_EQ(TrailingTagBytes(tail.data(), tail.size(), 10000), 0u);
    std::memcpy(tail.data() + tail.size() - 128, "TAG", 3);
    EXPECT_EQ(TrailingTagBytes(tail.data(), tail.size(), 10000), 128u);
    // An APEv2 tag with header (32) + items (68) + footer (32) before the ID3v1 tag.
    uint8_t* footer = tail.data() + tail.size() - 128 - 32;
    std::memcpy(footer, "APETAGEX", 8);
    const uint8_t fields[16] = {0xD0, 0x07, 0, 0, 100, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80};
    std::memcpy(footer + 8, fields, 16);
    EXPECT_EQ(TrailingTagBytes(tail.data(), tail.size(), 10000), 128u + 132u);
    // A tag size larger than the file is not believed.
    EXPECT_EQ(TrailingTagBytes(tail.data() + 200, 200, 200), 128u);
}

}  // namespace

// HE-AAC, made without an HE-AAC encoder: AAC LC packets stored in a CAF whose cookie
// signals SBR (and PS) explicitly. libavcodec then decodes them at twice the core rate, as
// it would a real HE-AAC stream, so the layers, the rates and the frame counts of both
// halves of the reader can be checked against ffmpeg's decode of the same file.
#include <cstring>
#include <random>

#include "Fixtures.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"
#include "formats/EsScanner.h"
#include "ByteBuilder.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

// A CAF chunk is a four-character type, a 64-bit big-endian body size and the body. The size
// leaves out the 12 bytes of type and size, and `type` must hold at least four characters.
void Chunk(std::vector<uint8_t>& caf, const char* type, const std::vector<uint8_t>& body) {
    caf.insert(caf.end(), type, type + 4);
    ddtest::AppendBE(caf, body.size(), 8);
    caf.insert(caf.end(), body.begin(), body.end());
}

// An explicitly signalled AudioSpecificConfig: SBR (object type 5) or PS (29) over AAC LC.
std::vector<uint8_t> ExplicitConfig(unsigned type, unsigned coreIndex, unsigned channels,
                                    unsigned outIndex) {
    // 5 + 4 + 4 + 4 bits, then the core's object type (5 bits) and an empty GASpecificConfig.
    const uint32_t bits = type << 27 | coreIndex << 23 | channels << 19 | outIndex << 15 | 2u << 10;
    // For SBR over stereo, (5, 7, 2, 4) gives 0x28000000 | 0x03800000 | 0x00100000 | 0x00020000 |
    // 0x800 = 0x2B920800, the bytes 2B 92 08 00. The fields end at bit 10, so the zero bits below
    // serve as the empty GASpecificConfig.
    return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

// A CAF of the ADTS file's access units, described as 'aac ' at the core rate with `config`.
std::string HeAacCaf(const std::string& name, const std::string& adts, int channels,
                     const std::vector<uint8_t>& config, uint32_t priming) {
    const auto file = ddtest::ReadFile(adts);
    const auto packets = ddat::ScanElementaryStream(ddat::EsKind::kAdts, file.data(), file.size());
    std::vector<uint8_t> caf = {'c', 'a', 'f', 'f', 0, 1, 0, 0};
    std::vector<uint8_t> desc;
    const double rate = 22050;
    // CAF stores the rate as a big-endian double, so its bit pattern is copied to an integer that
    // AppendBE can write byte by byte.
    uint64_t bitsOfRate;
    std::memcpy(&bitsOfRate, &rate, 8);
    ddtest::AppendBE(desc, bitsOfRate, 8);
    desc.insert(desc.end(), {'a', 'a', 'c', ' '});
    ddtest::AppendBE(desc, 0, 4);
    // Zero bytes per packet means that packet sizes vary, which makes the 'pakt' chunk necessary
    // to find the packets.
    ddtest::AppendBE(desc, 0, 4);
    // The framing is the core's 1024, not the 2048 that SBR gives: only the cookie tells of the
    // richer layers.
    ddtest::AppendBE(desc, 1024, 4);
    ddtest::AppendBE(desc, uint32_t(channels), 4);
    ddtest::AppendBE(desc, 0, 4);
    Chunk(caf, "desc", desc);
    Chunk(caf, "kuki", ddat::BuildEsDescriptor(config, ddat::EsDescriptorParams{}));
    std::vector<uint8_t> pakt;
    // The packet table's header is the packet count, the valid frames, the priming and the
    // remainder, all counted in core-rate frames. Priming and valid frames must add up to packets
    // * 1024: 66 packets with 1024 of priming leave 66560. The subtraction is unsigned, so the
    // priming may not exceed the total.
    ddtest::AppendBE(pakt, packets.size(), 8);
    const uint64_t frames = packets.size() * 1024;
    ddtest::AppendBE(pakt, frames - priming, 8);
    ddtest::AppendBE(pakt, priming, 4);
    ddtest::AppendBE(pakt, 0, 4);
    // A 'data' chunk starts with a four-byte edit count; the first packet follows it.
    std::vector<uint8_t> data = {0, 0, 0, 0};
    for (const auto& p : packets) {
        std::vector<uint8_t> v;
        // Sizes are written in groups of seven bits, highest group first, with the top bit set on
        // all bytes but the last. Building from the low end, 300 gives 2C, then 82 in front of it:
        // 82 2C. A size below 128 takes one byte.
        for (uint32_t s = p.size;; s >>= 7) {
            v.insert(v.begin(), uint8_t((s & 0x7F) | (v.empty() ? 0 : 0x80)));
            if (s < 0x80) break;
        }
        pakt.insert(pakt.end(), v.begin(), v.end());
        // Packets go into the data in the order of their table entries, with nothing between them,
        // because a reader finds each offset by adding up the sizes before it.
        data.insert(data.end(), file.begin() + p.offset, file.begin() + p.offset + p.size);
    }
    Chunk(caf, "pakt", pakt);
    Chunk(caf, "data", data);
    const std::string path = ddtest::TempDir("cx-he") + "/" + name;
    ddtest::WriteFile(path, caf.data(), caf.size());
    return path;
}

// Asks for the size first, then fetches that many bytes. The checks are EXPECT because gtest's
// ASSERT macros need a function returning void; a failed size query that leaves `size` at 0 yields
// an empty list, which the caller's count check catches.
std::vector<AudioFormatListItem> FormatList(AudioFileID file) {
    UInt32 size = 0;
    EXPECT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyFormatList, &size, nullptr), noErr);
    std::vector<AudioFormatListItem> items(size / sizeof(AudioFormatListItem));
    EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFormatList, &size, items.data()), noErr);
    return items;
}

// `name` is the stem of both the .aac and the .caf file. `coreChannels` counts what the AAC LC
// packets carry, so the PS case has 1 here although its richest layer is stereo.
struct HeCase {
    const char* name;
    unsigned objectType;  // 5: SBR, 29: SBR and PS
    int coreChannels;
};

class HeAac : public ::testing::TestWithParam<HeCase> {};

TEST_P(HeAac, LayersRatesAndSamples) {
    const HeCase& h = GetParam();
    // Three seconds at the core rate. Noise substitution is turned off in the encoder, since it
    // has a decoder fill bands with generated noise and the decodes are compared sample for sample
    // below.
    const std::string adts = ddtest::Fixture(
        std::string(h.name) + ".aac", "ffmpeg -nostdin -v error -i " +
                                          ddtest::Quote(SourceWav(22050, h.coreChannels, 66150)) +
                                          " -c:a aac -aac_pns 0 -b:a 64k -f adts {out}");
    ASSERT_FALSE(adts.empty());
    // Core 22050 Hz (index 7), output 44100 Hz (index 4); 1024 + 1024 frames of priming.
    const std::string path = HeAacCaf(std::string(h.name) + ".caf", adts, h.coreChannels,
                                      ExplicitConfig(h.objectType, 7, h.coreChannels, 4), 1024);
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    // 'dfmt' is the base layer; 'flst' the layers, richest first.
    const AudioStreamBasicDescription base = DataFormat(f.file);
    EXPECT_EQ(base.mFormatID, kAudioFormatMPEG4AAC);
    EXPECT_EQ(base.mSampleRate, 22050);
    EXPECT_EQ(base.mFramesPerPacket, 1024u);
    const auto list = FormatList(f.file);
    const bool ps = h.objectType == 29;
    ASSERT_EQ(list.size(), ps ? 3u : 2u);
    // `i` steps over the PS layer when there is one, so the same checks cover HE and LC at entries
    // 1 and 2 with PS, or 0 and 1 without.
    size_t i = 0;
    if (ps) {
        EXPECT_EQ(list[i].mASBD.mFormatID, kAudioFormatMPEG4AAC_HE_V2);
        EXPECT_EQ(list[i].mASBD.mChannelsPerFrame, 2u);
        EXPECT_EQ(list[i].mASBD.mSampleRate, 44100);
        EXPECT_EQ(list[i].mASBD.mFramesPerPacket, 2048u);
        EXPECT_EQ(list[i].mChannelLayoutTag, kAudioChannelLayoutTag_Stereo);
        ++i;
    }
    EXPECT_EQ(list[i].mASBD.mFormatID, kAudioFormatMPEG4AAC_HE);
    // Without PS the layer keeps the core's channels: for cx-hev2 this entry is mono while the one
    // before it is stereo.
    EXPECT_EQ(list[i].mASBD.mChannelsPerFrame, UInt32(h.coreChannels));
    EXPECT_EQ(list[i].mASBD.mSampleRate, 44100);
    EXPECT_EQ(list[i].mASBD.mFramesPerPacket, 2048u);
    ++i;
    EXPECT_EQ(list[i].mASBD.mFormatID, kAudioFormatMPEG4AAC);
    EXPECT_EQ(list[i].mASBD.mSampleRate, 22050);
    EXPECT_EQ(list[i].mASBD.mFramesPerPacket, 1024u);

    // ExtAudioFile reads the richest layer: full rate and channel count.
    ASSERT_EQ(ExtAudioFileWrapAudioFileID(f.file, false, &f.ext), noErr);
    AudioStreamBasicDescription layer{};
    UInt32 size = sizeof layer;
    ASSERT_EQ(ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_FileDataFormat, &size, &layer),
              noErr);
    EXPECT_EQ(layer.mFormatID, list[0].mASBD.mFormatID);
    EXPECT_EQ(layer.mSampleRate, 44100);
    ExtAudioFileDispose(f.ext);
    // Cleared so that `f` does not keep a handle that has just been disposed of.
    f.ext = nullptr;

    // Twice the base layer's frames, priming left out; the samples are ffmpeg's from the end
    // of the priming on.
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> ours = DecodeFile(path, &ch, &frames);
    // The packet count is worked back from the decoded length plus 2048 frames, the 1024 of core
    // priming at twice the rate. The division rounds down, so the frame check below holds only for
    // whole packets: 133120 frames give 66 packets and 66 * 2048 - 2048 = 133120 again, while
    // 133121 would fail.
    const int64_t packets = int64_t(ours.size() / ch + 2048) / 2048;
    EXPECT_EQ(ch, ps ? 2u : uint32_t(h.coreChannels));
    EXPECT_EQ(frames, packets * 2048 - 2048);
    std::vector<float> ref = FfmpegFloat(path, "");
    // Only plain SBR over a mono core gets here; with PS `ch` is 2. Each pair is checked to be
    // equal before its second sample is dropped.
    if (ref.size() == 2 * (ours.size() + 2048) && ch == 1) {
        // ffmpeg's tool keeps the two equal channels a mono stream with SBR decodes to.
        std::vector<float> first(ref.size() / 2);
        for (size_t k = 0; k < first.size(); ++k) {
            first[k] = ref[2 * k];
            ASSERT_EQ(ref[2 * k], ref[2 * k + 1]);
        }
        ref = first;
    }
    // ffmpeg's decode still holds the priming, 2048 frames of `ch` samples. This must stop the
    // test on a mismatch, as the next line steps past that many samples.
    ASSERT_EQ(ref.size(), ours.size() + 2048 * ch);
    EXPECT_TRUE(SameSamples(std::vector<float>(ref.begin() + 2048 * ch, ref.end()), ours));

    // Seeks land at the output rate's frames.
    OpenFile g;
    ASSERT_EQ(OpenPath(path, &g.file), noErr);
    ASSERT_EQ(WrapFloat(g.file, &g.ext), noErr);
    std::mt19937 rng(2);
    // Both bounds are inclusive: the last start, frames - 3000, still leaves a full read of 3000
    // frames, so a short read is a failure and not the end of the file.
    std::uniform_int_distribution<int64_t> at(0, frames - 3000);
    std::vector<float> buffer(3000 * ch);
    for (int k = 0; k < 50; ++k) {
        const int64_t start = at(rng);
        ASSERT_EQ(ExtAudioFileSeek(g.ext, start), noErr);
        // The list and `n` are set afresh for each read, because ExtAudioFileRead writes the
        // resulting byte size and frame count back into them.
        AudioBufferList l{1, {{ch, UInt32(buffer.size() * 4), buffer.data()}}};
        UInt32 n = 3000;
        ASSERT_EQ(ExtAudioFileRead(g.ext, &n, &l), noErr);
        ASSERT_EQ(n, 3000u);
        const std::vector<float> want(ours.begin() + start * ch, ours.begin() + (start + n) * ch);
        ASSERT_TRUE(SameSamples(want, buffer)) << "seek to " << start;
    }
}

// The base layer, converted on its own, comes out at the core rate: 1024 frames a packet.
TEST(HeAacBase, DecodesAtTheCoreRate) {
    const std::string adts = ddtest::Fixture(
        "cx-he.aac", "ffmpeg -nostdin -v error -i " + ddtest::Quote(SourceWav(22050, 2, 66150)) +
                         " -c:a aac -aac_pns 0 -b:a 64k -f adts {out}");
    ASSERT_FALSE(adts.empty());
    // With no priming declared, the file's own name keeps it apart from cx-he.caf, which is made
    // from the same encoder command but declares 1024 frames.
    const std::string path = HeAacCaf("cx-he-base.caf", adts, 2, ExplicitConfig(5, 7, 2, 4), 0);
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    const AudioStreamBasicDescription base = DataFormat(f.file);
    AudioStreamBasicDescription out{};
    out.mSampleRate = base.mSampleRate;
    out.mFormatID = kAudioFormatLinearPCM;
    out.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    out.mBitsPerChannel = 32;
    out.mChannelsPerFrame = 2;
    out.mBytesPerFrame = out.mBytesPerPacket = 8;
    out.mFramesPerPacket = 1;
    AudioConverterRef conv = nullptr;
    ASSERT_EQ(AudioConverterNew(&base, &out, &conv), noErr);
    UInt32 size = 0;
    ASSERT_EQ(AudioFileGetPropertyInfo(f.file, kAudioFilePropertyMagicCookieData, &size, nullptr),
              noErr);
    std::vector<uint8_t> cookie(size);
    ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyMagicCookieData, &size, cookie.data()),
              noErr);
    // The cookie still signals SBR. The input description, plain AAC at 22050 Hz, is what asks for
    // the core alone, and the total at the end shows whether the converter kept to it.
    ASSERT_EQ(AudioConverterSetProperty(conv, kAudioConverterDecompressionMagicCookie, size,
                                        cookie.data()),
              noErr);
    // State kept between callbacks. The converter reads the packets and descriptions after the
    // callback has returned, so both buffers live here and not in the callback's locals.
    struct Feed {
        AudioFileID file;
        int64_t next = 0;
        std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
        AudioStreamPacketDescription d[16] = {};
    } feed{f.file};
    // The lambda captures nothing, as it must convert to a plain function pointer; its state
    // arrives through `user`.
    auto proc = [](AudioConverterRef, UInt32* n, AudioBufferList* io,
                   AudioStreamPacketDescription** desc, void* user) -> OSStatus {
        auto* s = static_cast<Feed*>(user);
        // No more than 16 packets a call, the length of `d`, however many are asked for. `bytes`
        // goes in as the buffer's capacity and comes back as the bytes read.
        UInt32 packets = std::min<UInt32>(*n, 16), bytes = UInt32(s->bytes.size());
        OSStatus st = AudioFileReadPacketData(s->file, false, &bytes, s->d, s->next, &packets,
                                              s->bytes.data());
        // Advances by the packets actually read, which may be fewer than asked. At the end of the
        // file the count is zero, which tells the converter that its input is over.
        s->next += packets;
        *n = packets;
        io->mBuffers[0].mData = s->bytes.data();
        io->mBuffers[0].mDataByteSize = bytes;
        // AAC packets differ in size, so the converter needs their descriptions to tell them
        // apart; the pointer may be null when a caller does not want them.
        if (desc) *desc = s->d;
        return st;
    };
    std::vector<float> chunk(4096 * 2);
    int64_t total = 0;
    while (true) {
        AudioBufferList list{1, {{2, UInt32(chunk.size() * 4), chunk.data()}}};
        UInt32 frames = 4096;
        ASSERT_EQ(AudioConverterFillComplexBuffer(conv, proc, &feed, &frames, &list, nullptr),
                  noErr);
        // Success with no frames is the end of the stream, after the converter has handed out what
        // it still held.
        if (frames == 0) break;
        total += frames;
    }
    AudioConverterDispose(conv);
    // `feed.next` is now the number of packets read. For 66 packets the core gives 67584 frames;
    // decoding with SBR would give twice that, and trimmed priming would give fewer.
    EXPECT_EQ(total, feed.next * 1024);
}

INSTANTIATE_TEST_SUITE_P(Signalled, HeAac,
                         ::testing::Values(HeCase{"cx-he", 5, 2}, HeCase{"cx-he-mono", 5, 1},
                                           HeCase{"cx-hev2", 29, 1}),
                         [](const ::testing::TestParamInfo<HeCase>& info) {
                             std::string s = info.param.name;
                             // gtest allows only letters, digits and underscores in these names,
                             // so cx-he-mono becomes cx_he_mono. The cast is needed because
                             // isalnum is undefined for negative char values.
                             for (char& c : s)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return s;
                         });

// 'acif' lists the HE layers; 'fmti' completes their descriptions.
TEST(HeAacFormats, DecodableAndCompleted) {
    UInt32 size = 0;
    ASSERT_EQ(AudioFormatGetPropertyInfo(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &size),
              noErr);
    std::vector<AudioFormatID> ids(size / 4);
    ASSERT_EQ(
        AudioFormatGetProperty(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &size, ids.data()),
        noErr);
    for (AudioFormatID id :
         {kAudioFormatMPEG4AAC, kAudioFormatMPEG4AAC_HE, kAudioFormatMPEG4AAC_HE_V2,
          kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2, kAudioFormatMPEGLayer3, kAudioFormatAC3,
          kAudioFormatEnhancedAC3, kAudioFormatAppleLossless, kAudioFormatFLAC, kAudioFormatAMR,
          kAudioFormatAMR_WB})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << StatusText(OSStatus(id));
    const std::pair<AudioFormatID, UInt32> framing[] = {{kAudioFormatMPEG4AAC, 1024},
                                                        {kAudioFormatMPEG4AAC_HE, 2048},
                                                        {kAudioFormatMPEG4AAC_HE_V2, 2048},
                                                        {kAudioFormatMPEGLayer3, 1152},
                                                        {kAudioFormatMPEGLayer1, 384},
                                                        {kAudioFormatAC3, 1536},
                                                        {kAudioFormatAMR, 160}};
    for (const auto& [id, frames] : framing) {
        // Only the rate, format and channels are given. The framing starts at zero, so a right
        // value afterwards must have come from the call.
        AudioStreamBasicDescription d{};
        d.mSampleRate = 44100;
        d.mFormatID = id;
        d.mChannelsPerFrame = 2;
        size = sizeof d;
        ASSERT_EQ(AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &d),
                  noErr);
        EXPECT_EQ(d.mFramesPerPacket, frames) << StatusText(OSStatus(id));
        // Zero marks packets of varying size; the field was zero going in, so this checks that the
        // call does not make up a fixed size.
        EXPECT_EQ(d.mBytesPerPacket, 0u);
    }
}

}  // namespace

// AudioConverter from compressed formats to linear PCM, fed through the input procedure
// with packet descriptions, as the reader's packet loop feeds it: the file's cookie through
// 'dmgc', 'prim' leading frames dropped (again after a reset), 'acid'/'acod', concealment.
#include <cstring>
#include <random>

#include "Fixtures.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

// Feeds a file's packets, read with AudioFileReadPacketData, from `next` on.
struct Feeder {
    // Borrowed: the tests set it from an Opened, which must outlive the Feeder's use.
    AudioFileID file = nullptr;
    int64_t next = 0;
    bool describe = true;  // hand the descriptions over
    int64_t damaged = -1;  // this packet's bytes are replaced by noise
    // The converter is handed pointers into this buffer and into `descriptions`, so both live in
    // the Feeder and outlast each call of Proc. Neither is resized after construction.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
    std::vector<AudioStreamPacketDescription> descriptions =
        std::vector<AudioStreamPacketDescription>(64);

    // The converter's input procedure. It reads the next packets from the file, optionally spoils
    // one, and lends out its own buffers. Zero packets with noErr tell the converter that the
    // input has ended.
    static OSStatus Proc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* io,
                         AudioStreamPacketDescription** outDescriptions, void* user) {
        auto* f = static_cast<Feeder*>(user);
        // `descriptions` has 64 entries, so a larger request is cut down; the converter calls
        // again for the rest.
        UInt32 n = std::min<UInt32>(*ioPackets, 64);
        // Goes in as the room in the buffer and comes back as the bytes read.
        UInt32 bytes = UInt32(f->buffer.size());
        OSStatus st = AudioFileReadPacketData(f->file, false, &bytes, f->descriptions.data(),
                                              f->next, &n, f->buffer.data());
        if (st != noErr) return st;
        // `next` is still the first packet of this batch. With next 10, n 16 and damaged 20 the
        // test holds and entry 10 is hit; the default of -1 is below any `next` and never matches.
        if (f->damaged >= f->next && f->damaged < f->next + n) {
            const auto& d = f->descriptions[size_t(f->damaged - f->next)];
            // Only the payload changes. The packet keeps its size and description, so the
            // converter gets a well-framed packet that holds noise.
            std::mt19937 rng(1);
            for (UInt32 i = 0; i < d.mDataByteSize; ++i)
                f->buffer[size_t(d.mStartOffset) + i] = uint8_t(rng());
        }
        f->next += n;
        *ioPackets = n;
        io->mBuffers[0].mData = f->buffer.data();
        io->mBuffers[0].mDataByteSize = bytes;
        // The converter may pass no place for descriptions. With `describe` off it gets a null
        // pointer instead, which PacketsOfVaryingSizeNeedTheirDescriptions relies on.
        if (outDescriptions) *outDescriptions = f->describe ? f->descriptions.data() : nullptr;
        return noErr;
    }
};

// Keeps the input's rate and channel count, so the converter only decodes and the samples can be
// compared directly. Stereo gives 8 bytes per interleaved frame.
AudioStreamBasicDescription FloatOf(const AudioStreamBasicDescription& in) {
    AudioStreamBasicDescription c{};
    c.mSampleRate = in.mSampleRate;
    c.mFormatID = kAudioFormatLinearPCM;
    c.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    c.mBitsPerChannel = 32;
    c.mChannelsPerFrame = in.mChannelsPerFrame;
    c.mBytesPerFrame = c.mBytesPerPacket = 4 * in.mChannelsPerFrame;
    c.mFramesPerPacket = 1;
    return c;
}

// Fills until the converter ends (or fails); the status of the last fill in *status.
std::vector<float> Drain(AudioConverterRef conv, Feeder& feeder, uint32_t ch, OSStatus* status) {
    std::vector<float> out;
    std::vector<float> chunk(4096 * ch);
    while (true) {
        AudioBufferList list{1, {{ch, UInt32(chunk.size() * 4), chunk.data()}}};
        // Set again on each turn, because the call replaces the requested count with the frames it
        // delivered.
        UInt32 frames = 4096;
        *status =
            AudioConverterFillComplexBuffer(conv, Feeder::Proc, &feeder, &frames, &list, nullptr);
        // Appended before the status is looked at, so frames delivered along with an error are
        // kept as well.
        out.insert(out.end(), chunk.begin(), chunk.begin() + size_t(frames) * ch);
        if (*status != noErr || frames == 0) break;
    }
    return out;
}

struct Opened {
    OpenFile file;
    AudioStreamBasicDescription format{};
    std::vector<uint8_t> cookie;
    AudioConverterRef converter = nullptr;
    // The destructor body runs before the members are destroyed, so the converter is gone before
    // `file` is.
    ~Opened() {
        if (converter) AudioConverterDispose(converter);
    }
};

// The ASSERT macros return from this function only, which is why it is void; a test that calls it
// carries on after a failure here.
void Open(const std::string& path, Opened* o, bool setCookie = true) {
    ASSERT_EQ(OpenPath(path, &o->file.file), noErr);
    o->format = DataFormat(o->file.file);
    const AudioStreamBasicDescription out = FloatOf(o->format);
    ASSERT_EQ(AudioConverterNew(&o->format, &out, &o->converter), noErr);
    UInt32 size = 0;
    // A file without a cookie fails this query, which is no error: `cookie` stays empty and the
    // converter is left as created.
    if (AudioFileGetPropertyInfo(o->file.file, kAudioFilePropertyMagicCookieData, &size, nullptr) ==
        noErr) {
        o->cookie.resize(size);
        ASSERT_EQ(AudioFileGetProperty(o->file.file, kAudioFilePropertyMagicCookieData, &size,
                                       o->cookie.data()),
                  noErr);
        // The cookie is stored in `o` even when it is not set, so a test can apply it later.
        if (setCookie) {
            ASSERT_EQ(
                AudioConverterSetProperty(o->converter, kAudioConverterDecompressionMagicCookie,
                                          size, o->cookie.data()),
                noErr);
        }
    }
}

TEST(Converter, DecodesPacketsWithTheirDescriptions) {
    for (const char* name :
         {"cx.aac", "cx-vbr.mp3", "cx.ac3", "cx.eac3", "cx.flac", "cx.amr", "cx-alac.caf"}) {
        SCOPED_TRACE(name);
        const std::string path = MakeFixture(FindCase(name));
        Opened o;
        Open(path, &o);
        AudioStreamBasicDescription d{};
        UInt32 size = sizeof d;
        ASSERT_EQ(AudioConverterGetProperty(
                      o.converter, kAudioConverterCurrentInputStreamDescription, &size, &d),
                  noErr);
        // The whole struct is compared, so the fields the file leaves at zero must come back as
        // zero too.
        EXPECT_EQ(std::memcmp(&d, &o.format, sizeof d), 0);
        ASSERT_EQ(AudioConverterGetProperty(
                      o.converter, kAudioConverterCurrentOutputStreamDescription, &size, &d),
                  noErr);
        const AudioStreamBasicDescription out = FloatOf(o.format);
        EXPECT_EQ(std::memcmp(&d, &out, sizeof d), 0);
        Feeder feeder;
        feeder.file = o.file.file;
        OSStatus st = noErr;
        const std::vector<float> ours = Drain(o.converter, feeder, o.format.mChannelsPerFrame, &st);
        EXPECT_EQ(st, noErr) << StatusText(st);
        // No packet table is applied here: every decoded frame comes out (LAME's priming too),
        // which is ffmpeg's decode for all but the MP3 (trimmed by ffmpeg's demuxer).
        if (std::string(name) != "cx-vbr.mp3") {
            EXPECT_TRUE(SameSamples(FfmpegFloat(path, ""), ours));
        } else {
            // Here only a lower bound is checked: more samples than the fixture's frames times its
            // two channels, since the priming is still in.
            EXPECT_GT(ours.size(), size_t(FindCase(name).frames) * 2);
        }
    }
}

TEST(Converter, PrimingFramesAreDroppedAgainAfterAReset) {
    // Without PNS: a reset decoder's noise generator runs on. More than one packet of priming,
    // so that the frames compared do not depend on what the decoder held before the reset.
    const std::string path = MakeFixture(FindCase("cx-nopns.aac"));
    Opened o;
    Open(path, &o);
    // With 1024 frames to an AAC packet, 1500 drops the first packet and 476 frames of the second.
    // Nothing is trimmed at the end.
    const AudioConverterPrimeInfo prime{1500, 0};
    ASSERT_EQ(
        AudioConverterSetProperty(o.converter, kAudioConverterPrimeInfo, sizeof prime, &prime),
        noErr);
    const std::vector<float> ref = FfmpegFloat(path, "");
    const uint32_t ch = o.format.mChannelsPerFrame;
    // The priming is set once, before the loop, so the second round passes only if the reset makes
    // the converter drop those frames anew.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A new Feeder starts again at packet 0; the reset does not rewind the input.
        Feeder feeder;
        feeder.file = o.file.file;
        OSStatus st = noErr;
        const std::vector<float> ours = Drain(o.converter, feeder, ch, &st);
        EXPECT_EQ(st, noErr);
        // The reference holds interleaved samples, so 1500 frames are 3000 floats in stereo.
        EXPECT_TRUE(SameSamples(std::vector<float>(ref.begin() + 1500 * ch, ref.end()), ours));
        ASSERT_EQ(AudioConverterReset(o.converter), noErr);
    }
}

TEST(Converter, CookieFormatsDecodeOnceTheyHaveTheirCookie) {
    const std::string path = MakeFixture(FindCase("cx-alac.caf"));
    Opened o;
    Open(path, &o, false);
    Feeder feeder;
    feeder.file = o.file.file;
    OSStatus st = noErr;
    const uint32_t ch = o.format.mChannelsPerFrame;
    EXPECT_TRUE(Drain(o.converter, feeder, ch, &st).empty());
    EXPECT_NE(st, noErr);  // without its configuration ALAC cannot be decoded
    ASSERT_EQ(AudioConverterSetProperty(o.converter, kAudioConverterDecompressionMagicCookie,
                                        UInt32(o.cookie.size()), o.cookie.data()),
              noErr);
    // The failed attempt is cleared before decoding again, and a second Feeder supplies the
    // packets from the start, as the first may have moved on.
    ASSERT_EQ(AudioConverterReset(o.converter), noErr);
    Feeder again;
    again.file = o.file.file;
    EXPECT_TRUE(SameSamples(FfmpegFloat(path, ""), Drain(o.converter, again, ch, &st)));
    // A cookie it cannot use is refused, and the one it has stays.
    const uint8_t junk[5] = {1, 2, 3, 4, 5};
    EXPECT_NE(AudioConverterSetProperty(o.converter, kAudioConverterDecompressionMagicCookie,
                                        sizeof junk, junk),
              noErr);
    UInt32 size = 0;
    ASSERT_EQ(AudioConverterGetPropertyInfo(o.converter, kAudioConverterDecompressionMagicCookie,
                                            &size, nullptr),
              noErr);
    // Only the size is checked: it must be that of the good cookie, not the 5 bytes of junk.
    EXPECT_EQ(size, o.cookie.size());
}

TEST(Converter, PacketsOfVaryingSizeNeedTheirDescriptions) {
    Opened o;
    Open(MakeFixture(FindCase("cx.aac")), &o);
    Feeder feeder;
    feeder.file = o.file.file;
    feeder.describe = false;
    OSStatus st = noErr;
    // The samples are ignored; what counts is the status that ended the loop.
    Drain(o.converter, feeder, o.format.mChannelsPerFrame, &st);
    EXPECT_EQ(st, kAudioConverterErr_RequiresPacketDescriptionsError);
}

TEST(Converter, DamagedPacketsBecomeSilenceOfTheirLength) {
    for (const char* name : {"cx-nopns.aac", "cx-vbr.mp3", "cx.ac3", "cx.flac", "cx-alac.caf"}) {
        SCOPED_TRACE(name);
        const std::string path = MakeFixture(FindCase(name));
        // Two converters over the same file keep the clean and the damaged decode from sharing any
        // state.
        Opened clean, hit;
        Open(path, &clean);
        Open(path, &hit);
        const uint32_t ch = clean.format.mChannelsPerFrame;
        const uint32_t fpp = clean.format.mFramesPerPacket;
        Feeder a, b;
        a.file = clean.file.file;
        b.file = hit.file.file;
        b.damaged = 20;
        OSStatus st = noErr;
        const std::vector<float> good = Drain(clean.converter, a, ch, &st);
        const std::vector<float> bad = Drain(hit.converter, b, ch, &st);
        EXPECT_EQ(st, noErr);
        // Equal length shows that the damaged packet was replaced and not dropped, so later audio
        // keeps its place in time.
        ASSERT_EQ(bad.size(), good.size());
        // Packet 20's place is silent; what comes before it is untouched.
        const size_t from = size_t(20) * fpp * ch;
        // Offsets are in floats: with 1024 frames per packet and two channels, packet 20 starts at
        // 20 * 1024 * 2 = 40960.
        EXPECT_TRUE(SameSamples(std::vector<float>(good.begin(), good.begin() + long(from)),
                                std::vector<float>(bad.begin(), bad.begin() + long(from))));
        // The silence must be exact zeros over the whole packet. Samples after it are not
        // compared, since a codec that overlaps its frames may still be recovering there.
        for (size_t i = from; i < from + size_t(fpp) * ch; ++i) ASSERT_EQ(bad[i], 0.0f) << i;
    }
}

}  // namespace

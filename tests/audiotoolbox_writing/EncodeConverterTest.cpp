// AudioConverter from linear PCM to AAC: the descriptions it takes, its bit-rate properties as
// the catalogue's probe uses them, and encoding through AudioConverterFillComplexBuffer.
#include <cstring>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

// What the catalogue's probe converts from: 44.1 kHz 16-bit big-endian stereo.
const AudioStreamBasicDescription kProbeInput{44100, kAudioFormatLinearPCM, 0x0E, 4, 1, 4, 2, 16,
                                              0};

// A rate or channel count of zero stays blank in the description, for the converter to fill in
// from its input. Bytes per packet is zero because AAC packets vary in size, while the 1024 frames
// per packet are fixed.
AudioStreamBasicDescription Aac(double rate = 0, UInt32 channels = 0) {
    return {rate, Fcc("aac "), 0, 0, 1024, 0, channels, 0, 0};
}

// Holds one converter for the length of a scope. A constructor cannot return a status, so the
// result of AudioConverterNew is kept in `status`, and a test checks that before it uses `ref`.
struct Converter {
    AudioConverterRef ref = nullptr;
    OSStatus status = noErr;
    Converter(const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out) {
        status = AudioConverterNew(&in, &out, &ref);
    }
    ~Converter() {
        // After a refused creation `ref` is still null, and there is nothing to dispose of.
        if (ref) AudioConverterDispose(ref);
    }
};

// Asks for the size first, then for the ranges themselves. The list belongs to the bit-rate mode
// in force at the time, so set the mode before calling this.
std::vector<AudioValueRange> BitRates(AudioConverterRef c) {
    UInt32 size = 0;
    EXPECT_EQ(
        AudioConverterGetPropertyInfo(c, kAudioConverterApplicableEncodeBitRates, &size, nullptr),
        noErr);
    std::vector<AudioValueRange> r(size / sizeof(AudioValueRange));
    EXPECT_EQ(
        AudioConverterGetProperty(c, kAudioConverterApplicableEncodeBitRates, &size, r.data()),
        noErr);
    return r;
}

// A failed read is reported here as a test failure, and the caller then normally sees the initial
// 0.
UInt32 Get32(AudioConverterRef c, AudioConverterPropertyID id) {
    UInt32 v = 0, size = 4;
    EXPECT_EQ(AudioConverterGetProperty(c, id, &size, &v), noErr);
    return v;
}

// Hands the status back instead of checking it, since callers use it for values that must be
// accepted as well as for values that must be refused.
OSStatus Set32(AudioConverterRef c, AudioConverterPropertyID id, UInt32 v) {
    return AudioConverterSetProperty(c, id, 4, &v);
}

TEST(EncodeConverter, TakesTheInputsRateAndChannelsWhereTheOutputLeavesThemOut) {
    Converter c(kProbeInput, Aac());
    ASSERT_EQ(c.status, noErr);
    AudioStreamBasicDescription out{};
    UInt32 size = sizeof out;
    ASSERT_EQ(AudioConverterGetProperty(c.ref, kAudioConverterCurrentOutputStreamDescription, &size,
                                        &out),
              noErr);
    EXPECT_EQ(out.mSampleRate, 44100);
    EXPECT_EQ(out.mChannelsPerFrame, 2u);
    EXPECT_EQ(out.mFormatID, Fcc("aac "));
    EXPECT_EQ(out.mFramesPerPacket, 1024u);
    // The largest AAC packet is 6144 bits for each channel: 2 * 6144 / 8 = 1536 bytes for stereo.
    EXPECT_EQ(Get32(c.ref, kAudioConverterPropertyMaximumOutputPacketSize), 1536u);
    AudioConverterPrimeInfo prime{};
    size = sizeof prime;
    ASSERT_EQ(AudioConverterGetProperty(c.ref, kAudioConverterPrimeInfo, &size, &prime), noErr);
    // The encoder's delay is one whole packet, and it can be read before any input has been
    // supplied.
    EXPECT_EQ(prime.leadingFrames, 1024u);
}

TEST(EncodeConverter, RefusesWhatItCannotEncode) {
    struct Row {
        const char* what;
        AudioStreamBasicDescription in, out;
    };
    // Rate and channels are filled in, so that the AAC to AAC row is refused for its input format
    // and not for a blank field.
    const AudioStreamBasicDescription aacIn = Aac(44100, 2);
    // Each row pairs a description with one property that rules it out. In the planar row, the
    // flags 0x29 combine float (0x01), packed (0x08) and non-interleaved (0x20).
    const Row rows[] = {
        {"HE-AAC at 11025 Hz",
         writefiles::FloatFormat(11025, 2),
         {0, Fcc("aach"), 0, 0, 0, 0, 0, 0, 0}},
        {"HE-AAC with 3 channels",
         writefiles::FloatFormat(44100, 3),
         {0, Fcc("aach"), 0, 0, 0, 0, 0, 0, 0}},
        {"HE-AAC in 1024-frame packets",
         writefiles::FloatFormat(44100, 2),
         {0, Fcc("aach"), 0, 0, 1024, 0, 0, 0, 0}},
        {"HE-AAC v2 from mono",
         writefiles::FloatFormat(44100, 1),
         {0, Fcc("aacp"), 0, 0, 0, 0, 0, 0, 0}},
        {"HE-AAC v2 from three channels",
         writefiles::FloatFormat(44100, 3),
         {0, Fcc("aacp"), 0, 0, 0, 0, 0, 0, 0}},
        {"AAC to AAC", aacIn, Aac()},
        {"seven channels", writefiles::FloatFormat(44100, 7), Aac()},
        {"nine channels", writefiles::FloatFormat(44100, 9), Aac()},
        {"7350 Hz", writefiles::FloatFormat(7350, 2), Aac()},
        {"a fractional rate", writefiles::FloatFormat(44100.5, 2), Aac()},
        {"192 kHz", writefiles::FloatFormat(192000, 2), Aac()},
        {"another rate", writefiles::FloatFormat(48000, 2), Aac(44100, 2)},
        {"another channel count", writefiles::FloatFormat(44100, 2), Aac(44100, 1)},
        {"planar input", {44100, kAudioFormatLinearPCM, 0x29, 4, 1, 4, 2, 32, 0}, Aac()},
        {"960-frame packets",
         writefiles::FloatFormat(44100, 2),
         {0, Fcc("aac "), 0, 0, 960, 0, 0, 0, 0}},
        {"the main profile",
         writefiles::FloatFormat(44100, 2),
         {0, Fcc("aac "), 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        Converter c(r.in, r.out);
        EXPECT_EQ(c.status, kAudioConverterErr_FormatNotSupported) << r.what;
        // A refusal must also leave the caller's reference null, which the destructor of Converter
        // relies on.
        EXPECT_EQ(c.ref, nullptr) << r.what;
    }
}

// The probe of the catalogue: modes 0, 1, 3, 2, each with its applicable bit rates, and for a
// source, a trial of each listed minimum.
TEST(EncodeConverter, BitRateModesAndTheirRates) {
    Converter c(kProbeInput, Aac());
    ASSERT_EQ(c.status, noErr);
    // One converter goes through all four modes, so a mode can be changed freely before encoding
    // starts. Mode 2 comes after mode 3, which shows that the list of discrete rates returns after
    // variable bit rate.
    for (UInt32 mode : {0u, 1u, 3u, 2u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(Set32(c.ref, kAudioCodecPropertyBitRateControlMode, mode), noErr);
        EXPECT_EQ(Get32(c.ref, kAudioCodecPropertyBitRateControlMode), mode);
        const std::vector<AudioValueRange> rates = BitRates(c.ref);
        ASSERT_FALSE(rates.empty());
        // Variable bit rate has one true range and no list of discrete values, so there is no
        // minimum to try out.
        if (mode == 3) {
            ASSERT_EQ(rates.size(), 1u);
            EXPECT_LT(rates[0].mMinimum, rates[0].mMaximum);
            continue;
        }
        // Starting from 0 makes the first rate positive too, and the strict comparison below rules
        // out duplicates as well as a wrong order.
        double last = 0;
        for (const AudioValueRange& r : rates) {
            EXPECT_EQ(r.mMinimum, r.mMaximum);  // discrete values
            EXPECT_GT(r.mMinimum, last);
            last = r.mMinimum;
            // Setting a listed rate and reading it back shows that it is taken exactly, without
            // rounding to a neighbour.
            EXPECT_EQ(Set32(c.ref, kAudioConverterEncodeBitRate, UInt32(r.mMinimum)), noErr);
            EXPECT_EQ(Get32(c.ref, kAudioConverterEncodeBitRate), UInt32(r.mMinimum));
        }
        // 44.1 kHz stereo: the usual rates, up to what deliveries ask for.
        EXPECT_LE(rates.front().mMinimum, 32000);
        // This is below what the packet limit would allow, 2 * 6144 * 44100 / 1024 = 529200 bits a
        // second.
        EXPECT_EQ(rates.back().mMinimum, 320000);
    }
    EXPECT_NE(Set32(c.ref, kAudioCodecPropertyBitRateControlMode, 4), noErr);
    UInt32 mode = 0;
    // The value 0 is a valid mode, so only the size of 2 bytes can be the reason for this refusal.
    EXPECT_NE(AudioConverterSetProperty(c.ref, kAudioCodecPropertyBitRateControlMode, 2, &mode),
              noErr);
}

TEST(EncodeConverter, RefusesBitRatesOutsideTheList) {
    Converter c(kProbeInput, Aac());
    ASSERT_EQ(c.status, noErr);
    // A known rate is set first, so that the check after the loop can show that refused values
    // leave it alone.
    ASSERT_EQ(Set32(c.ref, kAudioConverterEncodeBitRate, 128000), noErr);
    // 130000 lies between the ends of the list without being on it: such a rate is refused, not
    // moved to 128000.
    for (UInt32 rate : {0u, 1000u, 130000u, 330000u, 384000u, 100000000u})
        EXPECT_NE(Set32(c.ref, kAudioConverterEncodeBitRate, rate), noErr) << rate;
    EXPECT_EQ(Get32(c.ref, kAudioConverterEncodeBitRate), 128000u);
    // Fewer channels, fewer bits: mono at 8 kHz tops out far lower (a single channel takes at
    // most 3.65 bits a sample).
    Converter mono(writefiles::FloatFormat(8000, 1), Aac());
    ASSERT_EQ(mono.status, noErr);
    EXPECT_NE(Set32(mono.ref, kAudioConverterEncodeBitRate, 128000), noErr);
    // 3.65 bits * 8000 samples allow 29200 bits a second, and 28000 is the highest listed rate
    // below that.
    EXPECT_EQ(BitRates(mono.ref).back().mMinimum, 28000);
    // Stereo at 8 kHz: where the syntax bounds a block (6144 bits a channel, 8000 / 1024 blocks
    // a second).
    Converter low(writefiles::FloatFormat(8000, 2), Aac());
    ASSERT_EQ(low.status, noErr);
    // 2 * 6144 * 8000 / 1024 is exactly 96000, so a rate equal to the bound is still listed.
    EXPECT_EQ(BitRates(low.ref).back().mMinimum, 96000);
}

TEST(EncodeConverter, VbrQuality) {
    Converter c(kProbeInput, Aac());
    ASSERT_EQ(c.status, noErr);
    // Both ends of the range and its middle.
    for (UInt32 q : {0u, 64u, 127u}) {
        EXPECT_EQ(Set32(c.ref, kAudioCodecPropertySoundQualityForVBR, q), noErr);
        EXPECT_EQ(Get32(c.ref, kAudioCodecPropertySoundQualityForVBR), q);
    }
    EXPECT_NE(Set32(c.ref, kAudioCodecPropertySoundQualityForVBR, 128), noErr);
    // The bytes of a float are not a quality.
    const float f = 64.0f;
    // Read as an integer, 64.0f is 0x42800000, far above 127, although the size of 4 bytes is
    // right.
    EXPECT_NE(AudioConverterSetProperty(c.ref, kAudioCodecPropertySoundQualityForVBR, 4, &f),
              noErr);
    // The last accepted value survives both refusals.
    EXPECT_EQ(Get32(c.ref, kAudioCodecPropertySoundQualityForVBR), 127u);
}

// Serves interleaved float in pieces; between pieces it says "nothing now" with `pause`.
struct Feed {
    // Not owned: the samples must outlive the feed, because Proc hands out pointers into them.
    const std::vector<float>* samples;
    uint32_t channels;
    size_t pos = 0;      // frames
    uint32_t piece = 0;  // 0: everything asked for
    // The status to report between pieces; noErr turns the pauses off.
    OSStatus pause = noErr;
    // Set once a piece has been served and cleared once a pause has been reported, so pieces and
    // pauses alternate, beginning with a piece.
    bool paused = false;
    bool ended = false;

    static OSStatus Proc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* data,
                         AudioStreamPacketDescription**, void* user) {
        auto* f = static_cast<Feed*>(user);
        const size_t frames = f->samples->size() / f->channels;
        if (f->pause != noErr && f->paused) {
            f->paused = false;
            *ioPackets = 0;
            // No packets with an error status means "not now", whereas no packets with noErr means
            // that the input has ended.
            return f->pause;
        }
        // Becomes 0 once everything is served, which is how the end of input is signalled. With
        // 44400 frames in pieces of 5000, and as much asked for each time, that is eight full
        // pieces, one of 4400, then 0.
        UInt32 n = UInt32(std::min<size_t>(*ioPackets, frames - f->pos));
        if (f->piece) n = std::min(n, f->piece);
        // The converter reads straight from the test's samples with no copy made here; the cast is
        // needed only because mData is not const.
        data->mBuffers[0].mData = const_cast<float*>(f->samples->data() + f->pos * f->channels);
        data->mBuffers[0].mDataByteSize = n * 4 * f->channels;
        f->pos += n;
        f->paused = true;
        if (n == 0) f->ended = true;
        *ioPackets = n;
        return noErr;
    }
};

// All packets of an encoding, each as bytes.
std::vector<std::vector<uint8_t>> EncodeAll(AudioConverterRef c, Feed& feed, OSStatus* last) {
    std::vector<std::vector<uint8_t>> packets;
    // Room for 16 stereo packets of the largest size, so the packet count, not the space, limits
    // each call.
    std::vector<uint8_t> buffer(16 * 1536);
    AudioStreamPacketDescription d[16];
    // The bound ends the test if a converter keeps returning without ever finishing.
    for (int guard = 0; guard < 100000; ++guard) {
        // The count is capacity on the way in and packets made on the way out, and the buffer's
        // byte size is overwritten likewise, so both are set afresh on each round.
        UInt32 n = 16;
        AudioBufferList out{1, {{2, UInt32(buffer.size()), buffer.data()}}};
        *last = AudioConverterFillComplexBuffer(c, Feed::Proc, &feed, &n, &out, d);
        UInt32 end = 0;
        for (UInt32 i = 0; i < n; ++i) {
            // Offsets start at 0 in each call and packets lie back to back, so each one starts
            // where the previous one ended.
            EXPECT_EQ(d[i].mStartOffset, SInt64(end));
            EXPECT_LE(d[i].mDataByteSize, 1536u);
            end += d[i].mDataByteSize;
            packets.emplace_back(buffer.begin() + d[i].mStartOffset,
                                 buffer.begin() + d[i].mStartOffset + d[i].mDataByteSize);
        }
        EXPECT_EQ(out.mBuffers[0].mDataByteSize, end);
        // A pause is no reason to stop: the packets made before it have been collected, and the
        // next call carries on. With pausing off, feed.pause is noErr and every error ends the
        // loop.
        if (*last != noErr && *last != feed.pause) break;
        if (*last == noErr && n < 16) break;  // drained
    }
    return packets;
}

TEST(EncodeConverter, EncodesThroughFillComplexBufferWhateverThePieces) {
    // 44400 frames are not a multiple of 1024, so the last packet needs padding.
    const std::vector<float> input = writefiles::Tones(44100, 2, 44100 + 300);
    auto encode = [&](uint32_t piece, OSStatus pause) {
        Converter c(writefiles::FloatFormat(44100, 2), Aac());
        EXPECT_EQ(c.status, noErr);
        Feed feed{&input, 2};
        feed.piece = piece;
        feed.pause = pause;
        OSStatus last = noErr;
        auto packets = EncodeAll(c.ref, feed, &last);
        EXPECT_EQ(last, noErr);
        AudioConverterPrimeInfo prime{};
        UInt32 size = sizeof prime;
        // Read after the drain, since the trailing padding depends on the length of the input.
        EXPECT_EQ(AudioConverterGetProperty(c.ref, kAudioConverterPrimeInfo, &size, &prime), noErr);
        EXPECT_EQ(prime.leadingFrames, 1024u);
        // Packets cover delay, input and padding without a gap: 45 * 1024 = 46080 = 1024 + 44400 +
        // 656.
        EXPECT_EQ(packets.size() * 1024, 44100 + 300 + prime.leadingFrames + prime.trailingFrames);
        return packets;
    };
    const auto whole = encode(0, noErr);
    // The count is rounded up: 46447 / 1024 gives 45.
    EXPECT_EQ(whole.size(), (44100u + 300 + 1024 + 1023) / 1024);
    // Input that stops short now and then ("nothing now" statuses) makes the same stream.
    EXPECT_EQ(encode(333, 0x77616974 /* 'wait' */), whole);
    // Here a piece spans several packets, where the 333 frames above were less than one.
    EXPECT_EQ(encode(5000, noErr), whole);
}

TEST(EncodeConverter, SettingsAreFixedOnceEncodingStartsAndResetStartsAgain) {
    const std::vector<float> input = writefiles::Tones(48000, 2, 9000);
    Converter c(writefiles::FloatFormat(48000, 2), Aac());
    ASSERT_EQ(c.status, noErr);
    ASSERT_EQ(Set32(c.ref, kAudioConverterEncodeBitRate, 96000), noErr);
    Feed feed{&input, 2};
    OSStatus last = noErr;
    const auto first = EncodeAll(c.ref, feed, &last);
    ASSERT_EQ(last, noErr);
    // The code matters here: it must be the refusal for a converter already at work, not one for
    // the value.
    EXPECT_EQ(Set32(c.ref, kAudioConverterEncodeBitRate, 128000), kAudioCodecIllegalOperationError);
    EXPECT_EQ(Set32(c.ref, kAudioCodecPropertyBitRateControlMode, 3),
              kAudioCodecIllegalOperationError);
    // After the end, the converter gives nothing more.
    std::vector<uint8_t> buffer(1536);
    AudioStreamPacketDescription d;
    UInt32 n = 1;
    AudioBufferList out{1, {{2, UInt32(buffer.size()), buffer.data()}}};
    EXPECT_EQ(AudioConverterFillComplexBuffer(c.ref, Feed::Proc, &feed, &n, &out, &d), noErr);
    EXPECT_EQ(n, 0u);
    // A reset starts the stream again with the same settings.
    ASSERT_EQ(AudioConverterReset(c.ref), noErr);
    // Resetting the converter does not rewind the source, so a new feed begins again at frame 0.
    Feed again{&input, 2};
    // Equal byte for byte, so nothing of the first run may linger in the encoder.
    EXPECT_EQ(EncodeAll(c.ref, again, &last), first);
    EXPECT_EQ(Get32(c.ref, kAudioConverterEncodeBitRate), 96000u);
}

TEST(EncodeConverter, OutputBuffersAndDescriptions) {
    const std::vector<float> input = writefiles::Tones(44100, 2, 8192);
    Converter c(writefiles::FloatFormat(44100, 2), Aac());
    ASSERT_EQ(c.status, noErr);
    Feed feed{&input, 2};
    std::vector<uint8_t> buffer(16 * 1536);
    AudioBufferList out{1, {{2, UInt32(buffer.size()), buffer.data()}}};
    // Packet sizes vary, so without descriptions a caller could not tell where one of the four
    // ends.
    UInt32 n = 4;
    // Several packets need their descriptions.
    EXPECT_EQ(AudioConverterFillComplexBuffer(c.ref, Feed::Proc, &feed, &n, &out, nullptr),
              kAudioConverterErr_RequiresPacketDescriptionsError);
    // A buffer too small for the next packet.
    AudioStreamPacketDescription d[4];
    // The same feed and converter go on after the error, so input already taken must not be lost.
    out.mBuffers[0].mDataByteSize = 4;
    n = 4;
    EXPECT_EQ(AudioConverterFillComplexBuffer(c.ref, Feed::Proc, &feed, &n, &out, d),
              kAudioConverterErr_InvalidOutputSize);
    EXPECT_EQ(n, 0u);
    // The packet is still there for a buffer that holds it.
    out.mBuffers[0].mDataByteSize = UInt32(buffer.size());
    n = 1;
    EXPECT_EQ(AudioConverterFillComplexBuffer(c.ref, Feed::Proc, &feed, &n, &out, d), noErr);
    EXPECT_EQ(n, 1u);
    EXPECT_GT(d[0].mDataByteSize, 0u);
}

TEST(EncodeConverter, ChannelMap) {
    Converter c(writefiles::FloatFormat(44100, 2), Aac());
    ASSERT_EQ(c.status, noErr);
    UInt32 size = 0;
    Boolean writable = false;
    ASSERT_EQ(AudioConverterGetPropertyInfo(c.ref, kAudioConverterChannelMap, &size, &writable),
              noErr);
    // One SInt32 for each of the two output channels.
    EXPECT_EQ(size, 8u);
    EXPECT_TRUE(writable);
    // Entry i names the input channel that output i takes, and -1 makes it silent. With two inputs
    // only 0 and 1 exist, so the 2 in `bad` is out of range.
    const SInt32 swap[2] = {1, 0}, bad[2] = {0, 2}, silent[2] = {-1, 0};
    EXPECT_EQ(AudioConverterSetProperty(c.ref, kAudioConverterChannelMap, 8, swap), noErr);
    EXPECT_EQ(AudioConverterSetProperty(c.ref, kAudioConverterChannelMap, 8, silent), noErr);
    EXPECT_NE(AudioConverterSetProperty(c.ref, kAudioConverterChannelMap, 8, bad), noErr);
    EXPECT_NE(AudioConverterSetProperty(c.ref, kAudioConverterChannelMap, 4, swap), noErr);
    SInt32 got[2] = {};
    size = 8;
    ASSERT_EQ(AudioConverterGetProperty(c.ref, kAudioConverterChannelMap, &size, got), noErr);
    // `silent` was the last map accepted; the two refused ones after it have changed nothing.
    EXPECT_EQ(got[0], -1);
    EXPECT_EQ(got[1], 0);
}

TEST(EncodeConverter, MagicCookieDescribesTheStream) {
    Converter c(writefiles::FloatFormat(48000, 6), Aac());
    ASSERT_EQ(c.status, noErr);
    UInt32 size = 0;
    ASSERT_EQ(
        AudioConverterGetPropertyInfo(c.ref, kAudioConverterCompressionMagicCookie, &size, nullptr),
        noErr);
    std::vector<uint8_t> cookie(size);
    ASSERT_EQ(AudioConverterGetProperty(c.ref, kAudioConverterCompressionMagicCookie, &size,
                                        cookie.data()),
              noErr);
    // An ES descriptor whose AudioSpecificConfig says AAC LC, 48 kHz (index 3), 6 channels.
    ASSERT_GE(cookie.size(), 2u);
    // 0x03 is the tag of an ES descriptor in MPEG-4.
    EXPECT_EQ(cookie[0], 0x03);
    // In bits, 00010 is object type 2 (AAC LC), 0011 is rate index 3, 0110 is 6 channels, and
    // three zero bits complete the two bytes.
    const uint8_t asc[2] = {0x11, 0xB0};
    // Searched for and not read at a fixed offset, because the descriptors around it decide where
    // it lies.
    EXPECT_NE(std::search(cookie.begin(), cookie.end(), asc, asc + 2), cookie.end());
}

}  // namespace

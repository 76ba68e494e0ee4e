// AudioConverter between PCM layouts: exact where the formats allow, clipped toward
// integers, and the properties and statuses the readers rely on.
#include <cmath>
#include <cstring>
#include <limits>

#include "AtTest.h"

using namespace audiofiles;

namespace {

// Drives AudioConverter with hand-built stream descriptions and known bytes, then compares the
// output with ffmpeg's decoding or with values worked out by hand. Pcm, Float32 and Companded make
// the descriptions; Convert creates a converter and asks for 1000 frames at a time, while
// Feed::Proc answers the requests for input, until a fill returns no frames. The read position
// lives in Feed, so a second run over the same input needs a fresh Feed. Tests that need planar
// buffers, properties, resets or error statuses call the API directly instead of going through
// Convert.
AudioStreamBasicDescription Pcm(UInt32 bits, UInt32 bytes, bool isFloat, bool big, bool isSigned,
                                UInt32 ch = 2, double rate = 8000) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    // Signedness is dropped for float, where the flag has no meaning. Samples that fill their
    // bytes are marked packed, such as 24 bits in 3 bytes; narrower ones, such as 20 bits in 3,
    // are marked aligned high.
    d.mFormatFlags =
        (isFloat ? UInt32(kAudioFormatFlagIsFloat) : 0u) |
        (big ? UInt32(kAudioFormatFlagIsBigEndian) : 0u) |
        (isSigned && !isFloat ? UInt32(kAudioFormatFlagIsSignedInteger) : 0u) |
        UInt32(bits == 8 * bytes ? kAudioFormatFlagIsPacked : kAudioFormatFlagIsAlignedHigh);
    d.mBitsPerChannel = bits;
    d.mChannelsPerFrame = ch;
    // The layout is interleaved, so a frame spans all channels: 24-bit stereo takes 3 * 2 = 6
    // bytes.
    d.mBytesPerFrame = bytes * ch;
    d.mBytesPerPacket = d.mBytesPerFrame;
    d.mFramesPerPacket = 1;
    return d;
}

AudioStreamBasicDescription Float32(UInt32 ch = 2, double rate = 8000) {
    return Pcm(32, 4, true, false, true, ch, rate);
}

// A-law and mu-law store one byte per sample, so the bytes per frame equal the channel count. The
// format flags stay zero.
AudioStreamBasicDescription Companded(AudioFormatID id, UInt32 ch = 2) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = 8000;
    d.mFormatID = id;
    d.mBitsPerChannel = 8;
    d.mChannelsPerFrame = ch;
    d.mBytesPerFrame = d.mBytesPerPacket = ch;
    d.mFramesPerPacket = 1;
    return d;
}

// Taking references lets a test pass temporaries, which stay alive for the whole call while their
// addresses are in use.
OSStatus New(const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out,
             AudioConverterRef* c) {
    return AudioConverterNew(&in, &out, c);
}

// An input procedure that hands out a byte buffer a few frames at a time.
struct Feed {
    // Borrowed, so the vector must outlive the Feed and must not be resized while a converter may
    // still read from it.
    const std::vector<uint8_t>* bytes;
    // A divisor in Proc, so it must not be zero.
    UInt32 frameBytes;
    UInt32 perCall;
    // A byte offset that moves only by whole frames.
    size_t at = 0;
    static OSStatus Proc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* data,
                         AudioStreamPacketDescription**, void* user) {
        auto* f = static_cast<Feed*>(user);
        const size_t left = (f->bytes->size() - f->at) / f->frameBytes;
        // The smallest of the request, the per-call limit and what is left. With 100 frames and a
        // limit of 7, large requests get fourteen answers of 7, then one of 2, then 0.
        const UInt32 n = UInt32(std::min<size_t>({*ioPackets, f->perCall, left}));
        // Nothing is copied: the converter reads straight from the input vector. The cast is
        // needed because mData is not a pointer to const.
        data->mBuffers[0].mData = const_cast<uint8_t*>(f->bytes->data() + f->at);
        data->mBuffers[0].mDataByteSize = n * f->frameBytes;
        f->at += size_t(n) * f->frameBytes;
        *ioPackets = n;
        // Running out of input is not an error. Zero packets together with noErr is how an input
        // procedure reports the end of the stream.
        return noErr;
    }
};

// Converts all of input; the output bytes.
std::vector<uint8_t> Convert(const AudioStreamBasicDescription& in,
                             const AudioStreamBasicDescription& out,
                             const std::vector<uint8_t>& input, UInt32 perCall = 333) {
    AudioConverterRef c = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a vector. The null check that follows does the stopping.
    EXPECT_EQ(AudioConverterNew(&in, &out, &c), noErr);
    if (!c) return {};
    // The packet size serves as the frame size because the descriptions here hold one frame per
    // packet.
    Feed feed{&input, in.mBytesPerPacket, perCall};
    std::vector<uint8_t> result;
    std::vector<uint8_t> buffer(1000 * out.mBytesPerFrame);
    while (true) {
        // Rebuilt on each pass, since a fill replaces mDataByteSize with the bytes it produced.
        // Reusing the list would shrink the capacity after a short fill.
        AudioBufferList list{1, {{out.mChannelsPerFrame, UInt32(buffer.size()), buffer.data()}}};
        // In: the frames wanted. Out: the frames written, which may be fewer.
        UInt32 frames = 1000;
        EXPECT_EQ(AudioConverterFillComplexBuffer(c, Feed::Proc, &feed, &frames, &list, nullptr),
                  noErr);
        // Only an empty fill ends the loop; a short one does not, so the tail of an input that is
        // not a multiple of 1000 frames is still collected.
        if (frames == 0) break;
        EXPECT_EQ(list.mBuffers[0].mDataByteSize, frames * out.mBytesPerFrame);
        result.insert(result.end(), buffer.begin(), buffer.begin() + frames * out.mBytesPerFrame);
    }
    AudioConverterDispose(c);
    return result;
}

// Copies instead of casting the pointer, which avoids reading bytes through a float pointer. The
// bytes must already be in the host's order, and a remainder of fewer than 4 bytes is dropped.
std::vector<float> AsFloats(const std::vector<uint8_t>& bytes) {
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return f;
}

struct RawCase {
    // Used both as the suffix of the fixture's name and as ffmpeg's -f argument, so it must be a
    // format name ffmpeg knows.
    const char* ffmpegFormat;
    AudioStreamBasicDescription asbd;
};

// Raw samples of every width and byte order, made by ffmpeg, convert to the float samples
// ffmpeg itself decodes from them.
TEST(ConverterPcm, EveryInputLayoutToFloatMatchesFfmpeg) {
    const RawCase cases[] = {
        {"u8", Pcm(8, 1, false, false, false)},    {"s8", Pcm(8, 1, false, false, true)},
        {"s16le", Pcm(16, 2, false, false, true)}, {"s16be", Pcm(16, 2, false, true, true)},
        {"s24le", Pcm(24, 3, false, false, true)}, {"s24be", Pcm(24, 3, false, true, true)},
        {"s32le", Pcm(32, 4, false, false, true)}, {"s32be", Pcm(32, 4, false, true, true)},
        {"f32le", Pcm(32, 4, true, false, true)},  {"f32be", Pcm(32, 4, true, true, true)},
        {"f64le", Pcm(64, 8, true, false, true)},  {"f64be", Pcm(64, 8, true, true, true)},
        {"alaw", Companded(kAudioFormatALaw)},     {"mulaw", Companded(kAudioFormatULaw)},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.ffmpegFormat);
        const std::string fmt = c.ffmpegFormat;
        // Raw output has no header, so the rate and channel count given here must match the
        // reading command below as well as the defaults in Pcm and Companded.
        const std::string raw = ddtest::Fixture(
            "atpcm-raw." + fmt,
            "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=0.3:seed=11:a=1 -ac 2 -ar 8000 -f " +
                fmt + " -y {out}");
        ASSERT_FALSE(raw.empty());
        int status = 0;
        const std::string ref =
            ddtest::RunOutput("ffmpeg -nostdin -v error -f " + fmt + " -ar 8000 -ac 2 -i " +
                                  ddtest::Quote(raw) + " -f f32le -",
                              &status);
        // Stops before the comparison, so a failed ffmpeg run is not mistaken for a conversion
        // error.
        ASSERT_EQ(status, 0);
        std::vector<float> want(ref.size() / 4);
        std::memcpy(want.data(), ref.data(), want.size() * 4);
        EXPECT_TRUE(SameSamples(want, AsFloats(Convert(c.asbd, Float32(), ddtest::ReadFile(raw)))));
    }
}

TEST(ConverterPcm, FloatToIntegersRoundsAndClips) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> in = {-2.0f, -1.0f, -0.5f, 0.0f,  1.0f / 65536, 0.99998f,
                                   1.0f,  2.0f,  nan,   1e30f, -1e30f,       0.25f};
    std::vector<uint8_t> bytes(in.size() * 4);
    std::memcpy(bytes.data(), in.data(), bytes.size());
    const AudioStreamBasicDescription f = Float32(1);

    std::vector<uint8_t> s16 = Convert(f, Pcm(16, 2, false, false, true, 1), bytes);
    std::vector<int16_t> v16(s16.size() / 2);
    std::memcpy(v16.data(), s16.data(), s16.size());
    // Scaled by 32768, the fifth input is exactly 0.5 and must give 0, so a half is not simply
    // rounded up. 0.99998 gives 32767.34 and so 32767, 1.0 gives 32768 and clips to 32767, and NaN
    // becomes 0.
    EXPECT_EQ(v16, (std::vector<int16_t>{-32768, -32768, -16384, 0, 0, 32767, 32767, 32767, 0,
                                         32767, -32768, 8192}));

    std::vector<uint8_t> u8 = Convert(f, Pcm(8, 1, false, false, false, 1), bytes);
    // Unsigned output is centred on 128: -0.5 gives 128 - 64 = 64 and 0.25 gives 128 + 32 = 160.
    // NaN lands on the centre, and 0.99998 rounds up to 256 before clipping to 255.
    EXPECT_EQ(u8, (std::vector<uint8_t>{0, 0, 64, 128, 128, 255, 255, 255, 128, 255, 0, 160}));

    std::vector<uint8_t> s24be = Convert(f, Pcm(24, 3, false, true, true, 1), bytes);
    // Guards the indexing below. Sample i starts at byte 3 * i, with its most significant byte
    // first.
    ASSERT_EQ(s24be.size(), in.size() * 3);
    EXPECT_EQ(s24be[0], 0x80);      // -2.0 clips to -8388608
    EXPECT_EQ(s24be[7 * 3], 0x7F);  // 2.0 clips to 8388607
    EXPECT_EQ(s24be[7 * 3 + 2], 0xFF);
    EXPECT_EQ((s24be[4 * 3 + 1] << 8) | s24be[4 * 3 + 2], 128);  // 2^-16 is 128 in 24 bits
}

TEST(ConverterPcm, IntegerWideningIsExactAndRoundTrips) {
    // Holds each 16-bit pattern once, so the round trips below cover the whole range, negative
    // values included.
    std::vector<uint8_t> bytes(2 * 65536);
    for (int i = 0; i < 65536; ++i) {
        const uint16_t v = uint16_t(i);
        std::memcpy(&bytes[2 * i], &v, 2);
    }
    const auto s16 = Pcm(16, 2, false, false, true, 1);
    const auto s32be = Pcm(32, 4, false, true, true, 1);
    const std::vector<uint8_t> wide = Convert(s16, s32be, bytes);
    ASSERT_EQ(wide.size(), bytes.size() * 2);
    // The step is 0x1003, so both bytes change from one checked sample to the next. Sample 0x1003
    // is stored as 03 10 and must become 10 03 00 00.
    for (int i = 0; i < 65536; i += 4099) {
        EXPECT_EQ(wide[4 * i], bytes[2 * i + 1]);
        EXPECT_EQ(wide[4 * i + 1], bytes[2 * i]);
        EXPECT_EQ(wide[4 * i + 2], 0);
        EXPECT_EQ(wide[4 * i + 3], 0);
    }
    EXPECT_EQ(Convert(s32be, s16, wide), bytes);
    // Read from the inside out: 16 bits widen to 24, and that result is narrowed back to 16.
    EXPECT_EQ(Convert(Pcm(24, 3, false, false, true, 1), s16,
                      Convert(s16, Pcm(24, 3, false, false, true, 1), bytes)),
              bytes);
    // Through 32-bit float and back: every 16-bit value survives.
    EXPECT_EQ(Convert(Float32(1), s16, Convert(s16, Float32(1), bytes)), bytes);
}

TEST(ConverterPcm, NonInterleavedOutput) {
    std::vector<uint8_t> bytes(2 * 2 * 100);
    for (int i = 0; i < 200; ++i) {
        // Even samples (left) rise and odd ones (right) fall, so swapped channels would show. The
        // largest magnitude is 199 * 100 = 19900, which fits 16 bits.
        const int16_t v = int16_t(i * (i % 2 ? -100 : 100));
        std::memcpy(&bytes[2 * i], &v, 2);
    }
    AudioStreamBasicDescription out = Float32(2);
    out.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    // With non-interleaved data these sizes describe one channel's buffer, so they are 4 and not 8
    // for stereo float.
    out.mBytesPerFrame = out.mBytesPerPacket = 4;
    AudioConverterRef c = nullptr;
    ASSERT_EQ(New(Pcm(16, 2, false, false, true), out, &c), noErr);
    std::vector<float> left(100), right(100);
    // AudioBufferList declares room for a single buffer, so the second one needs extra space
    // behind it.
    std::vector<uint8_t> storage(sizeof(AudioBufferList) + sizeof(AudioBuffer));
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = 2;
    list->mBuffers[0] = {1, 400, left.data()};
    list->mBuffers[1] = {1, 400, right.data()};
    // The input is still interleaved, 4 bytes per stereo frame. Seven frames per call do not
    // divide 100, so the fill has to join uneven pieces.
    Feed feed{&bytes, 4, 7};
    UInt32 frames = 100;
    ASSERT_EQ(AudioConverterFillComplexBuffer(c, Feed::Proc, &feed, &frames, list, nullptr), noErr);
    ASSERT_EQ(frames, 100u);
    for (int i = 0; i < 100; ++i) {
        // Frame 3 comes from samples 6 and 7: 600 / 32768 on the left and -700 / 32768 on the
        // right. Dividing by a power of two is exact here, so plain equality works.
        EXPECT_EQ(left[i], float(2 * i * 100) / 32768.0f);
        EXPECT_EQ(right[i], float((2 * i + 1) * -100) / 32768.0f);
    }
    AudioConverterDispose(c);
}

TEST(ConverterPcm, PairsItRefuses) {
    AudioConverterRef c = nullptr;
    const auto s16 = Pcm(16, 2, false, false, true, 2, 44100);
    // A rate that rounds to the same hertz is the same rate; any other change is refused.
    EXPECT_EQ(New(s16, Float32(2, 44100.4), &c), noErr);
    AudioConverterDispose(c);
    // This one rounds to 44101 hertz.
    EXPECT_EQ(New(s16, Float32(2, 44100.6), &c), kAudioConverterErr_FormatNotSupported);
    EXPECT_EQ(New(s16, Float32(2, 48000), &c), kAudioConverterErr_FormatNotSupported);
    EXPECT_EQ(New(s16, Float32(1, 44100), &c), kAudioConverterErr_FormatNotSupported);
    AudioStreamBasicDescription aac = Float32(2, 44100);
    aac.mFormatID = kAudioFormatMPEG4AAC;
    EXPECT_EQ(New(s16, aac, &c), kAudioConverterErr_FormatNotSupported);
    // The description is consistent in itself, 48 bits packed in 6 bytes, so the sample width is
    // what gets refused.
    AudioStreamBasicDescription odd = Pcm(48, 6, false, false, true, 2, 44100);
    EXPECT_EQ(New(odd, Float32(2, 44100), &c), kAudioConverterErr_FormatNotSupported);
    AudioStreamBasicDescription unknown = Companded(0x12345678);
    EXPECT_EQ(New(unknown, Float32(2), &c), kAudioConverterErr_FormatNotSupported);
    // c still held the disposed handle from the first case, so this shows that a refused creation
    // also sets the result to null.
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(AudioConverterNew(nullptr, &s16, &c), kAudio_ParamError);
}

TEST(ConverterProperties, DescriptionsPrimeAndCookie) {
    const auto in = Companded(kAudioFormatULaw);
    const auto out = Float32();
    AudioConverterRef c = nullptr;
    ASSERT_EQ(AudioConverterNew(&in, &out, &c), noErr);
    UInt32 size = 0;
    // Starts as true so that the check below proves the call wrote false.
    Boolean writable = true;
    ASSERT_EQ(AudioConverterGetPropertyInfo(c, kAudioConverterCurrentInputStreamDescription, &size,
                                            &writable),
              noErr);
    EXPECT_EQ(size, 40u);
    EXPECT_FALSE(writable);
    AudioStreamBasicDescription got{};
    ASSERT_EQ(
        AudioConverterGetProperty(c, kAudioConverterCurrentInputStreamDescription, &size, &got),
        noErr);
    // Comparing raw bytes works because the structure has no padding: one 8-byte double and eight
    // 4-byte fields make 40.
    EXPECT_EQ(std::memcmp(&got, &in, 40), 0);
    ASSERT_EQ(
        AudioConverterGetProperty(c, kAudioConverterCurrentOutputStreamDescription, &size, &got),
        noErr);
    EXPECT_EQ(std::memcmp(&got, &out, 40), 0);
    // One byte too small for the description, which must be refused rather than cut short.
    size = 39;
    EXPECT_EQ(
        AudioConverterGetProperty(c, kAudioConverterCurrentOutputStreamDescription, &size, &got),
        kAudioConverterErr_BadPropertySizeError);

    // Companded and linear PCM carry no cookie.
    EXPECT_EQ(
        AudioConverterGetPropertyInfo(c, kAudioConverterDecompressionMagicCookie, &size, &writable),
        kAudioConverterErr_PropertyNotSupported);
    EXPECT_EQ(AudioConverterSetProperty(c, kAudioConverterDecompressionMagicCookie, 4, "abcd"),
              kAudioConverterErr_PropertyNotSupported);
    EXPECT_EQ(AudioConverterGetPropertyInfo(c, 0x7a7a7a7a, &size, &writable),
              kAudioConverterErr_PropertyNotSupported);

    // Starts with ones so that the zeros read back must have come from the converter.
    AudioConverterPrimeInfo prime{1, 1};
    size = sizeof prime;
    ASSERT_EQ(AudioConverterGetPropertyInfo(c, kAudioConverterPrimeInfo, &size, &writable), noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_TRUE(writable);
    ASSERT_EQ(AudioConverterGetProperty(c, kAudioConverterPrimeInfo, &size, &prime), noErr);
    EXPECT_EQ(prime.leadingFrames, 0u);
    EXPECT_EQ(prime.trailingFrames, 0u);
    AudioConverterDispose(c);
}

// Leading frames set through 'prim' are left out of the output, again after a reset.
TEST(ConverterProperties, PrimeLeadingFramesAreDropped) {
    std::vector<uint8_t> bytes(2 * 100);
    for (int i = 0; i < 100; ++i) {
        const int16_t v = int16_t(i * 300);
        std::memcpy(&bytes[2 * i], &v, 2);
    }
    const auto in = Pcm(16, 2, false, false, true, 1);
    AudioConverterRef c = nullptr;
    ASSERT_EQ(New(in, Float32(1), &c), noErr);
    const AudioConverterPrimeInfo prime{10, 0};
    ASSERT_EQ(AudioConverterSetProperty(c, kAudioConverterPrimeInfo, sizeof prime, &prime), noErr);
    // The refused call must also leave the earlier setting alone, since the passes below still
    // expect 10 frames to be dropped.
    EXPECT_EQ(AudioConverterSetProperty(c, kAudioConverterPrimeInfo, 4, &prime),
              kAudioConverterErr_BadPropertySizeError);
    for (int pass = 0; pass < 2; ++pass) {
        // A new Feed starts again at the first byte, so both passes see the same input.
        Feed feed{&bytes, 2, 3};
        std::vector<float> out(200);
        AudioBufferList list{1, {{1, UInt32(out.size() * 4), out.data()}}};
        UInt32 frames = 200;
        ASSERT_EQ(AudioConverterFillComplexBuffer(c, Feed::Proc, &feed, &frames, &list, nullptr),
                  noErr);
        // 100 frames go in and 10 are dropped. The buffer has room for 200, so the end of the
        // input sets the limit and not the capacity.
        ASSERT_EQ(frames, 90u);
        EXPECT_EQ(out[0], 10 * 300 / 32768.0f);
        // Clears the end-of-input state so that the next pass can pull data again.
        ASSERT_EQ(AudioConverterReset(c), noErr);
    }
    AudioConverterDispose(c);
}

TEST(ConverterFill, InputStatusAndOutputCapacity) {
    const auto in = Pcm(16, 2, false, false, true, 1);
    AudioConverterRef c = nullptr;
    ASSERT_EQ(New(in, Float32(1), &c), noErr);
    std::vector<float> out(64);
    // The output buffer's size limits the frames, whatever the packet count asks.
    std::vector<uint8_t> bytes(2 * 1000, 0);
    Feed feed{&bytes, 2, 1000};
    // Room for 10 mono float frames, although the request below asks for 64.
    AudioBufferList list{1, {{1, 10 * 4, out.data()}}};
    UInt32 frames = 64;
    ASSERT_EQ(AudioConverterFillComplexBuffer(c, Feed::Proc, &feed, &frames, &list, nullptr),
              noErr);
    EXPECT_EQ(frames, 10u);
    EXPECT_EQ(list.mBuffers[0].mDataByteSize, 40u);
    // A failing input procedure ends the call with its status.
    auto failing = [](AudioConverterRef, UInt32* n, AudioBufferList*,
                      AudioStreamPacketDescription**, void*) -> OSStatus {
        *n = 0;
        return kAudioFilePositionError;
    };
    // The first fill was offered more input than it returned. Without the reset, leftover frames
    // could satisfy the next fill before the failing procedure is called.
    AudioConverterReset(c);
    // The previous fill left 40 here, so the full capacity has to be set again.
    list.mBuffers[0].mDataByteSize = 64 * 4;
    frames = 64;
    EXPECT_EQ(AudioConverterFillComplexBuffer(c, failing, nullptr, &frames, &list, nullptr),
              kAudioFilePositionError);
    EXPECT_EQ(frames, 0u);
    AudioConverterDispose(c);
}

}  // namespace

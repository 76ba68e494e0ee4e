// The calls the system's readers make, in their order and with their size checks: the set-up
// of an open (format list, decoder list, converter, cookie, converter formats, packet sizing),
// the base reader's decode loop over AudioFileReadPacketData, and the ExtAudioFile reader.
#include <cstring>

#include "AtTest.h"

using namespace audiofiles;

namespace {

// What the set-up found.
struct Prepared {
    // The file's own format, taken from the first entry of its format list; the converter's input
    // side.
    AudioStreamBasicDescription input{};
    // The PCM format the reader wants back, built field by field in Prepare. It doubles as the
    // client format of the ExtAudioFile.
    AudioStreamBasicDescription client{};
    // Owned here: null until AudioConverterNew succeeds, then disposed by the destructor, also
    // when a later assertion leaves Prepare early. A copy of this struct would dispose the same
    // converter twice, so it is handed on by pointer.
    AudioConverterRef converter = nullptr;
    UInt32 packetsPerRead = 0;
    ~Prepared() {
        if (converter) AudioConverterDispose(converter);
    }
};

// Fills `p` step by step. A failed ASSERT returns from this function only, so callers wrap the
// call in ASSERT_NO_FATAL_FAILURE to stop as well.
void Prepare(AudioFileID file, bool floatOutput, Prepared* p) {
    UInt32 size = 0, writable = 0;
    ASSERT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyFormatList, &size, &writable),
              noErr);
    ASSERT_GE(size, 48u);
    // An AudioFormatListItem takes 48 bytes: 40 for the stream description and 4 for the layout
    // tag, padded to the 8-byte alignment of the double inside.
    std::vector<AudioFormatListItem> items(size / 48);
    UInt32 n = UInt32(items.size() * 48);
    ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFormatList, &n, items.data()), noErr);
    ASSERT_GE(n, 48u);
    // The reader divides the returned size by 48, so 48 to 95 bytes all count as exactly one item.
    ASSERT_LE(n, 95u);  // one format
    p->input = items[0].mASBD;

    const UInt32 ch = p->input.mChannelsPerFrame;
    const UInt32 bits = p->input.mBitsPerChannel;
    AudioStreamBasicDescription& c = p->client;
    // Rounds to a whole number of hertz: 44099.6 + 0.5 is cut to 44100.
    c.mSampleRate = double(UInt32(p->input.mSampleRate + 0.5));
    c.mFormatID = kAudioFormatLinearPCM;
    // Float is used on request, and also where the source states no bit depth or one above 24. The
    // other branches keep integers at the narrowest of 8, 16 or 24 bits that holds the source.
    if (floatOutput || bits == 0 || bits > 24) {
        // Flags 9 are float (1) plus packed (8). Stereo gives frames of 8 bytes.
        c.mFormatFlags = 9, c.mBitsPerChannel = 32, c.mBytesPerFrame = 4 * ch;
    } else if (bits <= 8) {
        // Packed (8) without the signed flag (4): 8-bit samples are asked for as unsigned.
        c.mFormatFlags = 8, c.mBitsPerChannel = 8, c.mBytesPerFrame = ch;
    } else if (bits <= 16) {
        // Signed (4) plus packed (8). The big-endian flag (2) is absent, so samples come out
        // little-endian whatever the file's byte order.
        c.mFormatFlags = 12, c.mBitsPerChannel = 16, c.mBytesPerFrame = 2 * ch;
    } else {
        c.mFormatFlags = 12, c.mBitsPerChannel = 24, c.mBytesPerFrame = 3 * ch;
    }
    // In linear PCM a packet is one frame, so both sizes must agree.
    c.mBytesPerPacket = c.mBytesPerFrame;
    c.mFramesPerPacket = 1;
    c.mChannelsPerFrame = ch;
    ASSERT_EQ(AudioConverterNew(&p->input, &c, &p->converter), noErr);

    // No cookie for these formats; companded ones ask the converter, which has none either.
    EXPECT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &size, nullptr),
              kAudioFileUnsupportedPropertyError);
    if (p->input.mFormatID != kAudioFormatLinearPCM) {
        Boolean w = false;
        EXPECT_EQ(AudioConverterGetPropertyInfo(p->converter,
                                                kAudioConverterDecompressionMagicCookie, &size, &w),
                  kAudioConverterErr_PropertyNotSupported);
    }
    // The converter must report both formats just as they were given to it. The 40-byte limit
    // keeps GetProperty from writing past `d`, and as the description has no padding, memcmp
    // compares every field, the reserved one included.
    for (AudioConverterPropertyID id : {kAudioConverterCurrentInputStreamDescription,
                                        kAudioConverterCurrentOutputStreamDescription}) {
        ASSERT_EQ(AudioConverterGetPropertyInfo(p->converter, id, &size, nullptr), noErr);
        ASSERT_LE(size, 40u);
        AudioStreamBasicDescription d{};
        ASSERT_EQ(AudioConverterGetProperty(p->converter, id, &size, &d), noErr);
        EXPECT_EQ(std::memcmp(
                      &d, id == kAudioConverterCurrentInputStreamDescription ? &p->input : &c, 40),
                  0);
    }
    // Here and for the duration and bit rate below, only the size is asked for: it has to fit the
    // variable a reader would receive the value in.
    ASSERT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyDataFormat, &size, nullptr), noErr);
    ASSERT_LE(size, 40u);
    // Constant bit rate: whole packets of the 64 KiB read buffer.
    ASSERT_NE(p->input.mBytesPerPacket, 0u);
    // The division rounds down, so a packet is never split. Three channels of 24 bits make 9-byte
    // packets: 65536 / 9 gives 7281, which fill 65529 bytes and leave 7 unused. The check above
    // also rules out a division by zero.
    p->packetsPerRead = 65536 / p->input.mBytesPerPacket;
    ASSERT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyEstimatedDuration, &size, nullptr),
              noErr);
    EXPECT_LE(size, 8u);
    ASSERT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyBitRate, &size, nullptr), noErr);
    EXPECT_LE(size, 4u);
}

// The base reader's packet procedure: whole packets into its own 64 KiB buffer.
struct PacketReader {
    AudioFileID file;
    UInt32 channels;
    UInt32 packetsPerRead;
    // Index of the next packet to read. The position lives here because AudioFileReadPacketData
    // takes an explicit start packet.
    SInt64 next = 0;
    // The converter gets a pointer into this buffer, not a copy, so it has to stay alive and
    // unchanged after Proc returns, until the next call.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);
    // Static, to fit the converter's C callback type; the reader itself arrives through `user`.
    static OSStatus Proc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* data,
                         AudioStreamPacketDescription**, void* user) {
        auto* r = static_cast<PacketReader*>(user);
        // The converter may ask for more than the buffer holds. Supplying fewer packets is
        // allowed, and it calls again for the rest.
        if (*ioPackets > r->packetsPerRead) *ioPackets = r->packetsPerRead;
        // On entry the room in the buffer, on return the bytes read.
        UInt32 bytes = 65536;
        OSStatus st = AudioFileReadPacketData(r->file, false, &bytes, nullptr, r->next, ioPackets,
                                              r->buffer.data());
        if (st != noErr) return st;
        // Advances by the packets really read, not those wanted. Zero packets together with noErr
        // tells the converter that the input has ended.
        r->next += *ioPackets;
        data->mBuffers[0] = AudioBuffer{r->channels, bytes, r->buffer.data()};
        return noErr;
    }
};

// `name` ends the fixture's file name and, with its dots replaced, names the test.
struct SequenceCase {
    const char* name;
    std::string command;
};

class ReaderSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ReaderSequence, BaseLoopAndExtAudioFileAgree) {
    const std::string path =
        ddtest::Fixture(std::string("atpcm-seq-") + GetParam().name, GetParam().command);
    ASSERT_FALSE(path.empty());
    const std::vector<float> reference = ddtest::FfmpegDecodeF32(path);

    // Both ways of opening must give the same samples; the ExtAudioFile part runs for the path
    // only.
    for (bool byStream : {false, true}) {
        SCOPED_TRACE(byStream ? "callbacks" : "path");
        // Declared before `f`, so it is destroyed after it and outlives the file opened on it.
        TestStream stream;
        stream.bytes = ddtest::ReadFile(path);
        OpenFile f;
        ASSERT_EQ(byStream ? OpenStream(&stream, &f.file) : OpenPath(path, &f.file), noErr);
        Prepared p;
        ASSERT_NO_FATAL_FAILURE(Prepare(f.file, true, &p));
        const UInt32 ch = p.input.mChannelsPerFrame;

        // The base reader: the converter pulls packets through the procedure.
        PacketReader r{f.file, ch, p.packetsPerRead};
        std::vector<float> base, block(4096 * ch);
        while (true) {
            // Rebuilt on every pass, since the call overwrites the buffer's byte size with what it
            // produced. For stereo the full size is 4096 x 2 x 4 = 32768 bytes.
            AudioBufferList list{1, {{ch, UInt32(block.size() * 4), block.data()}}};
            UInt32 frames = 4096;
            ASSERT_EQ(AudioConverterFillComplexBuffer(p.converter, PacketReader::Proc, &r, &frames,
                                                      &list, nullptr),
                      noErr);
            if (frames == 0) break;
            // Only the frames delivered are kept. One second at 44100 Hz is ten blocks of 4096 and
            // a last one of 3140, behind which the block still holds older samples.
            base.insert(base.end(), block.begin(), block.begin() + frames * ch);
        }
        EXPECT_TRUE(SameSamples(reference, base));
        if (byStream) continue;  // a stream is read once

        // The ExtAudioFile reader over the same AudioFileID.
        ASSERT_EQ(ExtAudioFileWrapAudioFileID(f.file, false, &f.ext), noErr);
        UInt32 size = 0;
        Boolean writable = true;
        ASSERT_EQ(ExtAudioFileGetPropertyInfo(f.ext, kExtAudioFileProperty_FileDataFormat, &size,
                                              &writable),
                  noErr);
        ASSERT_LE(size, 40u);
        AudioStreamBasicDescription fileFormat{};
        ASSERT_EQ(ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_FileDataFormat, &size,
                                          &fileFormat),
                  noErr);
        EXPECT_EQ(std::memcmp(&fileFormat, &p.input, 40), 0);
        ASSERT_EQ(ExtAudioFileGetPropertyInfo(f.ext, kExtAudioFileProperty_ClientDataFormat, &size,
                                              &writable),
                  noErr);
        ASSERT_TRUE(writable);
        ASSERT_LE(size, 40u);
        // `size` is still the one reported for the client format just above. From here on the
        // reads deliver the same float format as the base loop.
        ASSERT_EQ(
            ExtAudioFileSetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, size, &p.client),
            noErr);
        ASSERT_EQ(ExtAudioFileGetPropertyInfo(f.ext, kExtAudioFileProperty_FileLengthFrames, &size,
                                              nullptr),
                  noErr);
        ASSERT_LE(size, 8u);
        SInt64 frames = 0;
        ASSERT_EQ(
            ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_FileLengthFrames, &size, &frames),
            noErr);
        // The reference is interleaved, so its length is divided by the channels to get frames.
        EXPECT_EQ(frames, SInt64(reference.size() / ch));
        // The converter belongs to the ExtAudioFile; the test only looks at the pointer and must
        // not dispose it.
        AudioConverterRef inner = nullptr;
        size = sizeof inner;
        ASSERT_EQ(
            ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_AudioConverter, &size, &inner),
            noErr);
        EXPECT_NE(inner, nullptr);
        // Read, move on, come back: the third read repeats the first.
        std::vector<float> first(4096 * ch), again(4096 * ch);
        // The second read starts at 4096, where the first ended, so it should need no seek; the
        // third has to go back to 0. The base loop does not disturb these positions, as it reads
        // by packet number.
        for (std::vector<float>* out : {&first, &block, &again}) {
            SInt64 at = out == &block ? 4096 : 0;
            SInt64 tell = -1;
            ASSERT_EQ(ExtAudioFileTell(f.ext, &tell), noErr);
            if (tell != at) {
                ASSERT_EQ(ExtAudioFileSeek(f.ext, at), noErr);
            }
            AudioBufferList list{1, {{ch, UInt32(out->size() * 4), out->data()}}};
            UInt32 n = 4096;
            ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
        }
        EXPECT_TRUE(SameSamples(first, again));
        // A read of 0 frames reads nothing.
        AudioBufferList list{1, {{ch, UInt32(block.size() * 4), block.data()}}};
        UInt32 none = 0;
        EXPECT_EQ(ExtAudioFileRead(f.ext, &none, &list), noErr);
        EXPECT_EQ(none, 0u);
    }
}

// The A-law case takes the branch of Prepare for formats other than linear PCM, and the
// three-channel one has packets that do not divide 64 KiB evenly. The first entry must stay 16-bit
// stereo: the integer test below uses it by index.
const SequenceCase kSequenceCases[] = {
    {"s16.wav", "sox -R -V1 -n -r 44100 -c 2 -b 16 {out} synth 1 whitenoise"},
    {"alaw.aifc",
     "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=1:seed=9 -ac 2 -ar 8000 "
     "-c:a pcm_alaw -f aiff -y {out}"},
    {"s24.caf",
     "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=1:seed=9 -ac 3 "
     "-c:a pcm_s24le -y {out}"},
};

INSTANTIATE_TEST_SUITE_P(Files, ReaderSequence, ::testing::ValuesIn(kSequenceCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // Test names may not contain dots, so s16.wav becomes s16_wav.
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

// Opened without float output, 16-bit sources decode to 16-bit integers unchanged.
TEST(ReaderSequenceClient, IntegerClientKeepsSixteenBitSamples) {
    // Same name and command as the first case above, so both tests describe one fixture.
    const std::string path = ddtest::Fixture("atpcm-seq-s16.wav", kSequenceCases[0].command);
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> bytes = ddtest::ReadFile(path);
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    Prepared p;
    ASSERT_NO_FATAL_FAILURE(Prepare(f.file, false, &p));
    EXPECT_EQ(p.client.mBitsPerChannel, 16u);
    ASSERT_EQ(ExtAudioFileWrapAudioFileID(f.file, false, &f.ext), noErr);
    ASSERT_EQ(ExtAudioFileSetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, 40, &p.client),
              noErr);
    std::vector<int16_t> out(2 * 1000);
    AudioBufferList list{1, {{2, UInt32(out.size() * 2), out.data()}}};
    UInt32 n = 1000;
    ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
    ASSERT_EQ(n, 1000u);
    UInt32 size = 8;
    SInt64 offset = 0;
    ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDataOffset, &size, &offset), noErr);
    // 1000 frames x 2 channels x 2 bytes are 4000 bytes. WAV samples are little-endian like the
    // client format, so they can be compared with the file's bytes from the data offset on.
    EXPECT_EQ(std::memcmp(out.data(), &bytes[size_t(offset)], 4000), 0);
}

}  // namespace

// Files made by sox and ffmpeg decode through AudioFile + ExtAudioFile to exactly the float
// samples ffmpeg decodes from them, with the source's frame count.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "AtTest.h"

using namespace audiofiles;

namespace {

// Checks a table of generated files in two stages: the header facts reported on opening, then the
// decoded float samples, with ffmpeg as the reference. Sox and Ff build shell commands in which
// {out} stands for the file to write, and Cases pairs each command with the values expected of its
// file. The parameterised test opens a file, wraps it for float output and reads it to the end, in
// that order. The remaining tests loop over channel counts or patch header bytes, and in the
// patched cases ffmpeg decodes the unpatched source.
constexpr char kNoise[] = "anoisesrc=d=0.5:c=white:a=0.9:seed=7";

struct Case {
    // Also turned into the test's name, so names must stay distinct once punctuation is replaced
    // by underscores.
    const char* name;     // fixture file name
    std::string command;  // how an independent tool makes it
    UInt32 fileType;
    UInt32 formatID;
    UInt32 bits;
    bool isFloat;
    bool bigEndian;
    UInt32 channels;
    double rate;
    // Frames and not samples: half a second at the file's rate, whatever the channel count.
    int64_t frames;
};

// The options follow the null input -n, so they describe the output file, and a type such as -t
// aifc has to come right before {out}. -R makes sox repeat the same random numbers on each run.
std::string Sox(const std::string& args, const char* rate, const char* channels,
                const char* type = "") {
    return std::string("sox -R -V1 -n -r ") + rate + " -c " + channels + " " + args + " " + type +
           " {out} synth 0.5 whitenoise";
}

// The extra options come after the input, so ffmpeg applies them to the output. The source makes
// 0.5 seconds of noise: 24000 frames at 48000 hertz, or 4000 with -ar 8000.
std::string Ff(const std::string& codec, const std::string& extra = "") {
    return std::string("ffmpeg -nostdin -v error -f lavfi -i ") + kNoise + " " + extra + " -c:a " +
           codec + " -y {out}";
}

std::vector<Case> Cases() {
    const UInt32 W = kAudioFileWAVEType, AF = kAudioFileAIFFType, AC = kAudioFileAIFCType,
                 CF = kAudioFileCAFType, L = kAudioFormatLinearPCM;
    // Each channel gets its own gain, so a decoder that mixed up the channel order would not
    // match. The quotes keep the shell from treating | as a pipe.
    const std::string six = "-af pan='5.1|c0=c0|c1=0.5*c0|c2=0.3*c0|c3=0.2*c0|c4=0.7*c0|c5=-1*c0'";
    // The two booleans are isFloat and bigEndian, in that order. For A-law and mu-law rows they
    // are not checked.
    return {
        {"u8.wav", Sox("-b 8 -e unsigned-integer", "22050", "1"), W, L, 8, false, false, 1, 22050,
         11025},
        {"s16.wav", Sox("-b 16 -e signed-integer", "44100", "2"), W, L, 16, false, false, 2, 44100,
         22050},
        {"s24.wav", Sox("-b 24 -e signed-integer", "48000", "2"), W, L, 24, false, false, 2, 48000,
         24000},
        {"s32.wav", Sox("-b 32 -e signed-integer", "44100", "2"), W, L, 32, false, false, 2, 44100,
         22050},
        {"f32.wav", Sox("-b 32 -e floating-point", "44100", "2"), W, L, 32, true, false, 2, 44100,
         22050},
        {"f64.wav", Sox("-b 64 -e floating-point", "32000", "1"), W, L, 64, true, false, 1, 32000,
         16000},
        {"alaw.wav", Sox("-e a-law", "8000", "1"), W, kAudioFormatALaw, 8, false, false, 1, 8000,
         4000},
        {"ulaw.wav", Sox("-e u-law", "8000", "2"), W, kAudioFormatULaw, 8, false, false, 2, 8000,
         4000},
        {"ext51.wav", Ff("pcm_s16le", six), W, L, 16, false, false, 6, 48000, 24000},
        {"ext71s24.wav",
         Ff("pcm_s24le",
            "-af "
            "pan='7.1|c0=c0|c1=0.5*c0|c2=0.3*c0|c3=0.2*c0|c4=0.7*c0|c5=-1*c0|c6=0.1*c0|c7=-0.4*"
            "c0'"),
         W, L, 24, false, false, 8, 48000, 24000},
        {"rf64.wav", Ff("pcm_s16le", "-ac 2 -rf64 always"), kAudioFileRF64Type, L, 16, false, false,
         2, 48000, 24000},
        {"s8.aiff", Sox("-b 8 -e signed-integer", "44100", "2"), AF, L, 8, false, true, 2, 44100,
         22050},
        {"s16.aiff", Sox("-b 16 -e signed-integer", "44100", "1"), AF, L, 16, false, true, 1, 44100,
         22050},
        {"s24.aiff", Ff("pcm_s24be", "-ac 2"), AF, L, 24, false, true, 2, 48000, 24000},
        {"s32.aiff", Ff("pcm_s32be", "-ac 2"), AF, L, 32, false, true, 2, 48000, 24000},
        {"f32.aifc", Sox("-b 32 -e floating-point", "44100", "2", "-t aifc"), AC, L, 32, true, true,
         2, 44100, 22050},
        {"f64.aifc", Ff("pcm_f64be", "-ac 1 -f aiff"), AC, L, 64, true, true, 1, 48000, 24000},
        {"sowt.aifc", Ff("pcm_s16le", "-ac 2 -f aiff"), AC, L, 16, false, false, 2, 48000, 24000},
        {"ulaw.aifc", Ff("pcm_mulaw", "-ac 1 -ar 8000 -f aiff"), AC, kAudioFormatULaw, 8, false,
         false, 1, 8000, 4000},
        {"alaw.aifc", Ff("pcm_alaw", "-ac 2 -ar 8000 -f aiff"), AC, kAudioFormatALaw, 8, false,
         false, 2, 8000, 4000},
        {"s16.caf", Ff("pcm_s16le", "-ac 2"), CF, L, 16, false, false, 2, 48000, 24000},
        {"s24be51.caf", Ff("pcm_s24be", six), CF, L, 24, false, true, 6, 48000, 24000},
        {"f32.caf", Ff("pcm_f32le", "-ac 1"), CF, L, 32, true, false, 1, 48000, 24000},
        {"f64be.caf", Ff("pcm_f64be", "-ac 2"), CF, L, 64, true, true, 2, 48000, 24000},
        {"alaw.caf", Ff("pcm_alaw", "-ac 1 -ar 8000"), CF, kAudioFormatALaw, 8, false, false, 1,
         8000, 4000},
        {"ulaw.caf", Ff("pcm_mulaw", "-ac 2 -ar 8000"), CF, kAudioFormatULaw, 8, false, false, 2,
         8000, 4000},
        // Written to a pipe, the data chunk's size is left as -1 (to the end of the file).
        {"streamed.caf",
         std::string("ffmpeg -nostdin -v error -f lavfi -i ") + kNoise +
             " -ac 2 -c:a pcm_s16be -f caf - > {out}",
         CF, L, 16, false, true, 2, 48000, 24000},
    };
}

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, MatchesFfmpegSampleForSample) {
    const Case& c = GetParam();
    const std::string path = ddtest::Fixture(std::string("atpcm-") + c.name, c.command);
    ASSERT_FALSE(path.empty());

    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    EXPECT_EQ(FileType(f.file), c.fileType);
    const AudioStreamBasicDescription d = DataFormat(f.file);
    EXPECT_EQ(d.mFormatID, c.formatID);
    EXPECT_EQ(d.mBitsPerChannel, c.bits);
    EXPECT_EQ(d.mChannelsPerFrame, c.channels);
    EXPECT_EQ(d.mSampleRate, c.rate);
    EXPECT_EQ(d.mFramesPerPacket, 1u);
    // The float and byte-order flags describe linear PCM, so companded files skip these checks.
    if (c.formatID == kAudioFormatLinearPCM) {
        EXPECT_EQ((d.mFormatFlags & kAudioFormatFlagIsFloat) != 0, c.isFloat);
        // One-byte samples have no byte order: s8.aiff is listed as big-endian but must be
        // reported without the flag.
        EXPECT_EQ((d.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0, c.bigEndian && c.bits > 8);
        // Rounds the bits up to whole bytes, so 24-bit stereo gives 2 * 3 = 6.
        EXPECT_EQ(d.mBytesPerFrame, c.channels * ((c.bits + 7) / 8));
    }
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    EXPECT_EQ(FileFrames(f.ext), c.frames);
    const std::vector<float> ours = ReadAll(f.ext, c.channels, 1000);
    // Counts interleaved samples, so a stereo file of 22050 frames must give 44100 floats.
    EXPECT_EQ(int64_t(ours.size()), c.frames * c.channels);
    EXPECT_TRUE(SameSamples(ddtest::FfmpegDecodeF32(path), ours));
}

// GoogleTest does not accept dots in parameter names, so s16.caf becomes s16_caf. Keeping the
// extension separates it from s16_wav and s16_aiff.
INSTANTIATE_TEST_SUITE_P(Files, Decode, ::testing::ValuesIn(Cases()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Every channel count from 1 to 8, as sox writes them (WAVE_FORMAT_EXTENSIBLE above two).
TEST(DecodeChannels, OneToEight) {
    for (int ch = 1; ch <= 8; ++ch) {
        SCOPED_TRACE(ch);
        // The temporary string behind c_str() lives until the end of the full expression, long
        // enough for Sox to copy its text.
        const std::string path =
            ddtest::Fixture("atpcm-ch" + std::to_string(ch) + ".wav",
                            Sox("-b 16 -e signed-integer", "16000", std::to_string(ch).c_str()));
        ASSERT_FALSE(path.empty());
        uint32_t channels = 0;
        int64_t frames = 0;
        const std::vector<float> ours = DecodePath(path, &channels, &frames);
        EXPECT_EQ(channels, uint32_t(ch));
        // Half a second at 16000 hertz, the same for each channel count.
        EXPECT_EQ(frames, 8000);
        EXPECT_TRUE(SameSamples(ddtest::FfmpegDecodeF32(path), ours));
    }
}

// The AIFF-C compression types other writers use for the same bytes: in24, in32 and the
// upper-case spellings. Each reads exactly as the file it was made from.
TEST(DecodeAifc, CompressionTypeSpellings) {
    struct Variant {
        const char* source;
        std::string command;
        const char* from;
        const char* to;
    };
    // The f32, ulaw and alaw entries use the same fixture names and commands as rows in Cases, so
    // a change to one has to be made in the other.
    const Variant variants[] = {
        {"atpcm-s24.aifc", Sox("-b 24 -e signed-integer", "44100", "2", "-t aifc"), "NONE", "in24"},
        {"atpcm-s32.aifc", Sox("-b 32 -e signed-integer", "44100", "2", "-t aifc"), "NONE", "in32"},
        {"atpcm-f32.aifc", Sox("-b 32 -e floating-point", "44100", "2", "-t aifc"), "fl32", "FL32"},
        {"atpcm-ulaw.aifc", Ff("pcm_mulaw", "-ac 1 -ar 8000 -f aiff"), "ulaw", "ULAW"},
        {"atpcm-alaw.aifc", Ff("pcm_alaw", "-ac 2 -ar 8000 -f aiff"), "alaw", "ALAW"},
    };
    const std::string dir = ddtest::TempDir("aifc-spellings");
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.to);
        const std::string source = ddtest::Fixture(v.source, v.command);
        ASSERT_FALSE(source.empty());
        std::vector<uint8_t> bytes = ddtest::ReadFile(source);
        // The compression type follows the 18 bytes of COMM's common fields.
        auto comm = std::search(bytes.begin(), bytes.end(), "COMM", "COMM" + 4);
        // Must hold before the iterator is dereferenced below.
        ASSERT_NE(comm, bytes.end());
        // Skips the chunk's 4-byte name and 4-byte size, then the common fields: 2 for channels, 4
        // for frames, 2 for bits and 10 for the rate, 18 in all.
        uint8_t* type = &*comm + 8 + 18;
        ASSERT_EQ(std::memcmp(type, v.from, 4), 0);
        // Both spellings are four bytes long, so no chunk size or offset changes.
        std::memcpy(type, v.to, 4);
        const std::string path = dir + "/" + v.to + ".aifc";
        ddtest::WriteFile(path, bytes.data(), bytes.size());
        // The reference comes from the unpatched source, so the result does not depend on ffmpeg
        // knowing the new spelling.
        EXPECT_TRUE(SameSamples(ddtest::FfmpegDecodeF32(source), DecodePath(path)));
    }
}

// The 12-bit and other narrow samples of real files are covered by the corpus test; here a
// WAVE_FORMAT_EXTENSIBLE file with 20 valid bits in 24 keeps its container and reads like it.
TEST(DecodeWave, ValidBitsNarrowerThanContainer) {
    const std::string source =
        ddtest::Fixture("atpcm-s24.wav", Sox("-b 24 -e signed-integer", "48000", "2"));
    ASSERT_FALSE(source.empty());
    std::vector<uint8_t> bytes = ddtest::ReadFile(source);
    // sox writes 'fmt ' first: WAVE_FORMAT_EXTENSIBLE, then wValidBitsPerSample at byte 38.
    ASSERT_EQ(std::memcmp(&bytes[12], "fmt ", 4), 0);
    ASSERT_EQ(bytes[20] | (bytes[21] << 8), 0xFFFE);
    ASSERT_EQ(bytes[38], 24);
    // Only the header changes; the samples keep their 24 bits. The field is little-endian, and 20
    // fits in its low byte.
    bytes[38] = 20;
    const std::string path = ddtest::TempDir("validbits") + "/v20.wav";
    ddtest::WriteFile(path, bytes.data(), bytes.size());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    const AudioStreamBasicDescription d = DataFormat(f.file);
    EXPECT_EQ(d.mBitsPerChannel, 20u);
    // Two channels in 3-byte containers: the size follows the container and not the 20 valid bits.
    EXPECT_EQ(d.mBytesPerFrame, 6u);
    EXPECT_TRUE(d.mFormatFlags & kAudioFormatFlagIsAlignedHigh);
    EXPECT_FALSE(d.mFormatFlags & kAudioFormatFlagIsPacked);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    // The noise also fills the low 4 bits of each container, so matching the 24-bit source means
    // those bits are decoded and not masked off.
    EXPECT_TRUE(SameSamples(ddtest::FfmpegDecodeF32(source), ReadAll(f.ext, 2)));
}

}  // namespace

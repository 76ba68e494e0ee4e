// WAVE, AIFF, AIFC and CAF files of linear PCM hold, sample for sample, what was written, as
// ffmpeg and sox read them back.
#include <cmath>
#include <cstring>
#include <random>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

// Describes one PCM encoding, and is used both for what a file stores and for what the client
// hands over. A test makes doubles on a grid that both encodings can hold, packs them into the
// client's bytes, writes them through ExtAudioFile and compares the decoders' output with the same
// doubles. The comparison is exact, so each conversion on the way has to be lossless; only the
// rounding test at the end feeds in values that are off the grid.
struct Sample {
    uint32_t bits;
    bool isFloat;
    bool bigEndian;
    bool isSigned;
};

AudioStreamBasicDescription Format(const Sample& s, double rate, uint32_t ch) {
    return writefiles::PcmFormat(rate, ch, s.bits, s.isFloat, s.bigEndian, s.isSigned);
}

// Packs values in [-1, 1] (already on the format's grid) into bytes of that format.
std::vector<uint8_t> Pack(const std::vector<double>& v, const Sample& s) {
    // Whole bytes per sample, so 24-bit samples are packed in 3 bytes with no padding.
    const uint32_t bytes = s.bits / 8;
    std::vector<uint8_t> out(v.size() * bytes);
    for (size_t i = 0; i < v.size(); ++i) {
        uint64_t bitsValue = 0;
        if (s.isFloat && s.bits == 32) {
            const float f = float(v[i]);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            bitsValue = u;
        } else if (s.isFloat) {
            std::memcpy(&bitsValue, &v[i], 8);
        } else {
            // Full scale is 2^(bits-1). At 16 bits, 1.0 gives 32768, which the clamp brings down
            // to 32767, while -1.0 gives -32768 and fits. Unsigned formats are then shifted up by
            // the scale: at 8 bits, -1.0 becomes 0 and 0.0 becomes 128.
            const double scale = std::ldexp(1.0, int(s.bits) - 1);
            int64_t code = std::llround(v[i] * scale);
            code = std::clamp<int64_t>(code, -int64_t(scale), int64_t(scale) - 1);
            bitsValue = uint64_t(s.isSigned ? code : code + int64_t(scale));
        }
        for (uint32_t b = 0; b < bytes; ++b) {
            // Taking bytes by shift makes the order depend on the format and not on the host. For
            // 24-bit big-endian the shifts run 16, 8, 0; for little-endian 0, 8, 16. A negative
            // code works too, since its low bytes are already two's complement.
            const uint32_t shift = 8 * (s.bigEndian ? bytes - 1 - b : b);
            out[i * bytes + b] = uint8_t(bitsValue >> shift);
        }
    }
    return out;
}

// The resolution of a format, in bits of a signed integer grid over [-1, 1).
int GridBits(const Sample& s) {
    // A 32-bit float has a 24-bit significand, so it holds each step of a 24-bit grid exactly; 52
    // stays within the 53 bits of a double. Bits must not be 0 here, so kSame has to be replaced
    // by the file's format first.
    return s.isFloat ? (s.bits == 32 ? 24 : 52) : int(s.bits);
}

// Values on a grid of `bits` over its whole range (both ends included): any conversion between
// formats at least that fine is exact.
std::vector<double> OnGrid(size_t n, int bits) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    const double scale = std::ldexp(1.0, bits - 1);
    for (size_t i = 0; i < n; ++i) {
        // Neither 97 nor 89 shares a factor with the 1, 2 or 6 channels used, so both extremes
        // reach each channel. The 1.0 is clamped to the top step, which is 127/128 at 8 bits.
        const double x = i % 97 == 0 ? -1.0 : i % 89 == 0 ? 1.0 : u(rng);
        v[i] = std::clamp(std::round(x * scale), -scale, scale - 1) / scale;
    }
    return v;
}

std::vector<double> FfmpegF64(const std::string& path) {
    int status = 0;
    const std::string raw = ddtest::RunOutput(
        "ffmpeg -nostdin -v error -i " + ddtest::Quote(path) + " -f f64le -", &status);
    EXPECT_EQ(status, 0);
    std::vector<double> v(raw.size() / 8);
    std::memcpy(v.data(), raw.data(), v.size() * 8);
    return v;
}

// Reads the file as 32-bit integers scaled by 2^-31, which is exact for integer files of up to 32
// bits: a 16-bit 32767 arrives as 32767 * 65536 and comes back as 32767/32768.
std::vector<double> SoxInt(const std::string& path) {
    int status = 0;
    const std::string raw = ddtest::RunOutput(
        "sox -V1 " + ddtest::Quote(path) + " -t raw -e signed -b 32 -L -", &status);
    EXPECT_EQ(status, 0);
    std::vector<double> v(raw.size() / 4);
    for (size_t i = 0; i < v.size(); ++i) {
        int32_t x;
        std::memcpy(&x, raw.data() + 4 * i, 4);
        v[i] = std::ldexp(double(x), -31);
    }
    return v;
}

struct Row {
    const char* name;
    UInt32 type;
    Sample file;
    Sample client;  // bits 0: the file's own format
    uint32_t channels;
    AudioChannelLayoutTag tag;  // 0: no layout
};

// The name becomes part of the test's name, so it must be unique among the rows and hold only
// letters, digits and underscores.
std::string Name(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

class PcmWrite : public ::testing::TestWithParam<Row> {};

TEST_P(PcmWrite, ReadsBackAsWritten) {
    const Row& r = GetParam();
    const double rate = 44100;
    const uint32_t ch = r.channels;
    // Resolves kSame before anything uses the client format; with its 0 bits, neither the grid nor
    // the packing would work.
    const Sample client = r.client.bits ? r.client : r.file;
    // An odd number of frames, so one-byte mono data needs its pad byte.
    const uint32_t frames = 20001;
    // The values written lie on the grid of both formats, so what the file holds is exact.
    const std::vector<double> values =
        OnGrid(size_t(frames) * ch, std::min(GridBits(client), GridBits(r.file)));
    const std::vector<uint8_t> bytes = Pack(values, client);

    const std::string path = ddtest::TempDir("pcm") + "/out";
    ExtAudioFileRef ext = nullptr;
    const std::vector<uint8_t> layout =
        r.tag ? writefiles::TagLayout(r.tag) : std::vector<uint8_t>();
    ASSERT_EQ(writefiles::Create(path, r.type, Format(r.file, rate, ch), layout, &ext), noErr);
    // Without a client format the file takes data in its own format, so those rows write with no
    // conversion.
    if (r.client.bits) {
        ASSERT_EQ(writefiles::SetClient(ext, Format(client, rate, ch)), noErr);
    }
    ASSERT_EQ(writefiles::WriteAll(ext, bytes.data(), client.bits / 8 * ch, ch, frames, 3000),
              noErr);
    SInt64 written = 0;
    UInt32 size = sizeof written;
    ASSERT_EQ(ExtAudioFileGetProperty(ext, kExtAudioFileProperty_FileLengthFrames, &size, &written),
              noErr);
    EXPECT_EQ(written, frames);
    // Disposing finishes the file and ends the use of ext, so the length is asked for before it
    // and the decoders run after it.
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);

    EXPECT_EQ(ddtest::FfprobeStream(path, "channels"), std::to_string(ch));
    EXPECT_EQ(ddtest::FfprobeStream(path, "sample_rate"), "44100");
    const std::vector<double> ffmpeg = FfmpegF64(path);
    // Must stop the test on a mismatch, because the loop below indexes both vectors by the size of
    // values.
    ASSERT_EQ(ffmpeg.size(), values.size());
    size_t differ = 0;
    for (size_t i = 0; i < values.size(); ++i) differ += ffmpeg[i] != values[i];
    EXPECT_EQ(differ, 0u) << "of " << values.size() << " samples";
    // Float files are left out because SoxInt reads 32-bit integers, too coarse for the 52-bit
    // grid of the 64-bit float rows.
    if (!r.file.isFloat) {
        const std::vector<double> sox = SoxInt(path);
        EXPECT_EQ(sox, values) << "sox";
    }
    // The layout is kept: a WAVE channel mask, a CAF channel layout chunk.
    if (r.tag == kAudioChannelLayoutTag_MPEG_5_1_A) {
        // Compares only the first three characters, so both "5.1" and "5.1(side)" pass.
        EXPECT_EQ(ddtest::FfprobeStream(path, "channel_layout").substr(0, 3), "5.1");
    }
}

constexpr Sample kU8{8, false, false, false};
constexpr Sample kS8{8, false, false, true};
constexpr Sample kS16{16, false, false, true}, kS16BE{16, false, true, true};
constexpr Sample kS24{24, false, false, true}, kS24BE{24, false, true, true};
constexpr Sample kS32{32, false, false, true}, kS32BE{32, false, true, true};
constexpr Sample kF32{32, true, false, true}, kF32BE{32, true, true, true};
constexpr Sample kF64{64, true, false, true}, kF64BE{64, true, true, true};
// Only its 0 bits matter; the other fields are not read.
constexpr Sample kSame{0, false, false, false};

const Row kRows[] = {
    {"wave_u8_mono", Fcc("WAVE"), kU8, kSame, 1, 0},
    {"wave_s16", Fcc("WAVE"), kS16, kSame, 2, kAudioChannelLayoutTag_Stereo},
    {"wave_s24_51", Fcc("WAVE"), kS24, kSame, 6, kAudioChannelLayoutTag_MPEG_5_1_A},
    {"wave_s32", Fcc("WAVE"), kS32, kSame, 2, 0},
    {"wave_f32", Fcc("WAVE"), kF32, kSame, 2, 0},
    {"wave_f64", Fcc("WAVE"), kF64, kSame, 1, 0},
    {"wave_f32_from_s16", Fcc("WAVE"), kF32, kS16, 2, 0},
    {"wave_s16_from_u8", Fcc("WAVE"), kS16, kU8, 2, 0},
    {"aiff_s8_mono", Fcc("AIFF"), kS8, kSame, 1, 0},
    {"aiff_s16", Fcc("AIFF"), kS16BE, kSame, 2, 0},
    {"aiff_s24", Fcc("AIFF"), kS24BE, kSame, 2, 0},
    {"aiff_s32_from_s16", Fcc("AIFF"), kS32BE, kS16, 2, 0},
    {"aiff_s24_from_f32", Fcc("AIFF"), kS24BE, kF32, 6, 0},
    {"aifc_s16", Fcc("AIFC"), kS16BE, kSame, 2, 0},
    {"aifc_f32", Fcc("AIFC"), kF32BE, kSame, 2, 0},
    {"aifc_f64_from_s24", Fcc("AIFC"), kF64BE, kS24, 2, 0},
    {"caf_s16", Fcc("caff"), kS16, kSame, 2, kAudioChannelLayoutTag_Stereo},
    {"caf_s24be_51", Fcc("caff"), kS24BE, kSame, 6, kAudioChannelLayoutTag_MPEG_5_1_A},
    {"caf_s8_mono", Fcc("caff"), kS8, kSame, 1, 0},
    {"caf_f32be", Fcc("caff"), kF32BE, kSame, 2, 0},
    {"caf_f64", Fcc("caff"), kF64, kSame, 2, 0},
    {"caf_s32be_from_f32", Fcc("caff"), kS32BE, kF32, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Files, PcmWrite, ::testing::ValuesIn(kRows), Name);

// Float to integer rounds to the nearest step and clips, as the reading side does.
TEST(PcmWriteRounding, FloatToIntegerRoundsAndClips) {
    const float in[] = {0.0f, 0.5f / 32768, 1.4f / 32768, 1.6f / 32768, -1.6f / 32768,
                        1.0f, 1.5f,         -1.0f,        -2.0f,        0.99999f};
    // A tie goes to the even step, so 0.5 gives 0 and not 1. The last input, 0.99999 * 32768 =
    // 32767.67, rounds up to 32768 and is then clipped to 32767.
    const int16_t expected[] = {0, 0, 1, 2, -2, 32767, 32767, -32768, -32768, 32767};
    const std::string path = ddtest::TempDir("round") + "/out.wav";
    ExtAudioFileRef ext = nullptr;
    ASSERT_EQ(writefiles::Create(path, Fcc("WAVE"), Format(kS16, 44100, 1), {}, &ext), noErr);
    ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(44100, 1)), noErr);
    ASSERT_EQ(writefiles::WriteAll(ext, in, 4, 1, std::size(in)), noErr);
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
    const std::vector<double> back = FfmpegF64(path);
    ASSERT_EQ(back.size(), std::size(in));
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i], expected[i] / 32768.0) << "sample " << i << " = " << in[i];
}

}  // namespace

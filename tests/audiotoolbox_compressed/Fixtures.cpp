/*
 * Builds the audio files the compressed-format tests read, and decodes them in several ways so
 * that the results can be compared. A table of cases drives it: MakeFixture turns a row into a
 * file, synthesizing a WAV with sox and running the row's encoder on it, or writing AMR frames by
 * hand. The decoding helpers then return interleaved floats, from ExtAudioFile, from ffmpeg, from
 * a WAV's own bytes or through stream callbacks. CheckSeeks ties these together by holding reads
 * after a seek against a linear decode the caller made earlier. Random choices use fixed seeds, so
 * a failure can be repeated.
 */
#include "Fixtures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

extern "C" {
#include <libavutil/log.h>
}

namespace compressedfiles {
namespace {

// libavcodec reports every damaged packet it conceals; the damage tests make many.
class QuietLibav : public ::testing::Environment {
    // googletest calls this once before the first test runs, so the log level holds for the whole
    // process.
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};
// Registered by a static initializer, so it is in place before RUN_ALL_TESTS starts. googletest
// takes ownership of the object and deletes it; nothing here may do so.
const auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new QuietLibav);

constexpr AudioFileTypeID k3gpType = kAudioFile3GPType;

// Each row fills Case in the order of its members. In a command, {in} is replaced by MakeFixture,
// while {out} and {tmp} are passed on to ddtest::Fixture. A row with a null command must have its
// own branch in MakeFixture, chosen by name; the three AMR rows do, and their frame count of 0 is
// not used to make a source. Names must be unique, since FindCase returns the first match and the
// name is also the file's name.
const std::vector<Case> kCases = {
    // MPEG audio: lame (CBR, VBR, MPEG-2 at a low rate) and ffmpeg's layer II.
    {"cx-cbr.mp3", 44100, 2, 130001, false, "lame --quiet -b 128 {in} {out}", kAudioFileMP3Type,
     kAudioFormatMPEGLayer3, "", Reference::kWhole, true, SeekCheck::kExact,
     kAudioFormatMPEGLayer2},
    {"cx-vbr.mp3", 44100, 2, 120007, false, "lame --quiet -V 2 {in} {out}", kAudioFileMP3Type,
     kAudioFormatMPEGLayer3, "", Reference::kWhole, true, SeekCheck::kExact,
     kAudioFormatMPEGLayer3},
    // VBR without an info frame: its length needs the whole scan.
    {"cx-vbr-notag.mp3", 44100, 2, 120007, false, "lame --quiet -t -V 2 {in} {out}",
     kAudioFileMP3Type, kAudioFormatMPEGLayer3, "", Reference::kWhole, false, SeekCheck::kExact, 0},
    {"cx-lsf.mp3", 22050, 1, 66003, false, "lame --quiet -b 64 {in} {out}", kAudioFileMP3Type,
     kAudioFormatMPEGLayer3, "", Reference::kWhole, true, SeekCheck::kExact, 0},
    {"cx.mp2", 48000, 2, 144000, false, "ffmpeg -nostdin -v error -i {in} -c:a mp2 -f mp2 {out}",
     kAudioFileMP2Type, kAudioFormatMPEGLayer2, "-c:a mp2float", Reference::kWhole, false,
     SeekCheck::kExact, kAudioFormatMPEGLayer2},
    // ADTS: ffmpeg's encoder uses PNS on noise unless told not to.
    {"cx.aac", 44100, 2, 132300, false,
     "ffmpeg -nostdin -v error -i {in} -c:a aac -b:a 128k -f adts {out}", kAudioFileAAC_ADTSType,
     kAudioFormatMPEG4AAC, "", Reference::kWhole, false, SeekCheck::kClose, kAudioFormatMPEG4AAC},
    {"cx-nopns.aac", 44100, 2, 132300, false,
     "ffmpeg -nostdin -v error -i {in} -c:a aac -aac_pns 0 -b:a 128k -f adts {out}",
     kAudioFileAAC_ADTSType, kAudioFormatMPEG4AAC, "", Reference::kWhole, false, SeekCheck::kExact,
     kAudioFormatMPEG4AAC},
    {"cx-51.aac", 48000, 6, 96000, false,
     "ffmpeg -nostdin -v error -i {in} -c:a aac -aac_pns 0 -f adts {out}", kAudioFileAAC_ADTSType,
     kAudioFormatMPEG4AAC, "", Reference::kWhole, false, SeekCheck::kExact, kAudioFormatMPEG4AAC},
    // MPEG-4 and QuickTime.
    {"cx.m4a", 44100, 2, 131111, false, "ffmpeg -nostdin -v error -i {in} -c:a aac -b:a 128k {out}",
     kAudioFileM4AType, kAudioFormatMPEG4AAC, "", Reference::kPrefix, true, SeekCheck::kClose, 0},
    {"cx-nopns.m4a", 44100, 2, 130333, false,
     "ffmpeg -nostdin -v error -i {in} -c:a aac -aac_pns 0 -b:a 128k {out}", kAudioFileM4AType,
     kAudioFormatMPEG4AAC, "", Reference::kPrefix, true, SeekCheck::kExact, 0},
    {"cx-mono.m4a", 48000, 1, 100003, true,
     "ffmpeg -nostdin -v error -i {in} -c:a aac -aac_pns 0 -b:a 64k {out}", kAudioFileM4AType,
     kAudioFormatMPEG4AAC, "", Reference::kPrefix, true, SeekCheck::kExact, 0},
    {"cx-51.m4a", 48000, 6, 96011, false,
     "ffmpeg -nostdin -v error -i {in} -c:a aac -aac_pns 0 {out}", kAudioFileM4AType,
     kAudioFormatMPEG4AAC, "", Reference::kPrefix, true, SeekCheck::kExact, 0},
    {"cx-aac.mov", 44100, 2, 88200, false,
     "ffmpeg -nostdin -v error -i {in} -c:a aac -aac_pns 0 -f mov {out}", kAudioFileMPEG4Type,
     kAudioFormatMPEG4AAC, "", Reference::kPrefix, true, SeekCheck::kExact, 0},
    {"cx-alac.m4a", 44100, 2, 100001, false, "ffmpeg -nostdin -v error -i {in} -c:a alac {out}",
     kAudioFileM4AType, kAudioFormatAppleLossless, "", Reference::kWhole, true, SeekCheck::kExact,
     0},
    {"cx-ac3.mp4", 48000, 2, 96000, false, "ffmpeg -nostdin -v error -i {in} -c:a ac3 -f mp4 {out}",
     kAudioFileMPEG4Type, kAudioFormatAC3, "", Reference::kPrefix, false, SeekCheck::kClose, 0},
    {"cx-mp3.mp4", 44100, 2, 88200, false,
     "ffmpeg -nostdin -v error -i {in} -c:a libmp3lame -f mp4 {out}", kAudioFileMPEG4Type,
     kAudioFormatMPEGLayer3, "", Reference::kPrefix, false, SeekCheck::kExact, 0},
    // AC-3 and E-AC-3.
    {"cx.ac3", 48000, 6, 96000, false, "ffmpeg -nostdin -v error -i {in} -c:a ac3 -f ac3 {out}",
     kAudioFileAC3Type, kAudioFormatAC3, "", Reference::kWhole, false, SeekCheck::kClose,
     kAudioFormatAC3},
    {"cx.eac3", 48000, 2, 96000, false, "ffmpeg -nostdin -v error -i {in} -c:a eac3 -f eac3 {out}",
     kAudioFileAC3Type, kAudioFormatEnhancedAC3, "", Reference::kWhole, false, SeekCheck::kClose,
     kAudioFormatEnhancedAC3},
    // Lossless.
    {"cx.flac", 44100, 2, 123457, false, "flac -s -f -o {out} {in}", kAudioFileFLACType,
     kAudioFormatFLAC, "", Reference::kWhole, true, SeekCheck::kExact, 0},
    {"cx-24.flac", 96000, 3, 96001, false,
     "sox {in} -b 24 {tmp}/s24.wav && flac -s -f --channel-map=none -o {out} {tmp}/s24.wav",
     kAudioFileFLACType, kAudioFormatFLAC, "", Reference::kWhole, true, SeekCheck::kExact, 0},
    // Located without a whole scan: no SEEKTABLE, the frame headers alone; and a STREAMINFO
    // that gives no length (its 36-bit sample count zeroed), which a whole scan stands for.
    {"cx-noseek.flac", 44100, 2, 123457, false, "flac -s -f --no-seektable -o {out} {in}",
     kAudioFileFLACType, kAudioFormatFLAC, "", Reference::kWhole, true, SeekCheck::kExact, 0},
    {"cx-total0.flac", 44100, 2, 123457, false,
     "flac -s -f -o {out} {in} && dd if=/dev/zero of={out} bs=1 seek=22 count=4 conv=notrunc "
     "status=none",
     kAudioFileFLACType, kAudioFormatFLAC, "", Reference::kWhole, true, SeekCheck::kExact, 0},
    {"cx-alac.caf", 48000, 2, 100003, false, "ffmpeg -nostdin -v error -i {in} -c:a alac {out}",
     kAudioFileCAFType, kAudioFormatAppleLossless, "", Reference::kWhole, true, SeekCheck::kExact,
     0},
    // Six channels: ALAC's own channel order is not the decoded one.
    {"cx-alac51.caf", 48000, 6, 48001, false, "ffmpeg -nostdin -v error -i {in} -c:a alac {out}",
     kAudioFileCAFType, kAudioFormatAppleLossless, "", Reference::kWhole, true, SeekCheck::kExact,
     0},
    {"cx-alac51.m4a", 48000, 6, 48001, false, "ffmpeg -nostdin -v error -i {in} -c:a alac {out}",
     kAudioFileM4AType, kAudioFormatAppleLossless, "", Reference::kWhole, true, SeekCheck::kExact,
     0},
    // Compressed formats in CAF.
    {"cx-mp3.caf", 44100, 2, 88200, false,
     "ffmpeg -nostdin -v error -i {in} -c:a libmp3lame -f caf {out}", kAudioFileCAFType,
     kAudioFormatMPEGLayer3, "", Reference::kWhole, false, SeekCheck::kExact, 0},
    {"cx-ac3.caf", 48000, 2, 96000, false, "ffmpeg -nostdin -v error -i {in} -c:a ac3 -f caf {out}",
     kAudioFileCAFType, kAudioFormatAC3, "", Reference::kWhole, false, SeekCheck::kClose, 0},
    // AMR: synthetic frames, also carried in 3GP by ffmpeg.
    {"cx.amr", 8000, 1, 0, false, nullptr, kAudioFileAMRType, kAudioFormatAMR, "",
     Reference::kWhole, false, SeekCheck::kClose, kAudioFormatAMR},
    {"cx.awb", 16000, 1, 0, false, nullptr, kAudioFileAMRType, kAudioFormatAMR_WB, "",
     Reference::kWhole, false, SeekCheck::kClose, kAudioFormatAMR},
    {"cx-amr.3gp", 8000, 1, 0, false, nullptr, k3gpType, kAudioFormatAMR, "", Reference::kWhole,
     false, SeekCheck::kClose, 0},
};

}  // namespace

// "cx-51.aac" becomes "cx_51_aac". Names that differ only in punctuation would come out equal, and
// googletest refuses duplicate parameter names within a suite.
std::string ParamName(const char* fileName) {
    std::string s = fileName;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

// The file name carries every argument, for example "cx-src-44100-2-130001.wav", so different
// sources cannot be mistaken for one another. The -R option makes sox seed its random generator
// the same way each time, so the noise channels repeat.
std::string SourceWav(int rate, int channels, int64_t frames, bool tonal) {
    const std::string name = std::string(tonal ? "cx-tone-" : "cx-src-") + std::to_string(rate) +
                             "-" + std::to_string(channels) + "-" + std::to_string(frames) + ".wav";
    static const char* const kSignals[] = {"sine 100-8000", "pinknoise",  "square 300",
                                           "sine 2000-200", "whitenoise", "sine 60",
                                           "sawtooth 500",  "sine 5000"};
    static const char* const kTones[] = {"sine 100-8000", "sine 440",     "square 300",
                                         "sine 2000-200", "triangle 700", "sine 60",
                                         "sawtooth 500",  "sine 5000"};
    std::string synth;
    // One generator per channel, in channel order, starting over after eight. Neighbouring
    // channels get different signals, so swapped channels show up as wrong samples. Stereo with
    // noise yields " sine 100-8000 pinknoise".
    for (int c = 0; c < channels; ++c)
        synth += std::string(" ") + (tonal ? kTones[c % 8] : kSignals[c % 8]);
    // Rate and channels on the input side: sox counts the "s" length at the input's rate.
    return ddtest::Fixture(name, "sox -R -r " + std::to_string(rate) + " -c " +
                                     std::to_string(channels) + " -n -b 16 {out} synth " +
                                     std::to_string(frames) + "s" + synth + " vol 0.4");
}

const std::vector<Case>& Cases() {
    return kCases;
}

// The comparison is by content and case-sensitive. An unknown name throws instead of returning a
// stand-by, so a misspelt one ends the test at once. The reference points into the static table
// and stays valid while the tests run.
const Case& FindCase(const std::string& name) {
    for (const Case& c : kCases)
        if (name == c.name) return c;
    throw std::invalid_argument("no case " + name);
}

std::string AmrFile(bool wideband, int frames) {
    const std::string name = wideband ? "cx.awb" : "cx.amr";
    // A fixed seed for each band gives the same bytes on every run.
    std::mt19937 rng(wideband ? 21 : 22);
    std::vector<uint8_t> f;
    const char* magic = wideband ? "#!AMR-WB\n" : "#!AMR\n";
    f.insert(f.end(), magic, magic + std::strlen(magic));
    // Frame sizes in bytes, indexed by mode and counting the header byte.
    static const uint8_t kNb[8] = {13, 14, 16, 18, 20, 21, 27, 32};
    static const uint8_t kWb[9] = {18, 24, 33, 37, 41, 47, 51, 59, 61};
    for (int i = 0; i < frames; ++i) {
        // The modulus matches the length of the table used below: modes 0 to 7 for narrowband, 0
        // to 8 for wideband.
        const unsigned mode = rng() % (wideband ? 9 : 8);
        // The mode sits from bit 3 upwards and bit 2 is set: mode 7 gives 7 << 3 | 4 = 0x3C.
        f.push_back(uint8_t(mode << 3 | 0x04));
        const unsigned size = wideband ? kWb[mode] : kNb[mode];
        // Starts at 1 because the header byte is already written: narrowband mode 7 adds 31 random
        // bytes to make 32.
        for (unsigned b = 1; b < size; ++b) f.push_back(uint8_t(rng()));
    }
    return ddtest::FixtureBytes(name, f);
}

// The AMR names are handled first because their command is null, and building a std::string from
// null is undefined.
std::string MakeFixture(const Case& c) {
    if (std::string(c.name) == "cx.amr") return AmrFile(false, 400);
    if (std::string(c.name) == "cx.awb") return AmrFile(true, 400);
    if (std::string(c.name) == "cx-amr.3gp") {
        // The 3GP file is a stream copy of the plain AMR file, so both carry the same speech
        // frames and only the container differs.
        const std::string amr = AmrFile(false, 400);
        return ddtest::Fixture(c.name, "ffmpeg -nostdin -v error -i " + ddtest::Quote(amr) +
                                           " -c:a copy -f 3gp {out}");
    }
    std::string cmd = c.command;
    const std::string in = ddtest::Quote(SourceWav(c.rate, c.channels, c.frames, c.tonal));
    // Replaces every occurrence, not just the first. The loop ends only because the quoted path
    // does not itself contain "{in}".
    for (size_t at; (at = cmd.find("{in}")) != std::string::npos;) cmd.replace(at, 4, in);
    return ddtest::Fixture(c.name, cmd);
}

// Uses EXPECT throughout, since googletest's ASSERT macros return void and cannot stand in a
// function with a result. The vector is shorter than asked when the file ends first, and callers
// must check its size.
std::vector<float> ReadAt(ExtAudioFileRef ext, uint32_t ch, int64_t start, UInt32 want) {
    EXPECT_EQ(ExtAudioFileSeek(ext, start), noErr);
    // Starts at a value no valid seek has, so a tell that leaves it untouched cannot pass the
    // check below.
    SInt64 tell = -1;
    EXPECT_EQ(ExtAudioFileTell(ext, &tell), noErr);
    EXPECT_EQ(tell, start);
    std::vector<float> out(size_t(want) * ch);
    UInt32 done = 0;
    // One call may deliver fewer frames than asked, so each round asks for the rest and writes
    // behind what is there: with 2 channels and 1000 frames done, the next lands at float 2000.
    while (done < want) {
        AudioBufferList list{
            1, {{ch, UInt32((want - done) * ch * sizeof(float)), out.data() + size_t(done) * ch}}};
        UInt32 n = want - done;
        EXPECT_EQ(ExtAudioFileRead(ext, &n, &list), noErr);
        if (n == 0) break;
        done += n;
    }
    out.resize(size_t(done) * ch);
    return out;
}

namespace {

// SNR of `got` against the linear decode at `start + lag`.
double SnrAt(const std::vector<float>& linear, const std::vector<float>& got, uint32_t ch,
             int64_t start, int64_t lag) {
    const int64_t at = (start + lag) * ch;
    // A shift that leaves the linear decode has nothing to compare with. Returning minus infinity
    // lets the lag check in CheckSeeks pass at the edges, for instance lag -1 at start 0.
    if (at < 0 || at + int64_t(got.size()) > int64_t(linear.size())) return -INFINITY;
    return SnrDb(linear.data() + at, got.data(), got.size());
}

}  // namespace

// Each start goes through ReadAt, then a length check, then either a bitwise or an SNR comparison.
// A wrong length or a bitwise mismatch ends the sweep with minus infinity; a low SNR is recorded
// as a failure and the sweep goes on. The linear decode must hold at least one frame, or the clamp
// below has an upper bound under its lower one.
double CheckSeeks(ExtAudioFileRef ext, const std::vector<float>& linear, uint32_t ch,
                  const std::vector<int64_t>& starts, const SeekSweep& sweep) {
    const int64_t frames = int64_t(linear.size()) / std::max<uint32_t>(ch, 1);
    // One generator serves the whole sweep, so the lengths depend on the seed and on the order of
    // starts.
    std::mt19937 rng(sweep.seed);
    std::uniform_int_distribution<UInt32> length(sweep.minLength, sweep.maxLength);
    double worst = INFINITY;
    for (int64_t start : starts) {
        // Callers may pass starts outside the file: one at or past the end becomes the last frame,
        // where a single frame is expected back.
        start = std::clamp<int64_t>(start, 0, frames - 1);
        const UInt32 want = length(rng);
        const std::vector<float> got = ReadAt(ext, ch, start, want);
        // Near the end a short read is right: with 1000 frames, a start of 900 and 300 wanted,
        // exactly 100 must come. This check comes first because the slice below takes its length
        // from what was read.
        if (int64_t(got.size()) != std::min<int64_t>(want, frames - start) * ch) {
            ADD_FAILURE() << "at " << start << ": " << got.size() / ch << " frames for " << want;
            return -INFINITY;
        }
        if (sweep.exact) {
            const std::vector<float> slice(linear.begin() + start * ch,
                                           linear.begin() + start * ch + int64_t(got.size()));
            const ::testing::AssertionResult same = audiofiles::SameSamples(slice, got);
            if (!same) {
                ADD_FAILURE() << "seek to " << start << ", " << want << ": " << same.message();
                return -INFINITY;
            }
            continue;
        }
        // Too few samples for a steady SNR; such reads have only had their length checked.
        if (got.size() < 2048 * size_t(ch)) continue;
        const double snr = SnrAt(linear, got, ch, start, 0);
        worst = std::min(worst, snr);
        EXPECT_GE(snr, sweep.minSnr) << "seek to " << start;
        // A slowly changing signal can score well even one frame off, so the SNR limit alone does
        // not prove the position. The shifts by one frame must both score strictly worse.
        for (int64_t lag : {-1, 1})
            EXPECT_LT(SnrAt(linear, got, ch, start, lag), snr)
                << "seek to " << start << " matched " << lag;
    }
    return worst;
}

// On a failed open or wrap the result is empty and the output arguments keep their old values.
// Either pointer may be null.
std::vector<float> DecodeFile(const std::string& path, uint32_t* channels, int64_t* frames) {
    audiofiles::OpenFile f;
    OSStatus st = audiofiles::OpenPath(path, &f.file);
    EXPECT_EQ(st, noErr) << path << ": " << audiofiles::StatusText(st);
    if (st != noErr) return {};
    st = audiofiles::WrapFloat(f.file, &f.ext);
    EXPECT_EQ(st, noErr) << path << ": " << audiofiles::StatusText(st);
    if (st != noErr) return {};
    AudioStreamBasicDescription client{};
    UInt32 size = sizeof client;
    EXPECT_EQ(
        ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, &size, &client),
        noErr);
    if (channels) *channels = client.mChannelsPerFrame;
    // Taken before the samples are read, so callers can compare the announced length with the
    // decoded one.
    if (frames) *frames = audiofiles::FileFrames(f.ext);
    return audiofiles::ReadAll(f.ext, client.mChannelsPerFrame);
}

// The extra arguments go before -i, where ffmpeg applies them to the input; "-c:a mp2float" there
// picks the decoder.
std::vector<float> FfmpegFloat(const std::string& path, const std::string& inputArgs) {
    int status = -1;
    const std::string raw = ddtest::RunOutput(
        "ffmpeg -nostdin -v error " + inputArgs + " -i " + ddtest::Quote(path) + " -f f32le -",
        &status);
    EXPECT_EQ(status, 0) << "ffmpeg could not decode " << path;
    // Rounds down to whole floats. The bytes are little-endian and are copied as they are, so this
    // relies on a little-endian host.
    std::vector<float> out(raw.size() / sizeof(float));
    std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
    return out;
}

std::vector<float> WavFloat(const std::string& path, uint32_t* channels) {
    const std::vector<uint8_t> f = ddtest::ReadFile(path);
    // sox writes a plain 44-byte header for 16-bit PCM.
    std::vector<float> out;
    if (f.size() < 44) return out;
    const uint32_t ch = uint32_t(f[22] | f[23] << 8);
    if (channels) *channels = ch;
    size_t at = 12;
    // Walks the chunks after the 12-byte RIFF header until "data" turns up. With no such chunk the
    // result is empty, though the channel count has been set.
    while (at + 8 <= f.size()) {
        // The top byte is widened before its shift: as an int, a value of 0x80 or more shifted by
        // 24 would reach the sign bit.
        const uint32_t size =
            uint32_t(f[at + 4] | f[at + 5] << 8 | f[at + 6] << 16) | uint32_t(f[at + 7]) << 24;
        if (std::memcmp(&f[at], "data", 4) == 0) {
            // Limited to the bytes actually present, in case the header claims more, then halved
            // to count 16-bit samples.
            const size_t n = std::min<size_t>(size, f.size() - at - 8) / 2;
            out.resize(n);
            for (size_t i = 0; i < n; ++i) {
                // Little-endian, with the sign restored by the cast: bytes 00 80 form 0x8000,
                // which is -32768 and becomes -1.0.
                const int16_t s = int16_t(f[at + 8 + 2 * i] | f[at + 9 + 2 * i] << 8);
                out[i] = float(s) / 32768.0f;
            }
            return out;
        }
        // RIFF pads chunks to an even length without counting the pad byte: a size of 5 moves on
        // by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return out;
}

// Compares summed energies over all channels together, so a noise energy of a thousandth of the
// signal's gives 30 dB. Sums are kept in double so that small errors are not lost in long inputs.
double SnrDb(const float* ref, const float* x, size_t n) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(ref[i]) * ref[i];
        noise += (double(ref[i]) - x[i]) * (double(ref[i]) - x[i]);
    }
    if (noise == 0) return INFINITY;
    // The floor keeps a silent reference from taking the logarithm of zero; the result is then
    // finite and very low.
    return 10 * std::log10(std::max(signal, 1e-30) / noise);
}

StreamDecode DecodeThroughCallbacks(const std::string& path, AudioFileTypeID hint, bool eofStatus,
                                    bool reportSize) {
    StreamDecode d;
    // Declared before f, so it is destroyed after it: the file is opened on this object's address.
    audiofiles::TestStream stream;
    stream.bytes = ddtest::ReadFile(path);
    stream.eofStatus = eofStatus;
    stream.reportSize = reportSize;
    audiofiles::OpenFile f;
    d.openStatus = audiofiles::OpenStream(&stream, &f.file, hint);
    // Copied before the status is checked, so a refused open reports it too.
    d.furthestDuringOpen = stream.furthestDuringOpen;
    if (d.openStatus != noErr) return d;
    d.fileType = audiofiles::FileType(f.file);
    if (OSStatus st = audiofiles::WrapFloat(f.file, &f.ext); st != noErr) {
        // A failed wrap is reported as a failed open; the file type found before it stays in the
        // result.
        d.openStatus = st;
        return d;
    }
    // Must come before ReadAll, or it would no longer be the length known right after opening.
    d.lengthAtOpen = audiofiles::FileFrames(f.ext);
    AudioStreamBasicDescription client{};
    UInt32 size = sizeof client;
    ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, &size, &client);
    d.channels = client.mChannelsPerFrame;
    d.samples = audiofiles::ReadAll(f.ext, d.channels);
    // Taken last, so that it covers the decoding as well as the open.
    d.readsOutOfOrder = stream.readsOutOfOrder;
    return d;
}

}  // namespace compressedfiles

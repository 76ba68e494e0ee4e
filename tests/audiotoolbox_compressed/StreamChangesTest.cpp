// Elementary streams that change their channels or their rate partway, as recordings laid end
// to end and broadcasts do. The stream keeps what it opened with: fewer channels are copied
// up, more folded down, and frames of another rate keep their time, resampled to the opening
// rate. Fixtures: parts of a second encoded by ffmpeg, laid end to end; each part is checked
// against ffmpeg's decode of that part alone.
#include <cmath>
#include <cstring>

#include "Fixtures.h"
#include "codecs/ChannelFold.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

using Bytes = std::vector<uint8_t>;

struct Part {
    int rate;
    int channels;
    bool steady = false;  // 440 and 660 Hz sines, else the tonal source (sweeps among tones)
};

// One part, a second of its source, encoded by `codec` (ffmpeg's output options).
std::string PartFile(const Part& p, const std::string& codec) {
    const std::string rate = std::to_string(p.rate);
    const std::string source =
        p.steady ? ddtest::Fixture("chg-steady-" + rate + ".wav",
                                   "sox -R -n -r " + rate + " -c 2 -b 16 {out} synth " + rate +
                                       "s sine 440 sine 660 vol 0.4")
                 : SourceWav(p.rate, p.channels, p.rate, true);
    const std::string name = "chg-" + rate + "-" + std::to_string(p.channels) +
                             (p.steady ? "-steady-" : "-") + ParamName(codec.c_str());
    return ddtest::Fixture(
        name, "ffmpeg -nostdin -v error -i " + ddtest::Quote(source) + " " + codec + " {out}");
}

int64_t Packets(const std::string& path) {
    return std::stoll(
        ddtest::RunOutput("ffprobe -v error -count_packets -select_streams a:0 "
                          "-show_entries stream=nb_read_packets -of csv=p=0 " +
                          ddtest::Quote(path)));
}

// Frames [from, from + n) of channel c of interleaved audio.
std::vector<float> Channel(const std::vector<float>& x, uint32_t channels, uint32_t c, size_t from,
                           size_t n) {
    std::vector<float> out;
    for (size_t f = from; f < from + n && (f + 1) * channels <= x.size(); ++f)
        out.push_back(x[f * channels + c]);
    return out;
}

double Snr(const std::vector<float>& ref, const std::vector<float>& x) {
    if (ref.size() != x.size() || ref.empty()) return -INFINITY;
    return SnrDb(ref.data(), x.data(), ref.size());
}

struct Laid {
    std::string path;
    std::vector<std::string> parts;
    std::vector<int64_t> frames;  // of each part, at the first part's rate
};

// The parts end to end as one file; each part's frames counted at the first part's rate.
Laid LayEndToEnd(const std::string& name, const std::vector<Part>& parts, const std::string& codec,
                 int64_t framesPerPacket) {
    Laid l;
    Bytes all;
    for (const Part& p : parts) {
        l.parts.push_back(PartFile(p, codec));
        const Bytes b = ddtest::ReadFile(l.parts.back());
        all.insert(all.end(), b.begin(), b.end());
        l.frames.push_back(Packets(l.parts.back()) * framesPerPacket * parts[0].rate / p.rate);
    }
    l.path = ddtest::FixtureBytes(name, all);
    return l;
}

// ADTS of stereo, then mono, then 5.1, then stereo again: every part is there at its place,
// the mono one copied to both channels and the 5.1 one folded, from a file and from a stream.
TEST(StreamChanges, AdtsChannelsChangeAndTheStreamKeepsItsCount) {
    const std::string aac = "-c:a aac -aac_pns 0 -f adts";
    const std::vector<Part> parts = {{44100, 2}, {44100, 1}, {44100, 6}, {44100, 2}};
    const Laid l = LayEndToEnd("chg-2-1-6-2.aac", parts, aac, 1024);
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> ours = DecodeFile(l.path, &ch, &frames);
    ASSERT_EQ(ch, 2u);
    EXPECT_EQ(frames, l.frames[0] + l.frames[1] + l.frames[2] + l.frames[3]);
    ASSERT_EQ(int64_t(ours.size()), frames * 2);

    size_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const uint32_t pc = uint32_t(parts[i].channels);
        const std::vector<float> ref = FfmpegFloat(l.parts[i], "");
        const size_t n = size_t(l.frames[i]);
        ASSERT_EQ(ref.size(), n * pc);
        std::vector<float> want(n * 2);
        ddat::FoldChannels(ref.data(), pc, want.data(), 2, n);
        for (uint32_t c = 0; c < 2; ++c) {
            const double snr = Snr(Channel(want, 2, c, 0, n), Channel(ours, 2, c, at, n));
            EXPECT_GE(snr, 40) << "channel " << c;
        }
        at += n;
    }
    const StreamDecode d = DecodeThroughCallbacks(l.path, kAudioFormatMPEG4AAC);
    ASSERT_EQ(d.openStatus, noErr);
    EXPECT_TRUE(SameSamples(ours, d.samples));
}

// LATM in LOAS, stereo then mono: each frame's configuration holds until the next one says
// another, and the mono part is copied to both channels.
TEST(StreamChanges, LatmChannelsChangeAndTheStreamKeepsItsCount) {
    const std::vector<Part> parts = {{44100, 2}, {44100, 1}, {44100, 2}};
    const Laid l = LayEndToEnd("chg-2-1-2.loas", parts, "-c:a aac -aac_pns 0 -f latm", 1024);
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> ours = DecodeFile(l.path, &ch, &frames);
    ASSERT_EQ(ch, 2u);
    EXPECT_EQ(frames, l.frames[0] + l.frames[1] + l.frames[2]);
    ASSERT_EQ(int64_t(ours.size()), frames * 2);
    size_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const std::vector<float> ref = FfmpegFloat(l.parts[i], "");
        const size_t n = size_t(l.frames[i]);
        ASSERT_EQ(ref.size(), n * uint32_t(parts[i].channels));
        for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t from = parts[i].channels == 1 ? 0 : c;
            EXPECT_GE(Snr(Channel(ref, uint32_t(parts[i].channels), from, 0, n),
                          Channel(ours, 2, c, at, n)),
                      40)
                << "channel " << c;
        }
        at += n;
    }
}

// A stream at 44.1 kHz, then at 48 kHz, as ADTS and as MPEG audio: the second part keeps its
// second, resampled to 44.1 kHz as sox resamples ffmpeg's decode of the part, from a file, a
// stream and after seeks, and the platform notes it. Steady tones (440 and 660 Hz), which
// linear interpolation keeps.
TEST(StreamChanges, ARateChangeKeepsItsTime) {
    struct Case {
        const char* name;
        const char* codec;
        int64_t framesPerPacket;
        const char* note;
    };
    const Case cases[] = {
        {"chg-rate.aac", "-c:a aac -aac_pns 0 -f adts", 1024,
         "ADTS: 48 frames at 48000 Hz (1.024 s), resampled to 44100 Hz"},
        {"chg-rate.mp3", "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3", 1152,
         "MPEG audio: 43 frames at 48000 Hz (1.032 s), resampled to 44100 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Laid l =
            LayEndToEnd(c.name, {{44100, 2, true}, {48000, 2, true}}, c.codec, c.framesPerPacket);
        uint32_t ch = 0;
        int64_t frames = 0;
        const std::vector<float> ours = DecodeFile(l.path, &ch, &frames);
        ASSERT_EQ(ch, 2u);
        EXPECT_EQ(frames, l.frames[0] + l.frames[1]);
        ASSERT_EQ(int64_t(ours.size()), frames * 2);
        const std::vector<float> first = FfmpegFloat(l.parts[0], "");
        ASSERT_EQ(int64_t(first.size()), l.frames[0] * 2);
        EXPECT_TRUE(SameSamples(
            first, std::vector<float>(ours.begin(), ours.begin() + long(first.size()))));
        const std::string resampled = ddtest::Fixture(
            std::string(c.name) + "-44100.f32",
            "ffmpeg -nostdin -v error -i " + ddtest::Quote(l.parts[1]) +
                " -c:a pcm_f32le {tmp}/p.wav && sox {tmp}/p.wav -r 44100 -t f32 {out}");
        const std::vector<uint8_t> raw = ddtest::ReadFile(resampled);
        std::vector<float> second(raw.size() / sizeof(float));
        std::memcpy(second.data(), raw.data(), second.size() * sizeof(float));
        // After the first frames of the new rate, whose overlap differs from the part's own.
        const size_t skip = 4096, n = size_t(l.frames[1]) - 2 * skip;
        ASSERT_GE(second.size(), (skip + n) * 2);
        for (uint32_t k = 0; k < 2; ++k) {
            const double snr = Snr(Channel(second, 2, k, skip, n),
                                   Channel(ours, 2, k, size_t(l.frames[0]) + skip, n));
            EXPECT_GE(snr, 40) << "channel " << k;
        }

        // The same through callbacks; and seeks land on their frame (in the stretch at the
        // other rate the interpolation starts afresh: within a frame of the linear decode).
        const StreamDecode d = DecodeThroughCallbacks(l.path, 0);
        ASSERT_EQ(d.openStatus, noErr);
        EXPECT_TRUE(SameSamples(ours, d.samples));
        OpenFile f;
        ASSERT_EQ(OpenPath(l.path, &f.file), noErr);
        ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
        for (const int64_t start : {l.frames[0] - 3000, l.frames[0] + 5000, frames - 5000}) {
            const std::vector<float> got = ReadAt(f.ext, 2, start, 4096);
            ASSERT_EQ(got.size(), 4096u * 2) << start;
            const double snr = SnrDb(ours.data() + start * 2, got.data(), got.size());
            EXPECT_GE(snr, 20) << "seek to " << start;
            EXPECT_GT(snr, SnrDb(ours.data() + (start - 8) * 2, got.data(), got.size()) + 10)
                << "seek to " << start;
        }
        UInt32 size = 0;
        ASSERT_EQ(AudioFileGetPropertyInfo(f.file, kAudioFilePropertyDD_StreamNote, &size, nullptr),
                  noErr);
        std::string note(size, '\0');
        ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_StreamNote, &size, note.data()),
                  noErr);
        EXPECT_EQ(note, c.note);
    }
}

}  // namespace

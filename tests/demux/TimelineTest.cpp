// The audio of a damaged MPEG-2 container keeps its time: what a damage lost becomes silence of
// its length, the whole frames around it stay, and the length is the undamaged one's. Checked
// through the Decoder on copies of ffmpeg's files damaged by a few lines here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using dectest::Decoder;

constexpr double kSeconds = 6;
// AC-3 dither and AAC noise substitution draw from generators that the silent frames move on:
// the same audio, not the same bits. Audio out of place differs by far more.
constexpr double kTolerance = 1e-3;

struct Source {
    std::string name;
    std::string path;
    int packet = 188;      // TS packet size; 0 for a PS
    int64_t frame = 1536;  // samples per frame
    uint32_t pid = 0x101;  // ffmpeg's PID for the second stream (0x1100 in M2TS)
    int64_t rate = 48000;
};

std::string Make(const std::string& name, const std::string& codec, const std::string& format,
                 int rate = 48000) {
    return ddtest::Fixture(
        "timeline-" + name,
        "ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=96x64:r=25:d=6 -f lavfi -i "
        "\"aevalsrc=0.3*sin(2*PI*(200+150*t)*t)+0.1*sin(2*PI*1234*t)|0.2*sin(2*PI*(500+90*t)*t):"
        "s=" + std::to_string(rate) + ":d=6\" -c:v mpeg2video -b:v 150k " + codec + " " + format +
            " {out}");
}

std::vector<Source> Sources() {
    return {
        {"AC-3 in TS", Make("ac3.ts", "-c:a ac3 -b:a 192k", "-f mpegts"), 188, 1536},
        {"MP2 in TS", Make("mp2.ts", "-c:a mp2 -b:a 192k", "-f mpegts"), 188, 1152},
        {"AAC in TS", Make("aac.ts", "-c:a aac -b:a 128k", "-f mpegts"), 188, 1024},
        {"E-AC-3 in TS", Make("eac3.ts", "-c:a eac3 -b:a 192k", "-f mpegts"), 188, 1536},
        {"AC-3 in M2TS", Make("ac3.m2ts", "-c:a ac3 -b:a 192k", "-f mpegts -mpegts_m2ts_mode 1"),
         192, 1536, 0x1100},
        {"MP2 in PS", Make("mp2.mpg", "-c:a mp2 -b:a 192k", "-f vob"), 0, 1152},
        // 90 kHz timestamps do not fall on its samples
        {"AC-3 at 44.1 kHz in TS", Make("ac3-44k.ts", "-c:a ac3 -b:a 192k", "-f mpegts", 44100),
         188, 1536, 0x101, 44100},
    };
}

struct Decoded {
    int64_t duration = 0;
    uint32_t channels = 0;
    std::vector<float> samples;
};

Decoded Decode(const std::string& path) {
    Decoded d;
    Decoder decoder;
    imFileInfoRec8 info{};
    EXPECT_EQ(dectest::OpenByPath(decoder, path, &info), 0) << path;
    d.duration = decoder.GetDuration();
    d.channels = info.numChannels;
    if (d.duration <= 0 || d.channels == 0) return d;
    int result = 0;
    d.samples = dectest::ReadFrames(decoder, d.channels, 0, d.duration, 4096, &result);
    EXPECT_EQ(result, 0) << path;
    return d;
}

// The transport packets of the audio PID: offset and whether a PES starts there.
struct Packet {
    size_t at;
    bool start;
};
std::vector<Packet> AudioPackets(const std::vector<uint8_t>& ts, const Source& s) {
    const int size = s.packet;
    std::vector<Packet> out;
    const size_t sync = size == 192 ? 4 : 0;
    for (size_t i = 0; i + size_t(size) <= ts.size(); i += size_t(size)) {
        const uint8_t* p = ts.data() + i + sync;
        if (p[0] == 0x47 && (((p[1] & 0x1Fu) << 8) | p[2]) == s.pid)
            out.push_back({i, (p[1] & 0x40) != 0});
    }
    return out;
}

// The PTS field of the PES that starts in the packet at `at`, or null.
uint8_t* PtsField(std::vector<uint8_t>& b, size_t at, const Source& s) {
    uint8_t* p = b.data() + at + (s.packet == 192 ? 4 : 0);
    const size_t payload = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    uint8_t* pes = p + payload;
    if (payload + 14 > 188 || pes[0] || pes[1] || pes[2] != 1 || !(pes[7] & 0x80)) return nullptr;
    return pes + 9;
}

void SetPts(uint8_t* f, int64_t pts) {
    f[0] = uint8_t((f[0] & 0xF0) | ((pts >> 29) & 0x0E) | 1);
    f[1] = uint8_t(pts >> 22);
    f[2] = uint8_t(((pts >> 14) & 0xFE) | 1);
    f[3] = uint8_t(pts >> 7);
    f[4] = uint8_t(((pts << 1) & 0xFE) | 1);
}

int64_t GetPts(const uint8_t* f) {
    return (int64_t(f[0] & 0x0E) << 29) | (int64_t(f[1]) << 22) | (int64_t(f[2] >> 1) << 15) |
           (int64_t(f[3]) << 7) | (f[4] >> 1);
}

// Rewrites the PTS of the audio PES packets chosen by index; -1 takes the PTS away (its bytes
// become stuffing).
std::vector<double> EditPts(std::vector<uint8_t>& b, const Source& s,
                            const std::function<int64_t(size_t, int64_t)>& edit) {
    size_t index = 0;
    for (const Packet& p : AudioPackets(b, s)) {
        if (!p.start) continue;
        uint8_t* f = PtsField(b, p.at, s);
        if (!f) continue;
        const int64_t pts = edit(index++, GetPts(f));
        if (pts == -2) continue;  // as it was
        if (pts >= 0) {
            SetPts(f, pts & ((int64_t(1) << 33) - 1));
        } else {
            f[-2] &= 0x3F;
            for (int i = 0; i < 5; ++i) f[i] = 0xFF;
        }
    }
    EXPECT_GT(index, 20u);
    return {};
}

// A damage, and the fractions of the stream where it struck (for the comparisons after).
struct Damage {
    const char* name;
    bool ts_only;
    std::function<std::vector<double>(std::vector<uint8_t>&, const Source&)> apply;
    bool cut = false;  // the end is gone
};

std::vector<double> DropPackets(std::vector<uint8_t>& b, const Source& s, int count) {
    const auto audio = AudioPackets(b, s);
    EXPECT_GT(audio.size(), 100u);
    if (audio.size() < 100) return {};
    std::vector<double> where{0.2, 0.5, 0.8};
    for (auto it = where.rbegin(); it != where.rend(); ++it) {
        size_t k = size_t(*it * double(audio.size()));
        for (int i = count - 1; i >= 0; --i) {
            const size_t at = audio[k + size_t(i)].at;
            b.erase(b.begin() + long(at), b.begin() + long(at) + s.packet);
        }
    }
    return where;
}

const Damage kDamages[] = {
    {"3 packets lost at three places", true,
     [](std::vector<uint8_t>& b, const Source& s) { return DropPackets(b, s, 3); }},
    {"1 packet lost at three places", true,
     [](std::vector<uint8_t>& b, const Source& s) { return DropPackets(b, s, 1); }},
    {"a whole PES lost", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         const auto audio = AudioPackets(b, s);
         size_t k = audio.size() / 2;
         while (!audio[k].start) ++k;
         size_t end = k + 1;
         while (end < audio.size() && !audio[end].start) ++end;
         for (size_t i = end; i-- > k;)
             b.erase(b.begin() + long(audio[i].at), b.begin() + long(audio[i].at) + s.packet);
         return std::vector<double>{0.5};
     }},
    {"transport-error flag", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         const auto audio = AudioPackets(b, s);
         const size_t sync = s.packet == 192 ? 4 : 0;
         for (double f : {0.3, 0.7}) b[audio[size_t(f * double(audio.size()))].at + sync + 1] |= 0x80;
         return std::vector<double>{0.3, 0.7};
     }},
    {"no PTS on every other PES", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t i, int64_t) { return i % 2 ? -1 : -2; });
     }},
    {"no PTS at all", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t, int64_t) { return -1; });
     }},
    {"every PTS 0", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t, int64_t) { return 0; });
     }},
    {"one PTS 10 h ahead", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t i, int64_t pts) {
             return i == 20 ? pts + 10 * 3600 * 90000LL : -2;
         });
     }},
    {"one PTS at random", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t i, int64_t) { return i == 20 ? 0x1A2B3C4D5LL : -2; });
     }},
    {"cut mid-PES", false,
     [](std::vector<uint8_t>& b, const Source&) {
         b.resize(b.size() * 6 / 10 + 77);
         return std::vector<double>{};
     },
     true},
};

int64_t Silent(const std::vector<float>& v, size_t from, size_t to) {
    int64_t n = 0;
    for (size_t i = from; i < to && i < v.size(); ++i) n += std::fabs(v[i]) < 1e-6f;
    return n;
}

TEST(Timeline, DamageLeavesLaterAudioInPlace) {
    for (const Source& s : Sources()) {
        ASSERT_FALSE(s.path.empty()) << s.name;
        const Decoded clean = Decode(s.path);
        ASSERT_GT(clean.duration, int64_t(5.9 * double(s.rate))) << s.name;
        // The undamaged length is what ffmpeg decodes (AAC: give or take its priming frame).
        const int64_t decoded = int64_t(ddtest::FfmpegDecodeF32(s.path, "-map 0:a:0").size()) /
                                int64_t(clean.channels);
        EXPECT_NEAR(double(clean.duration), double(decoded), s.frame == 1024 ? 1024.0 : 0.0);
        const size_t ch = clean.channels;
        const auto bytes = ddtest::ReadFile(s.path);
        const std::string dir = ddtest::TempDir("timeline");
        int64_t starts = 0;
        if (s.packet)
            for (const Packet& p : AudioPackets(bytes, s)) starts += p.start;
        const int64_t pes = starts ? clean.duration / starts : 0;
        for (const Damage& d : kDamages) {
            if (d.ts_only && s.packet == 0) continue;
            SCOPED_TRACE(s.name + ": " + d.name);
            std::vector<uint8_t> copy = bytes;
            const std::vector<double> where = d.apply(copy, s);
            const std::string path = dir + "/" + std::to_string(&d - kDamages) +
                                     s.path.substr(s.path.rfind('.'));
            ddtest::WriteFile(path, copy.data(), copy.size());
            const Decoded got = Decode(path);
            ASSERT_EQ(got.channels, ch);
            if (d.cut) {
                // The frames present: at least those ffmpeg decodes (a PS demuxer of its
                // kind drops the cut PES whole), at most the cut PES more; and every one of
                // them is the undamaged audio, so the length claims no frame that is not there.
                const auto ref = ddtest::FfmpegDecodeF32(path, "-map 0:a:0");
                const int64_t present = int64_t(ref.size() / ch);
                EXPECT_GE(got.duration, present - s.frame) << "clean " << clean.duration;
                EXPECT_LE(got.duration, present + s.rate / 4) << "clean " << clean.duration;
                EXPECT_TRUE(dectest::SamplesMatch(
                    dectest::Slice(got.samples, ch, 0, got.duration - s.frame),
                    dectest::Slice(clean.samples, ch, 0, got.duration - s.frame), kTolerance, ch));
                continue;
            }
            EXPECT_NEAR(double(got.duration), double(clean.duration), double(s.frame));
            if (where.empty()) {
                // Nothing was lost: all of it is the undamaged audio.
                const int64_t n = std::min(got.duration, clean.duration) - 2 * s.frame;
                EXPECT_TRUE(dectest::SamplesMatch(dectest::Slice(got.samples, ch, 0, n),
                                                  dectest::Slice(clean.samples, ch, 0, n),
                                                  kTolerance, ch));
            }
            int64_t gaps = 0;
            for (double f : where) {
                // From a little after the damage, one second equals the undamaged audio.
                const int64_t from = int64_t((f * kSeconds + 0.3) * 48000);
                // (short of the last frames, whose decoding AAC's end trimming shapes)
                const int64_t count = std::min<int64_t>(48000, clean.duration - from - 2 * s.frame);
                EXPECT_TRUE(dectest::SamplesMatch(dectest::Slice(got.samples, ch, from, count),
                                                  dectest::Slice(clean.samples, ch, from, count),
                                                  kTolerance, ch))
                    << "after the damage at " << f * kSeconds << " s; " << got.duration
                    << " frames, clean " << clean.duration;
                gaps += pes + 2 * s.frame;  // one damage costs a PES and the frames astride
            }
            // No more is silent than the gaps.
            EXPECT_LE(Silent(got.samples, 0, got.samples.size()) -
                          Silent(clean.samples, 0, clean.samples.size()),
                      gaps * int64_t(ch));
        }
    }
}

}  // namespace

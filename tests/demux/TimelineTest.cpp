// The audio of a damaged MPEG-2 container keeps its time: what a damage lost becomes silence of
// its length, the whole frames around it stay, and the length is the undamaged one's. Checked
// through the Decoder on copies of ffmpeg's files damaged by a few lines here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "DecoderTestSupport.h"
#include "TestSupport.h"
#include "TsDamage.h"
#include "WholeDecode.h"

namespace {

using namespace tsdamage;
using timelinetest::Decoded;

// AC-3 dither and AAC noise substitution draw from generators that the silent frames move on:
// the same audio, not the same bits. Audio out of place differs by far more.
constexpr double kTolerance = 1e-3;

int64_t Silent(const std::vector<float>& v, size_t from, size_t to) {
    int64_t n = 0;
    for (size_t i = from; i < to && i < v.size(); ++i) n += std::fabs(v[i]) < 1e-6f;
    return n;
}

// Every source with each damage `which` takes, against the undamaged file.
void CheckDamages(bool (*which)(const Damage&)) {
    for (const Source& s : Sources()) {
        ASSERT_FALSE(s.path.empty()) << s.name;
        const Decoded clean = timelinetest::DecodeWhole(s.path);
        ASSERT_GT(clean.duration, int64_t(5.9 * double(s.rate))) << s.name;
        // The undamaged length is what ffmpeg decodes (AAC: give or take its priming frame).
        const int64_t decoded =
            int64_t(ddtest::FfmpegDecodeF32(s.path, "-map 0:a:0").size()) / int64_t(clean.channels);
        EXPECT_NEAR(double(clean.duration), double(decoded), s.frame == 1024 ? 1024.0 : 0.0);
        const size_t ch = clean.channels;
        const auto bytes = ddtest::ReadFile(s.path);
        const std::string dir = ddtest::TempDir("timeline");
        int64_t starts = 0;
        if (s.packet)
            for (const Packet& p : AudioPackets(bytes, s)) starts += p.start;
        const int64_t pes = starts ? clean.duration / starts : 0;
        for (const Damage& d : Damages()) {
            if ((d.ts_only && s.packet == 0) || !which(d)) continue;
            SCOPED_TRACE(s.name + ": " + d.name);
            std::vector<uint8_t> copy = bytes;
            const std::vector<double> where = d.apply(copy, s);
            const std::string path = dir + "/" + std::to_string(&d - Damages().data()) +
                                     s.path.substr(s.path.rfind('.'));
            ddtest::WriteFile(path, copy.data(), copy.size());
            const Decoded got = timelinetest::DecodeWhole(path);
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
                const int64_t from = int64_t((f * kSeconds + 0.3) * double(s.rate));
                // (short of the last frames, whose decoding AAC's end trimming shapes)
                const int64_t count = std::min(s.rate, clean.duration - from - 2 * s.frame);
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

bool AboutTimestamps(const Damage& d) {
    return std::string(d.name).find("PTS") != std::string::npos;
}

TEST(Timeline, LostAudioLeavesLaterAudioInPlace) {
    CheckDamages([](const Damage& d) { return !AboutTimestamps(d); });
}

TEST(Timeline, WrongTimestampsLeaveTheAudioAndItsLength) {
    CheckDamages([](const Damage& d) { return AboutTimestamps(d); });
}

}  // namespace

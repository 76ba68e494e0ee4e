// HE-AAC v2 on clicks over a quiet room (each channel's own faint noise), decoded by ffmpeg:
// between 4.5 and 8 kHz, which a mono core at the whole rate's crossover (6.6 and 8 kHz) took
// and coded with a ringing before each click, the 10 ms before a click stay well below it;
// and the phases of the room's noise, which are chance, are not worth sending.
#include <algorithm>
#include <cmath>
#include <string>

#include "HeAacSupport.h"
#include "encoders/ps/PsEncoder.h"

namespace {

using namespace heaacfiles;
using writefiles::Fcc;

constexpr double kRate = 48000;

// Bright noise bursts decaying in 3 ms, the right 3 dB down, 0.2 to 0.3 s apart; and where
// each starts.
std::vector<float> Clicks(uint32_t frames, std::vector<uint32_t>* onsets) {
    std::vector<float> out(size_t(frames) * 2);
    uint32_t seed = 7;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24) * 2 - 1;
    };
    for (float& v : out) v = float(0.0005 * noise());
    for (uint32_t p = uint32_t(0.3 * kRate); p + kRate / 4 < frames; p += 10000 + p % 4099) {
        onsets->push_back(p);
        double low = 0;
        for (uint32_t i = 0; i < uint32_t(0.02 * kRate); ++i) {
            const double w = noise();
            low += 0.3 * (w - low);
            const double v = 0.6 * std::exp(-i / (0.003 * kRate)) * (w - low);
            out[2 * size_t(p + i)] += float(v);
            out[2 * size_t(p + i) + 1] += float(0.7 * v);
        }
    }
    return out;
}

// The left channel's energy in [lo, hi) Hz over [from, to) samples: 128-sample windows, hop 32.
double Energy(const std::vector<float>& stereo, long from, long to, double lo, double hi) {
    double e = 0;
    for (long start = from; start + 128 <= to; start += 32)
        e += BandEnergy(stereo, kRate, start, 128, lo, hi);
    return e;
}

TEST(PsClick, CoreDoesNotRingBeforeClicks) {
    const std::string dir = ddtest::TempDir("ps-click");
    std::vector<uint32_t> onsets;
    const std::vector<float> input = Clicks(uint32_t(kRate * 3), &onsets);
    ASSERT_GE(onsets.size(), 10u);
    const long ms = long(kRate / 1000);
    for (UInt32 kbps : {24u, 32u}) {
        SCOPED_TRACE(kbps);
        const std::string path = dir + "/clicks" + std::to_string(kbps) + ".aac";
        Encode(path, Fcc("aacp"), kRate, 2, input, writefiles::Settings{0, kbps * 1000, 64});
        const std::vector<float> got = Aligned(Ffmpeg(path, 2), 2, kPriming);
        ASSERT_GE(got.size(), input.size());
        // The 10 ms that end 1 ms before each click against the 10 ms from it, in dB.
        std::vector<double> ratios;
        for (uint32_t o : onsets)
            ratios.push_back(10 *
                             std::log10((Energy(got, o - 11 * ms, o - ms, 4500, 8000) + 1e-20) /
                                        (Energy(got, o, o + 10 * ms, 4500, 8000) + 1e-20)));
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2], worst = ratios.back();
        std::printf(
            "[ measured ] %u kbit/s, 4.5-8 kHz before/after a click: median %.1f, worst "
            "%.1f dB\n",
            kbps, median, worst);
        // With the core's band that wide: -3.5/3.4 dB at 24 kbit/s, 1.2/9.9 at 32; now about
        // -7.5/-3.
        EXPECT_LT(median, -5.5);
        EXPECT_LT(worst, 0.5);
    }
}

// Phases are sent where the channels cohere at a phase apart; the chance phase between
// channels that hardly cohere is not worth the bits.
TEST(PsClick, PhaseGainCountsOnlyCoherentBands) {
    struct Case {
        double coherence, turn;  // of every phase band; turn in fractions of a circle
        bool send;
    };
    const Case cases[] = {
        {0.9, 0.25, true},   // a steady quarter turn apart
        {0.9, 0.0, false},   // in phase: nothing to gain
        {0.3, 0.25, false},  // a room's noise over one frame
        {0.3, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coherence);
        SCOPED_TRACE(c.turn);
        ddat::ps::BandSums s;
        for (int b = 0; b < ddat::ps::kBands; ++b) {
            s.left[b] = s.right[b] = 1.0;
            s.cross[b] = std::polar(c.coherence, 2 * M_PI * c.turn);
        }
        EXPECT_EQ(ddat::ps::PhaseGain(s) > 0.15, c.send) << ddat::ps::PhaseGain(s);
    }
}

}  // namespace

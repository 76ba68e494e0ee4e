// Pre-echo of HE-AAC against LC at the same bit rate, on castanet-like clicks over a quiet
// background, both decoded by ffmpeg: the energy in the 9 ms that end 1 ms before each onset
// against the 9 ms from it, in the core's band (below 4 kHz) and in the replicated band (9 to
// 16 kHz), median and worst over the clicks; and the 50 ms before that, where a whole
// envelope raised by an onset would show.
#include <algorithm>
#include <cmath>

#include "HeAacSupport.h"

namespace {

using namespace heaacfiles;
using writefiles::Fcc;

constexpr double kRate = 44100;
constexpr uint32_t kSpacing = 11113;  // samples between clicks: all over the frame grid

// Stereo clicks: noise bursts decaying in 3 ms through a 1.5-9 kHz band-pass, 0.7 at their
// peak (a little less on the right), over noise 66 dB down; and where each starts.
std::vector<float> Clicks(uint32_t frames, std::vector<uint32_t>* onsets,
                          uint32_t spacing = kSpacing) {
    std::vector<float> out(size_t(frames) * 2);
    uint32_t seed = 99;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24) * 2 - 1;
    };
    for (float& v : out) v = float(0.0005 * noise());
    // A band-pass biquad (bilinear, constant peak gain) around the geometric centre.
    const double f0 = std::sqrt(1500.0 * 9000.0), bw = std::log2(9000.0 / 1500.0);
    const double w = 2 * M_PI * f0 / kRate;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2 * bw * w / std::sin(w));
    const double a0 = 1 + alpha, b0 = alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    const uint32_t length = uint32_t(0.02 * kRate);
    for (uint32_t p = uint32_t(0.2 * kRate); p + kRate / 4 < frames; p += spacing) {
        onsets->push_back(p);
        std::vector<double> burst(length);
        for (uint32_t i = 0; i < length; ++i)
            burst[i] = noise() * std::exp(-double(i) / kRate / 0.003);
        // Twice through the filter, for a fourth-order fall outside the band.
        for (int pass = 0; pass < 2; ++pass) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (double& v : burst) {
                const double y = b0 * v - b0 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = v;
                y2 = y1;
                y1 = y;
                v = y;
            }
        }
        double peak = 0;
        for (double v : burst) peak = std::max(peak, std::fabs(v));
        for (uint32_t i = 0; i < length; ++i) {
            out[2 * (p + i)] += float(0.7 * burst[i] / peak);
            out[2 * (p + i) + 1] += float(0.56 * burst[i] / peak);
        }
    }
    return out;
}

// Energy in [lo, hi) Hz of a 64-sample Hann window of the left channel centred at `centre`.
double BandEnergy(const std::vector<float>& stereo, long centre, double lo, double hi) {
    return heaacfiles::BandEnergy(stereo, kRate, centre - 32, 64, lo, hi);
}

// The energy in [from, to) ms around each onset against that in [0, 9) ms, in dB, every 8
// samples.
std::vector<double> Ratios(const std::vector<float>& stereo, const std::vector<uint32_t>& onsets,
                           double lo, double hi, double fromMs, double toMs) {
    auto sum = [&](long o, double a, double b) {
        double e = 0;
        for (long c = o + long(a * kRate / 1000); c < o + long(b * kRate / 1000); c += 8)
            e += BandEnergy(stereo, c, lo, hi);
        return e;
    };
    std::vector<double> out;
    for (uint32_t o : onsets)
        out.push_back(10 * std::log10((sum(o, fromMs, toMs) + 1e-20) / (sum(o, 0, 9) + 1e-20)));
    return out;
}

struct Figures {
    double median, worst;
};
Figures Summary(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

TEST(HeAacPreEcho, NoWorseThanLcAndNoRaisedEnvelopes) {
    const std::string dir = ddtest::TempDir("heaac-preecho");
    const uint32_t frames = uint32_t(kRate * 4);
    std::vector<uint32_t> onsets;
    const std::vector<float> input = Clicks(frames, &onsets);
    ASSERT_GE(onsets.size(), 14u);
    const Figures inputFar = Summary(Ratios(input, onsets, 9000, 16000, -60, -10));
    for (UInt32 kbps : {32u, 48u}) {
        SCOPED_TRACE(kbps);
        const std::string he = dir + "/he" + std::to_string(kbps) + ".aac";
        const std::string lc = dir + "/lc" + std::to_string(kbps) + ".aac";
        Encode(he, Fcc("aach"), kRate, 2, input, writefiles::Settings{0, kbps * 1000, 64});
        Encode(lc, Fcc("aac "), kRate, 2, input, writefiles::Settings{0, kbps * 1000, 64});
        const std::vector<float> h = Aligned(Ffmpeg(he, 2), 2, kPriming);
        const std::vector<float> l = Aligned(Ffmpeg(lc, 2), 2, 1024);
        ASSERT_GE(h.size(), input.size());
        ASSERT_GE(l.size(), input.size());
        const Figures lcCore = Summary(Ratios(l, onsets, 200, 4000, -10, -1));
        const Figures heCore = Summary(Ratios(h, onsets, 200, 4000, -10, -1));
        const Figures heHigh = Summary(Ratios(h, onsets, 9000, 16000, -10, -1));
        const Figures heFar = Summary(Ratios(h, onsets, 9000, 16000, -60, -10));
        std::printf(
            "[ measured ] %u kbit/s pre-echo, median/worst dB: LC below 4 kHz %.1f/%.1f; "
            "HE-AAC below 4 kHz %.1f/%.1f, 9-16 kHz %.1f/%.1f, 9-16 kHz 60-10 ms before "
            "%.1f/%.1f (input %.1f/%.1f)\n",
            kbps, lcCore.median, lcCore.worst, heCore.median, heCore.worst, heHigh.median,
            heHigh.worst, heFar.median, heFar.worst, inputFar.median, inputFar.worst);
        // The core's band: its attack blocks take the boost core's packet (the short windows at
        // the half rate, twice LC's, spread the noise of an onset twice as far back; it was
        // -15.6/-11.5 at 32 kbit/s, -23.4/-12.0 at 48). Median and worst no worse than LC's,
        // within the half a dB by which the rate loop's steering moves them.
        EXPECT_LT(heCore.median, lcCore.median + 0.5);
        EXPECT_LT(heCore.worst, lcCore.worst + 0.5);
        // The replicated band: its transient envelopes start on the onsets (they started up
        // to 6 ms early: -13.6 dB at 32 kbit/s). No worse than LC's, within the half a dB by
        // which the rate loop's steering moves either median.
        EXPECT_LT(heHigh.median, lcCore.median + 0.5);
        // No envelope before an onset raised by the analysis bank's leading tail of it (with
        // the onset placed where its energy is, that raised the noise of a whole envelope to
        // 2.6 dB over the click).
        EXPECT_LT(heFar.worst, inputFar.worst + 10);
        EXPECT_LT(heFar.median, inputFar.median + 3);
    }
}

// At 24 kbit/s, clicks every 0.1 s ask more of the core than the rate holds and the reservoir
// runs low. A block of short windows that took the fallback core's packet (half the rate, the
// fast coder) had its onset's noise spread before it: five of 36 clicks came out above -5 dB,
// the worst 10.7 dB over the click, where with the primary's packet the worst is -3.9.
TEST(HeAacPreEcho, DenseClicksKeepThePrimaryAtLowRates) {
    const std::string dir = ddtest::TempDir("heaac-preecho-dense");
    std::vector<uint32_t> onsets;
    const std::vector<float> input = Clicks(uint32_t(kRate * 4), &onsets, 4423);
    ASSERT_GE(onsets.size(), 30u);
    const std::string he = dir + "/he24.aac";
    Encode(he, Fcc("aach"), kRate, 2, input, writefiles::Settings{0, 24000, 64});
    const std::vector<float> h = Aligned(Ffmpeg(he, 2), 2, kPriming);
    ASSERT_GE(h.size(), input.size());
    const std::vector<double> core = Ratios(h, onsets, 200, 4000, -10, -1);
    const Figures f = Summary(core);
    std::printf("[ measured ] 24 kbit/s dense clicks, below 4 kHz median/worst dB: %.1f/%.1f\n",
                f.median, f.worst);
    EXPECT_LT(f.worst, 0);
    EXPECT_LE(std::count_if(core.begin(), core.end(), [](double v) { return v > -5; }), 2);
}

}  // namespace

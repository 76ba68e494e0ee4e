#include "encoders/sbr/Analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "encoders/sbr/Tuning.h"

namespace ddat::sbr {
namespace {

// The most the decoder's limiter raises a band's gain (its 1.58 in power): an added tone's
// band is coded so that the sine gets the tone's whole energy within that.
constexpr double kLimiterGain = 2.512;
// QMF slots of an onset's leading tail in the analysis bank, and how much more they hold
// than the slots before them when they are one (6 dB).
constexpr int kOnsetTail = 4;
constexpr double kOnsetTailRatio = 4;

// How predictable a subband is from its last two QMF samples over the frame (the decoder
// whitens its patches with the same second-order predictor): energy over prediction error,
// 1 for noise, large for steady tones.
double PredictionGain(const FrameSlots& f, int k) {
    using C = std::complex<double>;
    C r01 = 0, r02 = 0, r12 = 0;
    double r00 = 0, r11 = 0, r22 = 0;
    for (int n = 0; n < kSlotsPerFrame; ++n) {
        const C x0 = C(f.slots[n][k]), x1 = C(f.slots[n - 1][k]), x2 = C(f.slots[n - 2][k]);
        r00 += std::norm(x0);
        r11 += std::norm(x1);
        r22 += std::norm(x2);
        r01 += x0 * std::conj(x1);
        r02 += x0 * std::conj(x2);
        r12 += x1 * std::conj(x2);
    }
    if (r00 < 1e-3) return 1.0;
    C a1 = 0, a2 = 0;
    const double det = r11 * r22 - std::norm(r12);
    if (det > 1e-9 * r11 * r22 && det > 0) {
        a1 = (r01 * r22 - r02 * std::conj(r12)) / det;
        a2 = (r02 * r11 - r01 * r12) / det;
    } else if (r11 > 0) {
        a1 = r01 / r11;
    }
    double err = 0;
    for (int n = 0; n < kSlotsPerFrame; ++n) {
        const C x0 = C(f.slots[n][k]), x1 = C(f.slots[n - 1][k]), x2 = C(f.slots[n - 2][k]);
        err += std::norm(x0 - a1 * x1 - a2 * x2);
    }
    return std::clamp(r00 / std::max(err, 1e-9), 1.0, 1e6);
}

double MeanEnergy(const FrameSlots& f, int k0, int k1, int l0, int l1) {
    double s = 0;
    for (int l = l0; l < l1; ++l)
        for (int k = k0; k < k1; ++k) s += std::norm(f.slots[l][k]);
    const int n = (k1 - k0) * (l1 - l0);
    return n > 0 ? s / n : 0;
}

// Mean of log prediction gains over subbands, back in linear terms.
double BandTonality(const std::vector<double>& gain, int k0, int k1) {
    double s = 0;
    for (int k = k0; k < k1; ++k) s += std::log(gain[size_t(k)]);
    return k1 > k0 ? std::exp(s / (k1 - k0)) : 1.0;
}

// Each subband's prediction gain and mean energy over the frame, up to the top of the high
// band: the patches' sources lie below kx, the targets above, and both need the predictor.
struct Subbands {
    std::vector<double> gain, energy;
};

Subbands MeasureSubbands(const FrameSlots& f, const FrequencyTables& t) {
    const int hi = t.kx + t.m;
    Subbands s{std::vector<double>(size_t(hi), 1.0), std::vector<double>(size_t(hi), 0.0)};
    for (int k = 1; k < hi; ++k) {
        s.gain[size_t(k)] = PredictionGain(f, k);
        s.energy[size_t(k)] = MeanEnergy(f, k, k + 1, 0, kSlotsPerFrame);
    }
    return s;
}

// Tones the patches would not bring: a strong, steady peak in a high band whose source
// subband is no such peak (a tone elsewhere in the source lands elsewhere).
std::vector<int> Harmonics(const Subbands& s, const FrequencyTables& t,
                           const std::vector<int>& previous) {
    const Thresholds& th = kThresholds;
    const int hi = t.kx + t.m;
    auto isPeak = [&](int k, double ratio, double minGain) {
        double around = 0;
        int count = 0;
        for (int n : {k - 2, k + 2})
            if (n >= 1 && n < hi) {
                around += s.energy[size_t(n)];
                ++count;
            }
        around = count ? around / count : 0;
        return s.energy[size_t(k)] > ratio * around && s.gain[size_t(k)] > minGain;
    };
    const int nHigh = t.NHigh();
    std::vector<int> harmonic(size_t(nHigh), 0);
    for (int b = 0; b < nHigh; ++b) {
        const int k0 = t.high[size_t(b)], k1 = t.high[size_t(b + 1)];
        int peak = k0;
        for (int k = k0; k < k1; ++k)
            if (s.energy[size_t(k)] > s.energy[size_t(peak)]) peak = k;
        const bool was = !previous.empty() && previous[size_t(b)];
        const int source = t.source[size_t(peak - t.kx)];
        if (s.energy[size_t(peak)] > th.toneFloor &&
            isPeak(peak, was ? th.toneRatioHeld : th.toneRatioNew,
                   was ? th.toneGainHeld : th.toneGainNew) &&
            !isPeak(source, th.toneRatioNew, th.toneGainNew))
            harmonic[size_t(b)] = 1;
    }
    return harmonic;
}

// Envelopes: mean energy per band; a band with an added tone carries the tone's whole
// energy, which the decoder gives the sine (less the limiter's boost over its band).
std::vector<std::vector<double>> Envelopes(const FrameSlots& f, const Grid& grid,
                                           const FrequencyTables& t,
                                           const std::vector<int>& harmonic) {
    const int nHigh = t.NHigh();
    std::vector<std::vector<double>> out;
    for (int e = 0; e < grid.NumEnv(); ++e) {
        const std::vector<int>& table = grid.freqRes[size_t(e)] ? t.high : t.low;
        const int l0 = 2 * grid.borders[size_t(e)], l1 = 2 * grid.borders[size_t(e + 1)];
        // Before an onset the analysis bank's leading tail of it would raise the whole
        // envelope (and the noise the decoder adds across it) to near the onset's level: a
        // band whose last slots hold much more than the rest is measured short of them.
        const bool beforeOnset =
            e + 1 == grid.onsetEnvelope || (grid.endsOnOnset && e + 1 == grid.NumEnv());
        const int cut = l1 - kOnsetTail;
        std::vector<double> env;
        for (size_t b = 0; b + 1 < table.size(); ++b) {
            const int k0 = table[b], k1 = table[b + 1];
            double energy = MeanEnergy(f, k0, k1, l0, l1);
            if (beforeOnset && cut - l0 >= kOnsetTail) {
                const double kept = MeanEnergy(f, k0, k1, l0, cut);
                if (MeanEnergy(f, k0, k1, cut, l1) > kOnsetTailRatio * kept) energy = kept;
            }
            bool tone = false;
            for (int hb = 0; hb < nHigh; ++hb)
                if (harmonic[size_t(hb)] && t.high[size_t(hb)] >= k0 &&
                    t.high[size_t(hb + 1)] <= k1)
                    tone = true;
            if (tone) energy = energy * (k1 - k0) / std::min(double(k1 - k0), kLimiterGain);
            env.push_back(energy);
        }
        out.push_back(std::move(env));
    }
    return out;
}

// Noise floors and inverse filtering from the tonality of the original band and of the
// low band the decoder patches into it.
void NoiseAndInverseFiltering(const Subbands& s, const Grid& grid, const FrequencyTables& t,
                              ChannelAnalysis* a) {
    const Thresholds& th = kThresholds;
    std::vector<double> noise;
    for (int n = 0; n < t.NQ(); ++n) {
        const int k0 = t.noise[size_t(n)], k1 = t.noise[size_t(n + 1)];
        const double orig = BandTonality(s.gain, k0, k1);
        double srcLog = 0;
        for (int k = k0; k < k1; ++k)
            srcLog += std::log(s.gain[size_t(t.source[size_t(k - t.kx)])]);
        const double src = std::exp(srcLog / std::max(1, k1 - k0));
        const double qOrig = 1.0 / std::max(orig - 1.0, th.minTonality);
        const double qSrc = 1.0 / std::max(src - 1.0, th.minTonality);
        noise.push_back(std::max(qOrig - qSrc, th.minNoiseFloor));
        const double diffDb = 10 * std::log10(src / orig);
        int level = 0;
        while (level < 3 && diffDb >= th.invfStepsDb[level]) ++level;
        if (src < th.noiseLikeGain) level = 0;
        a->invf.push_back(level);
    }
    a->noise.assign(size_t(grid.NumNoise()), noise);
}

}  // namespace

ChannelAnalysis Analyse(const FrameSlots& f, const Grid& grid, const FrequencyTables& t,
                        const std::vector<int>& previousHarmonic) {
    const Subbands s = MeasureSubbands(f, t);
    ChannelAnalysis a;
    a.harmonic = Harmonics(s, t, previousHarmonic);
    a.energy = Envelopes(f, grid, t, a.harmonic);
    NoiseAndInverseFiltering(s, grid, t, &a);
    return a;
}

}  // namespace ddat::sbr

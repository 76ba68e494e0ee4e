#include "encoders/sbr/Estimation.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ddat::sbr {
namespace {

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

}  // namespace

std::vector<double> HighBandProfile(const std::vector<FrameSlots>& channels,
                                    const FrequencyTables& t) {
    std::vector<double> profile(kSlotsPerFrame + kLookahead, 0.0);
    for (const FrameSlots& f : channels)
        for (int l = 0; l < kSlotsPerFrame + kLookahead; ++l)
            for (int k = t.kx; k < t.kx + t.m; ++k) profile[size_t(l)] += std::norm(f.slots[l][k]);
    return profile;
}

namespace {

// The first onset in QMF slots [from, to): a slot with 9 dB more high-band energy than the four
// before it (the last frame's tail before the start); -1 when none.
int FindOnset(const std::vector<double>& profile, double before, int from, int to) {
    for (int l = from; l < to; ++l) {
        double prior = 0;
        for (int i = 1; i <= 4; ++i) prior += l - i >= 0 ? profile[size_t(l - i)] : before;
        prior /= 4;
        if (profile[size_t(l)] > 1e5 && profile[size_t(l)] > 8 * prior) return l;
    }
    return -1;
}

}  // namespace

Grid ChooseGrid(const std::vector<double>& profile, double before, int start) {
    Grid g;
    // The time slot an onset's envelope starts at: the QMF bank spreads an onset back by
    // about one slot.
    auto slotOf = [](int onset) { return std::max(0, (onset - 1) / 2); };
    const int next = FindOnset(profile, before, kSlotsPerFrame + 2, kSlotsPerFrame + kLookahead);
    if (start > 0) {
        // VARVAR: the last frame ended on an onset, which starts this frame's first envelope;
        // a short one for the transient, then the rest, to an onset early in the next frame
        // if there is one.
        const int end =
            next >= 0 ? std::clamp(slotOf(next), kTimeSlots, kTimeSlots + 3) : kTimeSlots;
        g.frameClass = 3;
        g.borders = {start, start + 4, end};
        g.freqRes = {0, 0};
        // No pointer: with the transient envelope first, the decoder's noise border would
        // fall on the frame's start.
        g.pointer = 0;
        g.noiseBorders = g.borders;
        return g;
    }
    const int onset = FindOnset(profile, before, 0, kSlotsPerFrame);
    if (onset < 0 && next >= 0 && slotOf(next) > kTimeSlots) {
        // FIXVAR ending on the next frame's onset, which then starts that frame.
        g.frameClass = 1;
        g.borders = {0, std::min(slotOf(next), kTimeSlots + 3)};
        g.pointer = 0;
        g.freqRes = {1};
        g.noiseBorders = g.borders;
        return g;
    }
    // The border lands on the even time slot at or before the onset (the QMF bank spreads an
    // onset back by about one slot): the envelope before holds only what came before it, the
    // one it starts is the transient envelope, where the decoder adds no noise.
    const int border = onset < 0 ? 0 : std::max(0, (onset - 1) / 2) & ~1;
    if (onset >= 0 && border >= 2 && border <= 8) {
        // VARFIX: borders counted from the start; a short transient envelope.
        g.frameClass = 2;
        g.borders = {0, border};
        if (border + 4 <= 12) g.borders.push_back(border + 4);
        g.borders.push_back(kTimeSlots);
        g.freqRes.assign(g.borders.size() - 1, 0);
        g.pointer = 2;  // the transient envelope is the second
        g.noiseBorders = {0, border, kTimeSlots};
        return g;
    }
    if (onset >= 0 && border > 8) {
        // FIXVAR: borders counted back from the end; a short transient envelope where the
        // steps allow (they are 2 to 8 time slots).
        g.frameClass = 1;
        g.borders = {0, border, kTimeSlots};
        if (border + 4 <= kTimeSlots - 2) g.borders.insert(g.borders.begin() + 2, border + 4);
        g.freqRes.assign(g.borders.size() - 1, 0);
        // Counted from the end (L_E + 1 - pointer): the envelope starting at the border.
        g.pointer = g.NumEnv();
        g.noiseBorders = {0, border, kTimeSlots};
        return g;
    }
    double first = 0, second = 0;
    for (int l = 0; l < kSlotsPerFrame; ++l)
        (l < kSlotsPerFrame / 2 ? first : second) += profile[size_t(l)];
    const double lo = std::min(first, second), hi = std::max(first, second);
    // Energy that moves by more than 6 dB between the halves gets an envelope for each.
    if (onset >= 0 || (hi > 1e3 && hi > 4 * lo)) {
        g.borders = {0, kTimeSlots / 2, kTimeSlots};
        g.freqRes = {0, 0};
        g.noiseBorders = {0, kTimeSlots / 2, kTimeSlots};
    }
    return g;
}

Grid OneEnvelope(int start) {
    Grid g;
    if (start > 0) {
        g.frameClass = 2;  // VARFIX from where the last frame ended
        g.borders = {start, kTimeSlots};
        g.noiseBorders = g.borders;
    }
    return g;
}

ChannelAnalysis Analyse(const FrameSlots& f, const Grid& grid, const FrequencyTables& t,
                        const std::vector<int>& previousHarmonic) {
    ChannelAnalysis a;
    const int hi = t.kx + t.m;
    std::vector<double> gain(size_t(hi), 1.0), subbandEnergy(size_t(hi), 0.0);
    // The patches' sources lie below kx, the targets above: both need the predictor.
    for (int k = 1; k < hi; ++k) {
        gain[size_t(k)] = PredictionGain(f, k);
        subbandEnergy[size_t(k)] = MeanEnergy(f, k, k + 1, 0, kSlotsPerFrame);
    }

    // Tones the patches would not bring: a strong, steady peak in a high band whose source
    // subband is no such peak (a tone elsewhere in the source lands elsewhere).
    auto isPeak = [&](int k, double ratio, double minGain) {
        double around = 0;
        int count = 0;
        for (int n : {k - 2, k + 2})
            if (n >= 1 && n < hi) {
                around += subbandEnergy[size_t(n)];
                ++count;
            }
        around = count ? around / count : 0;
        return subbandEnergy[size_t(k)] > ratio * around && gain[size_t(k)] > minGain;
    };
    const int nHigh = t.NHigh();
    a.harmonic.assign(size_t(nHigh), 0);
    for (int b = 0; b < nHigh; ++b) {
        const int k0 = t.high[size_t(b)], k1 = t.high[size_t(b + 1)];
        int peak = k0;
        for (int k = k0; k < k1; ++k)
            if (subbandEnergy[size_t(k)] > subbandEnergy[size_t(peak)]) peak = k;
        const bool was = !previousHarmonic.empty() && previousHarmonic[size_t(b)];
        const int source = t.source[size_t(peak - t.kx)];
        if (subbandEnergy[size_t(peak)] > 1e4 && isPeak(peak, was ? 4 : 16, was ? 5 : 10) &&
            !isPeak(source, 16, 10))
            a.harmonic[size_t(b)] = 1;
    }

    // Envelopes: mean energy per band; a band with an added tone carries the tone's whole
    // energy, which the decoder gives the sine (less the limiter's boost over its band).
    for (int e = 0; e < grid.NumEnv(); ++e) {
        const std::vector<int>& table = grid.freqRes[size_t(e)] ? t.high : t.low;
        const int l0 = 2 * grid.borders[size_t(e)], l1 = 2 * grid.borders[size_t(e + 1)];
        std::vector<double> env;
        for (size_t b = 0; b + 1 < table.size(); ++b) {
            const int k0 = table[b], k1 = table[b + 1];
            double energy = MeanEnergy(f, k0, k1, l0, l1);
            bool tone = false;
            for (int hb = 0; hb < nHigh; ++hb)
                if (a.harmonic[size_t(hb)] && t.high[size_t(hb)] >= k0 &&
                    t.high[size_t(hb + 1)] <= k1)
                    tone = true;
            if (tone) energy = energy * (k1 - k0) / std::min(double(k1 - k0), 2.512);
            env.push_back(energy);
        }
        a.energy.push_back(std::move(env));
    }

    // Noise floors and inverse filtering from the tonality of the original band and of the
    // low band the decoder patches into it.
    std::vector<double> noise;
    for (int n = 0; n < t.NQ(); ++n) {
        const int k0 = t.noise[size_t(n)], k1 = t.noise[size_t(n + 1)];
        const double orig = BandTonality(gain, k0, k1);
        double srcLog = 0;
        for (int k = k0; k < k1; ++k) srcLog += std::log(gain[size_t(t.source[size_t(k - t.kx)])]);
        const double src = std::exp(srcLog / std::max(1, k1 - k0));
        const double qOrig = 1.0 / std::max(orig - 1.0, 1e-3);
        const double qSrc = 1.0 / std::max(src - 1.0, 1e-3);
        noise.push_back(std::max(qOrig - qSrc, 1e-7));
        const double diffDb = 10 * std::log10(src / orig);
        int level = diffDb < 2 ? 0 : diffDb < 6 ? 1 : diffDb < 12 ? 2 : 3;
        if (src < 2) level = 0;  // a noise-like source needs no whitening
        a.invf.push_back(level);
    }
    a.noise.assign(size_t(grid.NumNoise()), noise);
    return a;
}

}  // namespace ddat::sbr

#include "encoders/sbr/Grid.h"

#include <algorithm>

#include "encoders/sbr/Tuning.h"

namespace ddat::sbr {

std::vector<double> HighBandProfile(const std::vector<FrameSlots>& channels,
                                    const FrequencyTables& t) {
    std::vector<double> profile(kSlotsPerFrame + kLookahead, 0.0);
    for (const FrameSlots& f : channels)
        for (int l = 0; l < kSlotsPerFrame + kLookahead; ++l)
            for (int k = t.kx; k < t.kx + t.m; ++k) profile[size_t(l)] += std::norm(f.slots[l][k]);
    return profile;
}

namespace {

// The first onset in QMF slots [from, to): a slot with much more high-band energy than the
// few before it (the last frame's tail before the start); -1 when none.
int FindOnset(const std::vector<double>& profile, double before, int from, int to) {
    const Thresholds& th = kThresholds;
    for (int l = from; l < to; ++l) {
        double prior = 0;
        for (int i = 1; i <= th.onsetPriorSlots; ++i)
            prior += l - i >= 0 ? profile[size_t(l - i)] : before;
        prior /= th.onsetPriorSlots;
        if (profile[size_t(l)] > th.onsetFloor && profile[size_t(l)] > th.onsetRatio * prior) {
            // A loud onset crosses the threshold on the analysis bank's leading tail: the onset
            // is where the energy comes within reach of its peak of the next slots.
            double peak = 0;
            const int last = std::min(int(profile.size()), l + th.onsetPeakSlots) - 1;
            for (int i = l; i <= last; ++i) peak = std::max(peak, profile[size_t(i)]);
            while (l < last && profile[size_t(l)] < th.onsetPeakShare * peak) ++l;
            return l;
        }
    }
    return -1;
}

}  // namespace

Grid ChooseGrid(const std::vector<double>& profile, double before, int start, bool onsetAtStart) {
    Grid g;
    // The time slot an onset's envelope starts at: the QMF bank spreads an onset back by
    // about one slot.
    auto slotOf = [](int onset) { return std::max(0, (onset - 1) / 2); };
    // The envelope an onset starts begins at the even time slot nearest it, the last a frame
    // has at most; an onset in the next frame ends this one instead (and starts the next).
    auto borderOf = [](int onset) { return std::min(kTimeSlots - 2, (onset / 2 + 1) & ~1); };
    auto endOn = [&](int onset) { return std::clamp(slotOf(onset), kTimeSlots, kTimeSlots + 3); };
    if (onsetAtStart) {
        // VARVAR: the last frame ended on an onset, which starts this frame's first envelope;
        // a short one for the transient, then the rest, to an onset at the frame's end if
        // there is one.
        const int next =
            FindOnset(profile, before, kSlotsPerFrame - 2, kSlotsPerFrame + kLookahead);
        const bool endOnNext = next >= kSlotsPerFrame;
        g.frameClass = FrameClass::kVarVar;
        g.borders = {start, start + 4, endOnNext ? endOn(next) : kTimeSlots};
        g.endsOnOnset = endOnNext;
        g.freqRes = {0, 0};
        // No pointer: with the transient envelope first, the decoder's noise border would
        // fall on the frame's start.
        g.pointer = 0;
        g.noiseBorders = g.borders;
        return g;
    }
    int onset = FindOnset(profile, before, 0, kSlotsPerFrame + kLookahead);
    if (onset >= kSlotsPerFrame) {
        // FIXVAR ending on the onset.
        g.frameClass = FrameClass::kFixVar;
        g.borders = {0, endOn(onset)};
        g.endsOnOnset = true;
        g.pointer = 0;
        g.freqRes = {1};
        g.noiseBorders = g.borders;
        return g;
    }
    // The border lands on the even time slot nearest the onset: the envelope before holds
    // what came before it, the one it starts is the transient envelope, where the decoder adds
    // no noise. A border a slot early lets the decoder's synthesis bank spread the transient
    // envelope's gain further back (measured with click trains: 3 dB more pre-echo in the
    // median, 6 dB in the worst).
    const int border = onset < 0 ? 0 : borderOf(onset);
    if (onset >= 0 && border >= 2 && border <= 8) {
        // VARFIX: borders counted from the start; a short transient envelope.
        g.frameClass = FrameClass::kVarFix;
        g.borders = {0, border};
        if (border + 4 <= 12) g.borders.push_back(border + 4);
        g.borders.push_back(kTimeSlots);
        g.freqRes.assign(g.borders.size() - 1, 0);
        g.pointer = 2;  // the transient envelope is the second
        g.onsetEnvelope = 1;
        g.noiseBorders = {0, border, kTimeSlots};
        return g;
    }
    if (onset >= 0 && border > 8) {
        // FIXVAR: borders counted back from the end; a short transient envelope where the
        // steps allow (they are 2 to 8 time slots).
        g.frameClass = FrameClass::kFixVar;
        g.borders = {0, border, kTimeSlots};
        if (border + 4 <= kTimeSlots - 2) g.borders.insert(g.borders.begin() + 2, border + 4);
        g.freqRes.assign(g.borders.size() - 1, 0);
        // Counted from the end (L_E + 1 - pointer): the envelope starting at the border.
        g.pointer = g.NumEnv();
        g.onsetEnvelope = 1;
        g.noiseBorders = {0, border, kTimeSlots};
        return g;
    }
    double first = 0, second = 0;
    for (int l = 0; l < kSlotsPerFrame; ++l)
        (l < kSlotsPerFrame / 2 ? first : second) += profile[size_t(l)];
    const double lo = std::min(first, second), hi = std::max(first, second);
    // Energy that moves between the halves gets an envelope for each.
    if (onset >= 0 || (hi > kThresholds.halvesFloor && hi > kThresholds.halvesRatio * lo)) {
        g.borders = {0, kTimeSlots / 2, kTimeSlots};
        g.freqRes = {0, 0};
        g.noiseBorders = {0, kTimeSlots / 2, kTimeSlots};
    }
    return g;
}

Grid OneEnvelope(int start) {
    Grid g;
    if (start > 0) {
        g.frameClass = FrameClass::kVarFix;  // from where the last frame ended
        g.borders = {start, kTimeSlots};
        g.noiseBorders = g.borders;
    }
    return g;
}

}  // namespace ddat::sbr

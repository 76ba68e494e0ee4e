// The frame's time grid: the transient detector over the high band's energy per QMF slot, and
// the envelope borders and frame class it leads to.
#pragma once

#include <vector>

#include "encoders/sbr/FrequencyTables.h"
#include "encoders/sbr/Qmf.h"

namespace ddat::sbr {

constexpr int kSlotsPerFrame = 32;  // QMF slots of 64 samples in a 2048-sample frame
constexpr int kTimeSlots = 16;      // the grid's unit: two QMF slots
// QMF slots of the next frame seen before a frame is coded: an onset early in the next frame
// moves this frame's end onto it.
constexpr int kLookahead = 8;

// bs_frame_class: which ends of the frame are fixed at its nominal borders.
enum class FrameClass { kFixFix = 0, kFixVar = 1, kVarFix = 2, kVarVar = 3 };

// The time/frequency grid of a frame: envelope borders in time slots (0 to 16) and each
// envelope's frequency resolution (1 high, 0 low); one or two noise floors.
struct Grid {
    FrameClass frameClass = FrameClass::kFixFix;
    // Borders run from the start (0 to 3, where the last frame ended past 16) to the end (16
    // to 19: past 16 the next frame starts there).
    std::vector<int> borders{0, kTimeSlots};
    std::vector<int> freqRes{1};
    std::vector<int> noiseBorders{0, kTimeSlots};
    int pointer = 0;  // bs_pointer
    // The envelope an onset starts (-1: none), and whether the last one ends on an onset
    // early in the next frame: the envelope before an onset is measured short of it.
    int onsetEnvelope = -1;
    bool endsOnOnset = false;
    int NumEnv() const { return int(freqRes.size()); }
    int NumNoise() const { return int(noiseBorders.size()) - 1; }
};

// The QMF slots of one frame of one channel: kSlotsPerFrame slots, the two before it and the
// lookahead after it.
struct FrameSlots {
    const QmfSlot* slots;  // slots[-2] .. slots[kSlotsPerFrame + kLookahead - 1] are valid
};

// Energy of the high band per QMF slot (the frame's and the lookahead), summed over the
// channels, for the transient detector.
std::vector<double> HighBandProfile(const std::vector<FrameSlots>& channels,
                                    const FrequencyTables& t);

// The grid for a frame from its high-band energy profile, the mean of the last frame's last
// slots, where the last frame ended (0 to 3 time slots into this one) and whether it ended on
// an onset: FIXFIX with one envelope when steady, two when the energy moves between the
// halves, VARFIX or FIXVAR with a border at an onset, FIXVAR or VARVAR ending on an onset at
// the frame's end or early in the next frame, VARVAR after a frame that did.
Grid ChooseGrid(const std::vector<double>& profile, double before, int start, bool onsetAtStart);

// The cheapest grid: one envelope, from `start` to 16.
Grid OneEnvelope(int start);

}  // namespace ddat::sbr

// What one frame of the input's QMF view asks of the decoder, per channel: envelope energies
// on the time/frequency grid, noise floors, inverse-filtering levels and missing tones.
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

// The time/frequency grid of a frame: envelope borders in time slots (0 to 16) and each
// envelope's frequency resolution (1 high, 0 low); one or two noise floors.
struct Grid {
    int frameClass = 0;  // 0 FIXFIX, 1 FIXVAR, 2 VARFIX, 3 VARVAR
    // Borders run from the start (0 to 3, where the last frame ended past 16) to the end (16
    // to 19: past 16 the next frame starts there).
    std::vector<int> borders{0, kTimeSlots};
    std::vector<int> freqRes{1};
    std::vector<int> noiseBorders{0, kTimeSlots};
    int pointer = 0;  // bs_pointer
    int NumEnv() const { return int(freqRes.size()); }
    int NumNoise() const { return int(noiseBorders.size()) - 1; }
};

// Linear measurements of one channel for one frame, in the decoder's QMF energy scale.
struct ChannelAnalysis {
    std::vector<std::vector<double>> energy;  // [envelope][band of its resolution]
    std::vector<std::vector<double>> noise;   // [noise floor][noise band]: noise-to-tone ratio
    std::vector<int> invf;                    // [noise band]: 0 off .. 3 strong
    std::vector<int> harmonic;                // [high band]: 1 where a tone must be added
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
// slots and where the last frame ended (0 to 3 time slots into this one): FIXFIX with one
// envelope when steady, two when the energy moves between the halves, VARFIX or FIXVAR with a
// border at an onset, FIXVAR or VARVAR ending on an onset early in the next frame, VARVAR
// after a frame that did.
Grid ChooseGrid(const std::vector<double>& profile, double before, int start);

// The cheapest grid: one envelope, from `start` to 16.
Grid OneEnvelope(int start);

ChannelAnalysis Analyse(const FrameSlots& frame, const Grid& grid, const FrequencyTables& t,
                        const std::vector<int>& previousHarmonic);

}  // namespace ddat::sbr

// What the SBR encoder's decisions were tuned to, in one place: the transient detector's and
// the grid's thresholds, the tone and tonality measures, and the crossover and stop frequency
// by bit rate. Energies are in the decoder's QMF scale (16-bit PCM levels).
#pragma once

#include <cstdint>

namespace ddat::sbr {

struct Thresholds {
    // An onset: a slot of high-band energy this many times the mean of the slots before it
    // (9 dB), counting this many slots, and above this floor.
    double onsetRatio = 8;
    int onsetPriorSlots = 4;
    double onsetFloor = 1e5;
    // Where in the slots from there the onset is placed: the first with this share of their
    // peak, within this many slots.
    double onsetPeakShare = 0.25;
    int onsetPeakSlots = 3;
    // Energy moving between a frame's halves by more than this ratio (6 dB), above the floor,
    // gets an envelope for each half.
    double halvesRatio = 4;
    double halvesFloor = 1e3;
    // A tone to add: a subband this much stronger than its neighbours two bands away, this
    // predictable, and above the floor; a tone already added is kept on looser terms, so that
    // it does not flicker.
    double toneFloor = 1e4;
    double toneRatioNew = 16, toneRatioHeld = 4;
    double toneGainNew = 10, toneGainHeld = 5;
    // Inverse filtering by how much more tonal the patched source is than the original (dB):
    // off below the first, then mild, medium and strong; a source whose prediction gain is
    // below the last value is noise-like and needs none.
    double invfStepsDb[3] = {2, 6, 12};
    double noiseLikeGain = 2;
    // The smallest noise-to-tone ratio sent, and the least tonality a measure counts.
    double minNoiseFloor = 1e-7;
    double minTonality = 1e-3;
};
inline constexpr Thresholds kThresholds{};

// Crossover and stop frequency by bit rate per channel. The core gets what is left after
// about 2-3 kbit/s of SBR data; it codes its band cleanly only up to a width that grows with
// its rate, and the SBR range above it is bounded by the number of QMF bands a decoder takes
// (about 12 kHz at 44.1 and 48 kHz).
// The frequency scale is 10 bands an octave at the lowest rates, where envelope bits are
// dearest, and 12 above: finer envelopes, and an added tone (which the decoder puts mid-band)
// within a QMF band of where it was.
struct BandChoice {
    uint32_t minBitsPerChannel;
    int crossoverHz;
    int stopHz;
    int freqScale;  // 1: 12 bands an octave, 2: 10
};
inline constexpr BandChoice kBandChoices[] = {
    {0, 4500, 15500, 2},      // ~11 kbit/s of core: a narrow core, the rest replicated
    {14000, 5500, 16500, 1},  // 16 kbit/s a channel: the common mono and 32k stereo point
    {20000, 6600, 17000, 1},  // 24 kbit/s: the core reaches the upper formants
    {28000, 8000, 18000, 1},  // 32 kbit/s and up: towards LC, a wide core
};

}  // namespace ddat::sbr

// Parametric stereo: the stereo image of each frame as intensity differences (IID) and
// coherences (ICC) per parameter band, and in the lowest bands the phase differences between
// the channels (IPD) and between left and the downmix (OPD) where they are strong and steady,
// measured in the decoder's view of left, right and the downmix (the 64-band QMF with its
// lowest three bands split further by the hybrid filters), coded as the ps_data the decoder
// reads from the SBR extension of the mono element.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <deque>
#include <vector>

#include "encoders/ps/PsTables.h"
#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/Qmf.h"

namespace ddat::ps {

// Quantised parameters of one envelope: IID indices -15 .. 15, ICC indices 0 .. 7, and with
// `phase` IPD and OPD indices 0 .. 7 (eighths of a turn).
struct Parameters {
    std::array<int, kBands> iid{};
    std::array<int, kBands> icc{};
    bool phase = false;
    std::array<int, kPhaseBands> ipd{};
    std::array<int, kPhaseBands> opd{};
};

// What a frame measured per band: the energies of left and right, and the cross products of
// left with right and of left with the downmix (summed l * conj(r)).
struct BandSums {
    double left[kBands] = {};
    double right[kBands] = {};
    std::complex<double> cross[kBands] = {};
    std::complex<double> mono[kBands] = {};
};

// The parameters of one frame's sums, the phases with `phase`; `carry` holds each band's level
// difference that the last frames' steps missed.
Parameters Quantise(const BandSums& s, bool phase, std::array<double, kBands>* carry);

// How much sending the phases would gain: the share of the lowest bands' coherent energy that
// lies off the real axis (0 for channels in phase, 2 for channels opposed).
double PhaseGain(const BandSums& s);

// One frame of ps_data with one envelope (frame_class 0); `prev` is the last frame's, for
// coding across time. A frame with the header is coded across frequency only, so that a
// decoder starting there needs nothing before it. `ext`: the phase extension is on (said in
// the header, kept until the next); it carries p's phases when p.phase.
void WriteFrame(sbr::BitWriter& out, const Parameters& p, const Parameters& prev, bool header,
                bool ext);

class PsEncoder {
public:
    // `rate`: the output rate; `delay`: samples of silence ahead of the input, which place the
    // frames where the decoder applies them.
    PsEncoder(double rate, uint32_t delay);

    // Left, right and their downmix at the output rate; null planes are silence.
    void Push(const float* left, const float* right, const float* mono, uint32_t frames);
    // The ps_data of the oldest finished frame, if any.
    bool Pop(sbr::BitWriter* data);

private:
    void EndFrame();

    uint64_t headerInterval_;
    sbr::QmfAnalysis qmf_[3];
    std::vector<float> pending_[3];
    std::deque<sbr::QmfSlot> history_[3];  // the hybrid filters' 13 slots, oldest first
    BandSums sums_;
    int slots_ = 0;
    uint64_t frames_ = 0;
    bool phaseOn_ = false;  // sending phases, with hysteresis
    bool ext_ = false;      // the decoder reads the phase extension
    Parameters prev_;
    std::array<double, kBands> carry_{};
    std::deque<sbr::BitWriter> ready_;
};

}  // namespace ddat::ps

// Parametric stereo: the stereo image of each frame as intensity differences (IID) and
// coherences (ICC) per parameter band, measured in the decoder's view of left and right (the
// 64-band QMF with its lowest three bands split further by the hybrid filters), coded as the
// ps_data the decoder reads from the SBR extension of the mono element.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "encoders/ps/PsTables.h"
#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/Qmf.h"

namespace ddat::ps {

// Quantised parameters of one envelope: IID indices -15 .. 15, ICC indices 0 .. 7.
struct Parameters {
    std::array<int, kBands> iid{};
    std::array<int, kBands> icc{};
};

// The parameters of band energies `left`, `right` and the real cross product `cross`;
// `carry` holds each band's level difference that the last frames' steps missed.
Parameters Quantise(const double* left, const double* right, const double* cross,
                    std::array<double, kBands>* carry);

// One frame of ps_data with one envelope (frame_class 0); `prev` is the last frame's, for
// coding across time. A frame with the header is coded across frequency only, so that a
// decoder starting there needs nothing before it.
void WriteFrame(sbr::BitWriter& out, const Parameters& p, const Parameters& prev, bool header);

class PsEncoder {
public:
    // `rate`: the output rate; `delay`: samples of silence ahead of the input, which place the
    // frames where the decoder applies them.
    PsEncoder(double rate, uint32_t delay);

    // Left and right at the output rate; null planes are silence.
    void Push(const float* left, const float* right, uint32_t frames);
    // The ps_data of the oldest finished frame, if any.
    bool Pop(sbr::BitWriter* data);

private:
    void EndFrame();

    uint64_t headerInterval_;
    sbr::QmfAnalysis qmf_[2];
    std::vector<float> pending_[2];
    std::deque<sbr::QmfSlot> history_[2];  // the hybrid filters' 13 slots, oldest first
    double left_[kBands] = {}, right_[kBands] = {}, cross_[kBands] = {};
    int slots_ = 0;
    uint64_t frames_ = 0;
    Parameters prev_;
    std::array<double, kBands> carry_{};
    std::deque<sbr::BitWriter> ready_;
};

}  // namespace ddat::ps

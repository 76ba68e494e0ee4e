#include "encoders/ps/PsEncoder.h"

#include <algorithm>
#include <cmath>

namespace ddat::ps {
namespace {

constexpr int kSlotsPerFrame = 32;
// Below about 350 Hz the decoder's decorrelator turns the phase only a little, so what it adds
// stays partly coherent with the downmix: the coherence sent for the two bands there is
// lowered (away from +-1) by what that leaves. Measured with two uncorrelated pink noises
// through ffmpeg's decoder: 0.27 broadband coherence without, 0.05 with.
constexpr size_t kLowBands = 2;
constexpr double kLowOffset = 0.45;

void PutCodes(sbr::BitWriter& out, const HuffTable& t, const std::array<int, kBands>& deltas) {
    for (int d : deltas) out.Put(t.codes[d + t.offset], t.bits[d + t.offset]);
}

size_t CodeBits(const HuffTable& t, const std::array<int, kBands>& deltas) {
    size_t bits = 0;
    for (int d : deltas) bits += t.bits[d + t.offset];
    return bits;
}

std::array<int, kBands> FreqDeltas(const std::array<int, kBands>& v) {
    std::array<int, kBands> d{};
    for (int b = 0; b < kBands; ++b) d[size_t(b)] = v[size_t(b)] - (b ? v[size_t(b - 1)] : 0);
    return d;
}

std::array<int, kBands> TimeDeltas(const std::array<int, kBands>& v,
                                   const std::array<int, kBands>& prev) {
    std::array<int, kBands> d{};
    for (size_t b = 0; b < kBands; ++b) d[b] = v[b] - prev[b];
    return d;
}

// The direction flag and the shorter of the two codings (frequency when `header`).
void PutParameter(sbr::BitWriter& out, const HuffTable& df, const HuffTable& dt,
                  const std::array<int, kBands>& v, const std::array<int, kBands>& prev,
                  bool header) {
    const std::array<int, kBands> f = FreqDeltas(v), t = TimeDeltas(v, prev);
    const bool time = !header && CodeBits(dt, t) < CodeBits(df, f);
    out.Put(time, 1);
    PutCodes(out, time ? dt : df, time ? t : f);
}

}  // namespace

Parameters Quantise(const double* left, const double* right, const double* cross) {
    Parameters p;
    for (size_t b = 0; b < kBands; ++b) {
        const double floor = 1e-9;
        if (left[b] + right[b] < floor) continue;  // silence: centred and coherent
        const double iid = 10 * std::log10((left[b] + floor) / (right[b] + floor));
        int best = 0;
        for (int i = -kIidSteps; i <= kIidSteps; ++i)
            if (std::fabs(kIidDb[i + kIidSteps] - iid) < std::fabs(kIidDb[best + kIidSteps] - iid))
                best = i;
        p.iid[b] = best;
        double icc = std::clamp(cross[b] / std::sqrt(left[b] * right[b] + floor), -1.0, 1.0);
        if (b < kLowBands) icc = std::max(-1.0, icc - kLowOffset * (1 - icc * icc));
        int q = 0;
        for (int i = 1; i < kIccSteps; ++i)
            if (std::fabs(kIccValue[i] - icc) < std::fabs(kIccValue[q] - icc)) q = i;
        p.icc[b] = q;
    }
    return p;
}

void WriteFrame(sbr::BitWriter& out, const Parameters& p, const Parameters& prev, bool header) {
    out.Put(header, 1);  // enable_ps_header
    if (header) {
        out.Put(1, 1);  // enable_iid
        out.Put(0, 3);  // iid_mode 0: ten bands, coarse grid
        out.Put(1, 1);  // enable_icc
        out.Put(0, 3);  // icc_mode 0: ten bands, mixing procedure A
        out.Put(0, 1);  // enable_ext: no phase parameters
    }
    out.Put(0, 1);  // frame_class 0
    out.Put(1, 2);  // num_env_idx 1: one envelope
    PutParameter(out, kIidDf, kIidDt, p.iid, prev.iid, header);
    PutParameter(out, kIccDf, kIccDt, p.icc, prev.icc, header);
}

PsEncoder::PsEncoder(double rate, uint32_t delay)
    : headerInterval_(std::max<uint64_t>(1, uint64_t(0.5 * rate / 2048))) {
    Push(nullptr, nullptr, delay);
}

void PsEncoder::Push(const float* left, const float* right, uint32_t frames) {
    const float* in[2] = {left, right};
    for (uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) pending_[c].push_back(in[c] ? in[c][i] : 0.0f);
        if (pending_[0].size() < sbr::kQmfBands) continue;
        sbr::QmfSlot s[2];
        for (int c = 0; c < 2; ++c) {
            qmf_[c].Process(pending_[c].data(), s[c]);
            pending_[c].clear();
        }
        for (int k = 0; k < sbr::kQmfBands; ++k) {
            const size_t b = kQmfToBand[k];
            left_[b] += std::norm(s[0][size_t(k)]);
            right_[b] += std::norm(s[1][size_t(k)]);
            cross_[b] += std::real(s[0][size_t(k)] * std::conj(s[1][size_t(k)]));
        }
        if (++slots_ == kSlotsPerFrame) EndFrame();
    }
}

void PsEncoder::EndFrame() {
    // Bands 0 and 1 both come from QMF band 0.
    left_[1] = left_[0];
    right_[1] = right_[0];
    cross_[1] = cross_[0];
    const Parameters p = Quantise(left_, right_, cross_);
    sbr::BitWriter data;
    WriteFrame(data, p, prev_, frames_ % headerInterval_ == 0);
    ready_.push_back(std::move(data));
    prev_ = p;
    ++frames_;
    slots_ = 0;
    std::fill(std::begin(left_), std::end(left_), 0.0);
    std::fill(std::begin(right_), std::end(right_), 0.0);
    std::fill(std::begin(cross_), std::end(cross_), 0.0);
}

bool PsEncoder::Pop(sbr::BitWriter* data) {
    if (ready_.empty()) return false;
    *data = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

}  // namespace ddat::ps

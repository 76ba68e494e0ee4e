#include "encoders/ps/PsEncoder.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ddat::ps {
namespace {

constexpr int kSlotsPerFrame = 32;
constexpr size_t kTaps = 13;  // the hybrid filters' length; their delay is 6 slots
// The subbands measured per slot: QMF band 0 in eight, 1 and 2 in two each, 3-63 whole.
constexpr int kSubbands = 8 + 2 + 2 + 61;

// The complex eight-band filters: the prototype modulated to each subband's centre.
struct Hybrid8 {
    std::complex<double> h[8][kTaps];
    Hybrid8() {
        for (int q = 0; q < 8; ++q)
            for (int n = 0; n < int(kTaps); ++n)
                h[q][n] =
                    std::polar(kHybrid8[n < 7 ? n : 12 - n], -2 * M_PI * (q + 0.5) * (n - 6) / 8);
    }
};

int SubbandBand(int i) {
    if (i < 8) return kHybrid8ToBand[i];
    if (i < 12) return 4 + (i - 8);
    return kQmfToBand[i - 12 + 3];
}

// The subband signals of the slot 6 back (where the hybrid filters' output stands).
void Split(const std::deque<sbr::QmfSlot>& h, std::complex<double>* out) {
    static const Hybrid8 filters;
    for (int q = 0; q < 8; ++q) {
        std::complex<double> acc = 0;
        for (size_t n = 0; n < kTaps; ++n) acc += filters.h[q][n] * std::complex<double>(h[n][0]);
        out[q] = acc;
    }
    for (size_t b = 1; b <= 2; ++b) {
        const std::complex<double> in = kHybrid2[6] * std::complex<double>(h[6][b]);
        std::complex<double> op = 0;
        for (size_t j = 1; j < 6; j += 2)
            op +=
                kHybrid2[j] * (std::complex<double>(h[j][b]) + std::complex<double>(h[12 - j][b]));
        // QMF band 1's spectrum runs downwards: its lower half is the out-of-phase sum.
        out[b == 1 ? 8 : 10] = b == 1 ? in - op : in + op;
        out[b == 1 ? 9 : 11] = b == 1 ? in + op : in - op;
    }
    for (size_t k = 3; k < size_t(sbr::kQmfBands); ++k) out[12 + k - 3] = h[6][k];
}
// Below about 350 Hz (the four bands of QMF band 0) the decoder's decorrelator turns the
// phase only a little, so what it adds stays partly coherent with the downmix: the coherence
// sent there is lowered (away from +-1) by what that leaves. Measured with two uncorrelated
// pink noises through ffmpeg's decoder: 0.28 broadband coherence without, 0.05 with.
constexpr size_t kLowBands = 4;
constexpr double kLowOffset = 0.55;
// A level difference within this of a step of the IID grid is sent as that step (dB); a
// larger miss is carried to the next frame, at most this much.
constexpr double kIidExact = 0.25;
constexpr double kIidMaxCarry = 3;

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

Parameters Quantise(const double* left, const double* right, const double* cross,
                    std::array<double, kBands>* carry) {
    Parameters p;
    for (size_t b = 0; b < kBands; ++b) {
        const double floor = 1e-9;
        if (left[b] + right[b] < floor) {  // silence: centred and coherent
            (*carry)[b] = 0;
            continue;
        }
        const double iid = 10 * std::log10((left[b] + floor) / (right[b] + floor));
        auto nearest = [](double db) {
            int best = 0;
            for (int i = -kIidSteps; i <= kIidSteps; ++i)
                if (std::fabs(kIidDb[i + kIidSteps] - db) <
                    std::fabs(kIidDb[best + kIidSteps] - db))
                    best = i;
            return best;
        };
        // A difference between two steps of the grid alternates between them from frame to
        // frame, so that it comes back right on average: what a frame's step misses is carried
        // into the next.
        int q = nearest(iid);
        if (std::fabs(kIidDb[q + kIidSteps] - iid) <= kIidExact) {
            (*carry)[b] = 0;
        } else {
            const double want = iid + (*carry)[b];
            q = nearest(want);
            (*carry)[b] = std::clamp(want - kIidDb[q + kIidSteps], -kIidMaxCarry, kIidMaxCarry);
        }
        p.iid[b] = q;
        double icc = std::clamp(cross[b] / std::sqrt(left[b] * right[b] + floor), -1.0, 1.0);
        if (b < kLowBands) icc = std::max(-1.0, icc - kLowOffset * (1 - icc * icc));
        int c = 0;
        for (int i = 1; i < kIccSteps; ++i)
            if (std::fabs(kIccValue[i] - icc) < std::fabs(kIccValue[c] - icc)) c = i;
        p.icc[b] = c;
    }
    return p;
}

void WriteFrame(sbr::BitWriter& out, const Parameters& p, const Parameters& prev, bool header) {
    out.Put(header, 1);  // enable_ps_header
    if (header) {
        out.Put(1, 1);  // enable_iid
        out.Put(4, 3);  // iid_mode 4: twenty bands, fine grid
        out.Put(1, 1);  // enable_icc
        out.Put(1, 3);  // icc_mode 1: twenty bands, mixing procedure A
        out.Put(0, 1);  // enable_ext: no phase parameters
    }
    out.Put(0, 1);  // frame_class 0
    out.Put(1, 2);  // num_env_idx 1: one envelope
    PutParameter(out, kIidDf, kIidDt, p.iid, prev.iid, header);
    PutParameter(out, kIccDf, kIccDt, p.icc, prev.icc, header);
}

PsEncoder::PsEncoder(double rate, uint32_t delay)
    : headerInterval_(std::max<uint64_t>(1, uint64_t(0.5 * rate / 2048))) {
    for (std::deque<sbr::QmfSlot>& h : history_) h.assign(kTaps - 1, sbr::QmfSlot{});
    Push(nullptr, nullptr, delay);
}

void PsEncoder::Push(const float* left, const float* right, uint32_t frames) {
    const float* in[2] = {left, right};
    for (uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) pending_[c].push_back(in[c] ? in[c][i] : 0.0f);
        if (pending_[0].size() < sbr::kQmfBands) continue;
        std::complex<double> s[2][kSubbands];
        for (int c = 0; c < 2; ++c) {
            history_[c].emplace_back();
            qmf_[c].Process(pending_[c].data(), history_[c].back());
            pending_[c].clear();
            Split(history_[c], s[c]);
            history_[c].pop_front();
        }
        for (int k = 0; k < kSubbands; ++k) {
            const size_t b = size_t(SubbandBand(k));
            left_[b] += std::norm(s[0][k]);
            right_[b] += std::norm(s[1][k]);
            cross_[b] += std::real(s[0][k] * std::conj(s[1][k]));
        }
        if (++slots_ == kSlotsPerFrame) EndFrame();
    }
}

void PsEncoder::EndFrame() {
    const Parameters p = Quantise(left_, right_, cross_, &carry_);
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

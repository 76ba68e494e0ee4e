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
// Phases are sent from a gain of this on and stopped below the second: some 50 bits a frame
// against a waveform that comes back closer in the lowest bands.
constexpr double kPhaseOn = 0.15;
constexpr double kPhaseOff = 0.08;

template <size_t N>
void PutCodes(sbr::BitWriter& out, const HuffTable& t, const std::array<int, N>& deltas) {
    for (int d : deltas) out.Put(t.codes[d + t.offset], t.bits[d + t.offset]);
}

template <size_t N>
size_t CodeBits(const HuffTable& t, const std::array<int, N>& deltas) {
    size_t bits = 0;
    for (int d : deltas) bits += t.bits[d + t.offset];
    return bits;
}

// Deltas across frequency (from 0 below the first band) or, given `prev`, across time; the
// phases' modulo eight.
template <size_t N>
std::array<int, N> Deltas(const std::array<int, N>& v, const std::array<int, N>* prev,
                          bool modulo) {
    std::array<int, N> d{};
    for (size_t b = 0; b < N; ++b) {
        d[b] = v[b] - (prev ? (*prev)[b] : b ? v[b - 1] : 0);
        if (modulo) d[b] &= kPhaseSteps - 1;
    }
    return d;
}

// The direction flag and the shorter of the two codings (frequency unless `time`).
template <size_t N>
void PutParameter(sbr::BitWriter& out, const HuffTable& df, const HuffTable& dt,
                  const std::array<int, N>& v, const std::array<int, N>& prev, bool time,
                  bool modulo = false) {
    const std::array<int, N> f = Deltas<N>(v, nullptr, modulo), t = Deltas(v, &prev, modulo);
    time = time && CodeBits(dt, t) < CodeBits(df, f);
    out.Put(time, 1);
    PutCodes(out, time ? dt : df, time ? t : f);
}

// A phase in eighths of a turn, 0 .. 7.
int PhaseIndex(std::complex<double> v) {
    const double steps = std::arg(v) / (2 * M_PI / kPhaseSteps);
    return int(std::lround(steps) + kPhaseSteps) % kPhaseSteps;
}

// The phase extension (ps_extension_id 0) with its size in bytes ahead of it.
void PutPhases(sbr::BitWriter& out, const Parameters& p, const Parameters& prev, bool header) {
    sbr::BitWriter ext;
    ext.Put(0, 2);  // ps_extension_id 0: IPD and OPD
    ext.Put(p.phase, 1);
    if (p.phase) {
        // After a frame without phases the decoder holds none to code against.
        const bool time = !header && prev.phase;
        PutParameter(ext, kIpdDf, kIpdDt, p.ipd, prev.ipd, time, true);
        PutParameter(ext, kOpdDf, kOpdDt, p.opd, prev.opd, time, true);
    }
    ext.Put(0, 1);  // reserved_ps
    ext.Align();
    const uint32_t bytes = uint32_t(ext.Bits() / 8);
    out.Put(std::min(bytes, 15u), 4);
    if (bytes >= 15) out.Put(bytes - 15, 8);
    out.Append(ext);
}

}  // namespace

Parameters Quantise(const BandSums& s, bool phase, std::array<double, kBands>* carry) {
    Parameters p;
    p.phase = phase;
    for (size_t b = 0; b < kBands; ++b) {
        const double floor = 1e-9;
        const double left = s.left[b], right = s.right[b];
        if (left + right < floor) {  // silence: centred and coherent
            (*carry)[b] = 0;
            continue;
        }
        const double iid = 10 * std::log10((left + floor) / (right + floor));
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
        // With the phase sent, the coherence is the cross product's whole size; without, only
        // its real part comes back.
        const bool phased = phase && b < kPhaseBands;
        const double x = phased ? std::abs(s.cross[b]) : s.cross[b].real();
        double icc = std::clamp(x / std::sqrt(left * right + floor), -1.0, 1.0);
        if (b < kLowBands) icc = std::max(-1.0, icc - kLowOffset * (1 - icc * icc));
        int c = 0;
        for (int i = 1; i < kIccSteps; ++i)
            if (std::fabs(kIccValue[i] - icc) < std::fabs(kIccValue[c] - icc)) c = i;
        p.icc[b] = c;
        if (phased) {
            p.ipd[b] = PhaseIndex(s.cross[b]);
            p.opd[b] = PhaseIndex(s.mono[b]);
        }
    }
    return p;
}

double PhaseGain(const BandSums& s) {
    double off = 0, coherent = 0;
    for (size_t b = 0; b < kPhaseBands; ++b) {
        off += std::abs(s.cross[b]) - s.cross[b].real();
        coherent += std::sqrt(s.left[b] * s.right[b]);
    }
    return coherent > 0 ? off / coherent : 0;
}

void WriteFrame(sbr::BitWriter& out, const Parameters& p, const Parameters& prev, bool header,
                bool ext) {
    out.Put(header, 1);  // enable_ps_header
    if (header) {
        out.Put(1, 1);    // enable_iid
        out.Put(4, 3);    // iid_mode 4: twenty bands, fine grid
        out.Put(1, 1);    // enable_icc
        out.Put(1, 3);    // icc_mode 1: twenty bands, mixing procedure A
        out.Put(ext, 1);  // enable_ext: the phase parameters
    }
    out.Put(0, 1);  // frame_class 0
    out.Put(1, 2);  // num_env_idx 1: one envelope
    PutParameter(out, kIidDf, kIidDt, p.iid, prev.iid, !header);
    PutParameter(out, kIccDf, kIccDt, p.icc, prev.icc, !header);
    if (ext) PutPhases(out, p, prev, header);
}

PsEncoder::PsEncoder(double rate, uint32_t delay)
    : headerInterval_(std::max<uint64_t>(1, uint64_t(0.5 * rate / 2048))) {
    for (std::deque<sbr::QmfSlot>& h : history_) h.assign(kTaps - 1, sbr::QmfSlot{});
    Push(nullptr, nullptr, nullptr, delay);
}

void PsEncoder::Push(const float* left, const float* right, const float* mono, uint32_t frames) {
    const float* in[3] = {left, right, mono};
    for (uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 3; ++c) pending_[c].push_back(in[c] ? in[c][i] : 0.0f);
        if (pending_[0].size() < sbr::kQmfBands) continue;
        std::complex<double> s[3][kSubbands];
        for (int c = 0; c < 3; ++c) {
            history_[c].emplace_back();
            qmf_[c].Process(pending_[c].data(), history_[c].back());
            pending_[c].clear();
            Split(history_[c], s[c]);
            history_[c].pop_front();
        }
        for (int k = 0; k < kSubbands; ++k) {
            const size_t b = size_t(SubbandBand(k));
            sums_.left[b] += std::norm(s[0][k]);
            sums_.right[b] += std::norm(s[1][k]);
            std::complex<double> x = s[0][k] * std::conj(s[1][k]);
            std::complex<double> m = s[0][k] * std::conj(s[2][k]);
            // QMF band 0's upper four hybrid subbands hold the mirror of its lower ones (the
            // input's negative frequencies), where every phase is turned the other way.
            if (k >= 4 && k < 8) {
                x = std::conj(x);
                m = std::conj(m);
            }
            sums_.cross[b] += x;
            sums_.mono[b] += m;
        }
        if (++slots_ == kSlotsPerFrame) EndFrame();
    }
}

void PsEncoder::EndFrame() {
    const double gain = PhaseGain(sums_);
    phaseOn_ = gain > (phaseOn_ ? kPhaseOff : kPhaseOn);
    // The periodic header says nothing before it is needed; one more turns the phases on.
    // The extension goes off only after a frame that said it carries no phases, which the
    // decoder would otherwise keep.
    const bool header = frames_ % headerInterval_ == 0 || (phaseOn_ && !ext_);
    if (header) ext_ = phaseOn_ || prev_.phase;
    const Parameters p = Quantise(sums_, phaseOn_ && ext_, &carry_);
    sbr::BitWriter data;
    WriteFrame(data, p, prev_, header, ext_);
    ready_.push_back(std::move(data));
    prev_ = p;
    ++frames_;
    slots_ = 0;
    sums_ = BandSums{};
}

bool PsEncoder::Pop(sbr::BitWriter* data) {
    if (ready_.empty()) return false;
    *data = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

}  // namespace ddat::ps

/*
 * Turns one frame's channel measurements into SBR header and element bits. WriteElement quantises
 * energies and noise ratios to integers, and CodeChannel limits them, picks time or frequency
 * deltas for each list and collects the codes in side buffers, since the flags naming those
 * choices go out before the codes. A pair is coded both separately and as level and balance, and
 * the shorter result is written. The ElementState carries the last coded values from frame to
 * frame, so elements must be written in stream order, and it must match what the decoder has
 * rebuilt.
 */
#include "encoders/sbr/Coding.h"

#include <algorithm>
#include <cmath>

#include "encoders/sbr/SbrTables.h"

namespace ddat::sbr {
namespace {

// Zero, negative and NaN inputs give -1000, far below any codable value, which Limit later raises
// into range. With alpha 0.5 a ratio of 1024 gives 20, with alpha 1 it gives 10.
int Log2Round(double v, double alpha, double offset) {
    if (!(v > 0)) return -1000;
    return int(std::lround(std::log2(v) / alpha - offset));
}

// The two delta books, the width of the raw first value in frequency coding, and the largest value
// allowed.
struct Books {
    const Codebook* time;
    const Codebook* freq;
    int startBits;
    int maxValue;
};

// The finer step needs twice the range for the same span of levels, hence 127 against 63 and 24
// against 12, and one more start bit.
Books EnvBooks(int ampRes, CodingKind kind) {
    if (kind == CodingKind::kBalance)
        return ampRes ? Books{&GetBook(Book::kBalTime30), &GetBook(Book::kBalFreq30), 5, 12}
                      : Books{&GetBook(Book::kBalTime15), &GetBook(Book::kBalFreq15), 6, 24};
    return ampRes ? Books{&GetBook(Book::kEnvTime30), &GetBook(Book::kEnvFreq30), 6, 63}
                  : Books{&GetBook(Book::kEnvTime15), &GetBook(Book::kEnvFreq15), 7, 127};
}

// The noise steps do not depend on the amplitude resolution, so there is one choice for each kind;
// the frequency books are shared with the 3 dB envelopes.
Books NoiseBooks(CodingKind kind) {
    if (kind == CodingKind::kBalance)
        return {&GetBook(Book::kNoiseBalTime), &GetBook(Book::kBalFreq30), 5, 12};
    return {&GetBook(Book::kNoiseTime), &GetBook(Book::kEnvFreq30), 5, 30};
}

// There is no range check here or in PutCode: delta must lie within -lav .. lav. Limit ensures
// that for frequency deltas, and CodeValues tests it for time deltas.
int CodeBits(const Codebook& b, int delta) {
    return b.bits[delta + b.lav];
}
void PutCode(BitWriter& out, const Codebook& b, int delta) {
    out.Put(b.codes[delta + b.lav], b.bits[delta + b.lav]);
}

// Values within the start field and steps within the frequency book.
void Limit(std::vector<int>& v, const Books& books) {
    const int startMax = (1 << books.startBits) - 1;
    for (size_t i = 0; i < v.size(); ++i) {
        int lo = 0, hi = std::min(books.maxValue, startMax);
        if (i > 0) {
            // Each value is bounded by its already limited neighbour, the one the decoder adds the
            // delta to. With a lav of 10, the values 20, 45, 50 become 20, 30, 40. As the
            // neighbour is itself in range, lo cannot exceed hi.
            lo = std::max(lo, v[i - 1] - books.freq->lav);
            hi = std::min(hi, v[i - 1] + books.freq->lav);
        }
        v[i] = std::clamp(v[i], lo, hi);
    }
}

// The previous envelope as the decoder maps it onto the current resolution.
std::vector<int> MapPrevious(const DeltaState& s, int res, const FrequencyTables& t) {
    const std::vector<int>& cur = res ? t.high : t.low;
    const std::vector<int>& prev = s.envRes ? t.high : t.low;
    std::vector<int> out;
    for (size_t b = 0; b + 1 < cur.size(); ++b) {
        // From low to high resolution, a band takes the value of the low band holding its start;
        // from high to low, that of the high band starting at the same border. With low borders
        // 10, 14, 20 and high borders 10, 12, 14, 17, 20, the four high bands read low bands 0, 0,
        // 1, 1, and the two low bands read high bands 0 and 2. A border without a match runs past
        // the values and yields 0.
        size_t i = 0;
        if (res == s.envRes) {
            i = b;
        } else if (res == 1) {
            while (i + 2 < prev.size() && prev[i + 1] <= cur[b]) ++i;
        } else {
            while (i + 1 < prev.size() && prev[i] != cur[b]) ++i;
        }
        out.push_back(i < s.env.size() ? s.env[i] : 0);
    }
    return out;
}

// One list of values coded against the previous (time) or the neighbour (frequency); returns
// the flag bs_df (1 for time).
int CodeValues(BitWriter& out, const std::vector<int>& v, const std::vector<int>* prev,
               const Books& books) {
    int freqBits = books.startBits;
    for (size_t i = 1; i < v.size(); ++i) freqBits += CodeBits(*books.freq, v[i] - v[i - 1]);
    // Stands for "not possible": it stays when there is no previous list of the same length, or
    // when one delta falls outside the time book.
    int timeBits = 1 << 30;
    if (prev && prev->size() == v.size()) {
        timeBits = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const int d = v[i] - (*prev)[i];
            if (d < -books.time->lav || d > books.time->lav) {
                timeBits = 1 << 30;
                break;
            }
            timeBits += CodeBits(*books.time, d);
        }
    }
    // A tie goes to frequency coding, which does not lean on the previous values. That way is open
    // to any limited, non-empty list, as v[0] is sent raw.
    if (timeBits < freqBits) {
        for (size_t i = 0; i < v.size(); ++i) PutCode(out, *books.time, v[i] - (*prev)[i]);
        return 1;
    }
    out.Put(uint32_t(v[0]), books.startBits);
    for (size_t i = 1; i < v.size(); ++i) PutCode(out, *books.freq, v[i] - v[i - 1]);
    return 0;
}

// The codes stay apart from the flags, and envelopes from noise, because the element's layout
// interleaves them differently for coupled and separate pairs.
struct CodedChannel {
    std::vector<int> dfEnv, dfNoise;
    BitWriter env, noise;
};

CodedChannel CodeChannel(const std::vector<std::vector<int>>& env,
                         const std::vector<std::vector<int>>& noise, const Grid& grid, int ampRes,
                         CodingKind kind, const FrequencyTables& t, DeltaState& s) {
    CodedChannel c;
    const Books eb = EnvBooks(ampRes, kind);
    for (int e = 0; e < grid.NumEnv(); ++e) {
        const int res = grid.freqRes[size_t(e)];
        std::vector<int> v = env[size_t(e)];
        Limit(v, eb);
        std::vector<int> prev;
        // Deltas only make sense between values on the same scale, so a change of step size or of
        // kind forces frequency coding for the next envelope. A negative envRes means nothing has
        // been coded yet.
        const bool usable = s.envRes >= 0 && s.ampRes == ampRes && s.kind == kind;
        if (usable) prev = MapPrevious(s, res, t);
        c.dfEnv.push_back(CodeValues(c.env, v, usable ? &prev : nullptr, eb));
        // The limited values are stored, not the measured ones, since the decoder rebuilds those.
        // The frame's next envelope is then coded against this one.
        s.env = v;
        s.envRes = res;
        s.ampRes = ampRes;
        s.kind = kind;
    }
    const Books nb = NoiseBooks(kind);
    for (int n = 0; n < grid.NumNoise(); ++n) {
        std::vector<int> v = noise[size_t(n)];
        Limit(v, nb);
        // The amplitude resolution is not compared, as the noise steps are the same under both.
        const bool usable = s.noiseKind == kind && s.noise.size() == v.size();
        c.dfNoise.push_back(CodeValues(c.noise, v, usable ? &s.noise : nullptr, nb));
        s.noise = v;
        s.noiseKind = kind;
    }
    return c;
}

// Quantised envelopes and noise floors of one channel, or of a pair's level and balance.
struct Quantised {
    std::vector<std::vector<int>> env, noise;
};

// Envelope values are left unclamped for Limit to handle. Noise runs backwards: a ratio of 1 gives
// 6, a ratio of 0.25 gives 8, so a larger value means less noise.
Quantised QuantisePlain(const ChannelAnalysis& a, double alpha) {
    Quantised q;
    for (const auto& env : a.energy) {
        std::vector<int> v;
        for (double e : env) v.push_back(Log2Round(e / 64, alpha, 0));
        q.env.push_back(v);
    }
    for (const auto& floor : a.noise) {
        std::vector<int> v;
        for (double n : floor) v.push_back(std::clamp(int(std::lround(6 - std::log2(n))), 0, 30));
        q.noise.push_back(v);
    }
    return q;
}

void QuantiseCoupled(const ChannelAnalysis& l, const ChannelAnalysis& r, double alpha,
                     Quantised* level, Quantised* balance) {
    // The balance of equal channels before halving; the halved value is what is sent. In 3 dB
    // steps equal energies give 12 / 2 = 6, and a right channel four times the left gives (12 - 2)
    // / 2 = 5.
    const int pan = alpha == 1.0 ? 12 : 24;
    for (size_t e = 0; e < l.energy.size(); ++e) {
        std::vector<int> lv, bv;
        for (size_t b = 0; b < l.energy[e].size(); ++b) {
            // The small addition keeps the ratio finite when a channel is silent.
            const double el = l.energy[e][b] + 1e-3, er = r.energy[e][b] + 1e-3;
            // Dividing the sum by 128 is the mean of the two channels over 64, the scale
            // QuantisePlain uses.
            lv.push_back(Log2Round((el + er) / 128, alpha, 0));
            const double qb = pan - std::log2(er / el) / alpha;
            bv.push_back(std::clamp(int(std::lround(qb / 2)), 0, pan));
        }
        level->env.push_back(lv);
        balance->env.push_back(bv);
    }
    for (size_t n = 0; n < l.noise.size(); ++n) {
        std::vector<int> lv, bv;
        for (size_t b = 0; b < l.noise[n].size(); ++b) {
            // Nothing is added to the noise ratios, so both must be above zero. The 7 in the level
            // is the plain 6 plus one for halving the sum.
            const double ql = l.noise[n][b], qr = r.noise[n][b];
            lv.push_back(std::clamp(int(std::lround(7 - std::log2(ql + qr))), 0, 30));
            bv.push_back(std::clamp(int(std::lround((12 - std::log2(qr / ql)) / 2)), 0, 12));
        }
        level->noise.push_back(lv);
        balance->noise.push_back(bv);
    }
}

void WriteGrid(BitWriter& out, const Grid& g) {
    out.Put(uint32_t(g.frameClass), 2);
    const int n = g.NumEnv();
    switch (g.frameClass) {
        case FrameClass::kFixFix:
            out.Put(n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3, 2);
            // Only one resolution is sent for this class, so the envelopes must share it.
            out.Put(uint32_t(g.freqRes[0]), 1);
            break;
        case FrameClass::kFixVar: {  // the frame ends at 16, borders counted back from there
            out.Put(uint32_t(g.borders.back() - kTimeSlots), 2);  // bs_var_bord_1
            out.Put(uint32_t(n - 1), 2);
            // Envelope lengths must be 2, 4, 6 or 8 slots to fit two bits. Borders 0, 8, 12, 18
            // send 2 for the end, then 2 for the length 6 and 1 for the length 4; the first
            // envelope's length is implied.
            for (int i = n - 1; i >= 1; --i)
                out.Put(uint32_t((g.borders[size_t(i + 1)] - g.borders[size_t(i)] - 2) / 2), 2);
            out.Put(uint32_t(g.pointer), int(std::ceil(std::log2(n + 1))));
            // The resolutions go out last envelope first, in the same direction as the borders.
            for (int i = n - 1; i >= 0; --i) out.Put(uint32_t(g.freqRes[size_t(i)]), 1);
            break;
        }
        case FrameClass::kVarFix: {  // the frame starts at 0, borders counted on from there
            out.Put(uint32_t(g.borders.front()), 2);  // bs_var_bord_0
            out.Put(uint32_t(n - 1), 2);
            // The last envelope's length is not sent, as it runs to the frame's end.
            for (int i = 1; i < n; ++i)
                out.Put(uint32_t((g.borders[size_t(i)] - g.borders[size_t(i - 1)] - 2) / 2), 2);
            out.Put(uint32_t(g.pointer), int(std::ceil(std::log2(n + 1))));
            for (int i = 0; i < n; ++i) out.Put(uint32_t(g.freqRes[size_t(i)]), 1);
            break;
        }
        case FrameClass::kVarVar: {  // both ends variable; the inner borders counted from the start
            out.Put(uint32_t(g.borders.front()), 2);              // bs_var_bord_0
            out.Put(uint32_t(g.borders.back() - kTimeSlots), 2);  // bs_var_bord_1
            out.Put(uint32_t(n - 1), 2);                          // bs_num_rel_0
            // With no borders counted back from the end, the last envelope reaches to the trailing
            // border. The two-bit count before this allows at most four envelopes.
            out.Put(0, 2);                                        // bs_num_rel_1
            for (int i = 1; i < n; ++i)
                out.Put(uint32_t((g.borders[size_t(i)] - g.borders[size_t(i - 1)] - 2) / 2), 2);
            out.Put(uint32_t(g.pointer), int(std::ceil(std::log2(n + 1))));
            for (int i = 0; i < n; ++i) out.Put(uint32_t(g.freqRes[size_t(i)]), 1);
            break;
        }
    }
}

void WriteChannelSide(BitWriter& out, const CodedChannel& c) {
    for (int f : c.dfEnv) out.Put(uint32_t(f), 1);
    for (int f : c.dfNoise) out.Put(uint32_t(f), 1);
}

void WriteInvf(BitWriter& out, const std::vector<int>& invf) {
    for (int m : invf) out.Put(uint32_t(m), 2);
}

void WriteHarmonics(BitWriter& out, const std::vector<int>& harmonic) {
    const bool any = std::any_of(harmonic.begin(), harmonic.end(), [](int h) { return h != 0; });
    out.Put(any, 1);
    if (any)
        for (int h : harmonic) out.Put(uint32_t(h), 1);
}

// bs_extended_data: the parametric stereo extension, its size in whole bytes with its id.
void WriteExtension(BitWriter& out, const BitWriter* ps) {
    out.Put(ps != nullptr, 1);
    if (!ps) return;
    constexpr uint32_t kExtensionIdPs = 2;
    // The id's two bits count towards the size. For 20 bits of stereo data this gives (20 + 2 + 7)
    // / 8 = 3 bytes, and the loop at the end adds two zero bits.
    const size_t bytes = (ps->Bits() + 2 + 7) / 8;
    if (bytes < 15) {
        out.Put(uint32_t(bytes), 4);
    } else {
        // 15 in the first field announces a second one with the excess, so a size of exactly 15 is
        // sent as 15 and 0, and the largest that fits is 270 bytes.
        out.Put(15, 4);
        out.Put(uint32_t(bytes - 15), 8);
    }
    out.Put(kExtensionIdPs, 2);
    out.Append(*ps);
    for (size_t i = ps->Bits() + 2; i < bytes * 8; ++i) out.PutBit(0);
}

}  // namespace

void WriteHeader(BitWriter& out, const HeaderParams& p) {
    out.Put(p.ampRes, 1);
    out.Put(p.startFreq, 4);
    out.Put(p.stopFreq, 4);
    out.Put(p.xoverBand, 3);
    out.Put(0, 2);  // reserved
    // These three fields are left out when they hold the defaults a decoder assumes without them:
    // 2, 1 and 2.
    const bool extra1 = p.freqScale != 2 || p.alterScale != 1 || p.noiseBands != 2;
    out.Put(extra1, 1);
    out.Put(0, 1);  // bs_header_extra_2: default limiter, interpolation, smoothing
    if (extra1) {
        out.Put(p.freqScale, 2);
        out.Put(p.alterScale, 1);
        out.Put(p.noiseBands, 2);
    }
}

void WriteElement(BitWriter& out, const std::vector<ChannelAnalysis>& channels, const Grid& grid,
                  const FrequencyTables& t, int headerAmpRes, ElementState& state,
                  const BitWriter* ps) {
    // One FIXFIX envelope is always coded in 1.5 dB steps.
    const int ampRes =
        grid.frameClass == FrameClass::kFixFix && grid.NumEnv() == 1 ? 0 : headerAmpRes;
    const double alpha = ampRes ? 1.0 : 0.5;
    out.Put(0, 1);  // bs_data_extra
    if (channels.size() == 1) {
        const Quantised q = QuantisePlain(channels[0], alpha);
        const CodedChannel c =
            CodeChannel(q.env, q.noise, grid, ampRes, CodingKind::kPlain, t, state.ch[0]);
        WriteGrid(out, grid);
        WriteChannelSide(out, c);
        WriteInvf(out, channels[0].invf);
        out.Append(c.env);
        out.Append(c.noise);
        WriteHarmonics(out, channels[0].harmonic);
        WriteExtension(out, ps);
        return;
    }
    // Both ways; the shorter goes out.
    ElementState split = state, coupled = state;
    const Quantised l = QuantisePlain(channels[0], alpha), r = QuantisePlain(channels[1], alpha);
    // Each attempt advances its own copy of the state from the same starting point, so the losing
    // attempt leaves no trace in what the next frame is coded against.
    const CodedChannel sl =
        CodeChannel(l.env, l.noise, grid, ampRes, CodingKind::kPlain, t, split.ch[0]);
    const CodedChannel sr =
        CodeChannel(r.env, r.noise, grid, ampRes, CodingKind::kPlain, t, split.ch[1]);
    Quantised level, balance;
    QuantiseCoupled(channels[0], channels[1], alpha, &level, &balance);
    const CodedChannel cl =
        CodeChannel(level.env, level.noise, grid, ampRes, CodingKind::kLevel, t, coupled.ch[0]);
    const CodedChannel cb = CodeChannel(balance.env, balance.noise, grid, ampRes,
                                        CodingKind::kBalance, t, coupled.ch[1]);
    // Coupling shares one inverse-filtering choice: the stronger of the two.
    std::vector<int> invf = channels[0].invf;
    for (size_t i = 0; i < invf.size(); ++i) invf[i] = std::max(invf[i], channels[1].invf[i]);
    BitWriter gridBits;
    WriteGrid(gridBits, grid);
    // Only what differs is counted: separate coding repeats the grid and the two-bit filtering
    // levels, while the delta flags and harmonics cost the same either way.
    const size_t splitBits = sl.env.Bits() + sl.noise.Bits() + sr.env.Bits() + sr.noise.Bits() +
                             gridBits.Bits() + 2 * invf.size();
    const size_t coupledBits = cl.env.Bits() + cl.noise.Bits() + cb.env.Bits() + cb.noise.Bits();
    if (coupledBits < splitBits) {
        out.Put(1, 1);  // bs_coupling
        WriteGrid(out, grid);
        WriteChannelSide(out, cl);
        WriteChannelSide(out, cb);
        WriteInvf(out, invf);
        // Coupled data goes channel by channel, envelopes then noise; separate data has both
        // channels' envelopes before either's noise. The decoder expects these orders.
        out.Append(cl.env);
        out.Append(cl.noise);
        out.Append(cb.env);
        out.Append(cb.noise);
        state = coupled;
    } else {
        out.Put(0, 1);
        WriteGrid(out, grid);
        WriteGrid(out, grid);
        WriteChannelSide(out, sl);
        WriteChannelSide(out, sr);
        WriteInvf(out, channels[0].invf);
        WriteInvf(out, channels[1].invf);
        out.Append(sl.env);
        out.Append(sr.env);
        out.Append(sl.noise);
        out.Append(sr.noise);
        state = split;
    }
    // Added tones stay separate for each channel even when the envelopes are coupled.
    WriteHarmonics(out, channels[0].harmonic);
    WriteHarmonics(out, channels[1].harmonic);
    out.Put(0, 1);  // bs_extended_data
}

}  // namespace ddat::sbr

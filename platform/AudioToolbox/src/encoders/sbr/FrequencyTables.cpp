/*
 * Turns an output rate and header parameters into the subband borders the encoder works on, and
 * searches for the header whose borders suit a bitrate. BuildTables finds the start and stop
 * subbands, splits the range into a master table, then derives the high, low and noise borders
 * from it and traces which low subband feeds each high one. A combination that breaks a limit
 * returns false, and ChooseHeader relies on that to filter its search.
 */
#include "encoders/sbr/FrequencyTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "encoders/sbr/Tuning.h"

namespace ddat::sbr {
namespace {

// Table 4.82: k0 offsets of bs_start_freq by output rate.
const int* StartOffsets(int rate) {
    static const int k16[16] = {-8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7};
    static const int k22[16] = {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13};
    static const int k24[16] = {-5, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16};
    static const int k32[16] = {-6, -4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16};
    static const int k44[16] = {-4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};
    static const int k96[16] = {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 24};
    if (rate == 16000) return k16;
    if (rate == 22050) return k22;
    if (rate == 24000) return k24;
    if (rate == 32000) return k32;
    if (rate >= 44100 && rate <= 64000) return k44;
    if (rate > 64000) return k96;
    return nullptr;
}

int MinFreq(int rate) {
    return rate < 32000 ? 3000 : rate < 64000 ? 4000 : 5000;
}

// The minimum frequency is rounded to a subband, then offset: at 48000, (4000 * 128 + 24000) /
// 48000 = 11, so startFreq 2 gives 10. An unlisted rate yields -1, which BuildTables rejects.
int StartK0(int rate, int startFreq) {
    const int* offsets = StartOffsets(rate);
    if (!offsets) return -1;
    const int startMin = (MinFreq(rate) * 128 + rate / 2) / rate;
    return startMin + offsets[startFreq];
}

// Band widths splitting start..stop geometrically into n bands.
std::vector<int> MakeBands(int start, int stop, int n) {
    std::vector<int> d(size_t(std::max(n, 0)));
    if (n <= 0) return d;
    // Borders are rounded, not widths, and the last band takes the remainder, so the widths sum to
    // stop - start: 8 to 16 in 2 bands gives 3 and 5.
    const double base = std::pow(double(stop) / start, 1.0 / n);
    double prod = start;
    int previous = start;
    for (int k = 0; k < n - 1; ++k) {
        prod *= base;
        const int present = int(std::lrint(prod));
        d[size_t(k)] = present - previous;
        previous = present;
    }
    d[size_t(n - 1)] = stop - previous;
    return d;
}

int StopK2(int rate, int k0, int stopFreq) {
    if (stopFreq == 14) return 2 * k0;
    if (stopFreq == 15) return 3 * k0;
    const int stopMin = (MinFreq(rate) * 256 + rate / 2) / rate;
    std::vector<int> d = MakeBands(stopMin, 64, 13);
    // Narrowest first, so successive stopFreq values move k2 by steps that never shrink; 0 stays
    // at stopMin and 13 reaches 64.
    std::sort(d.begin(), d.end());
    int k2 = stopMin;
    for (int k = 0; k < stopFreq; ++k) k2 += d[size_t(k)];
    return k2;
}

int MaxHighBands(int rate) {
    return rate <= 32000 ? 48 : rate == 44100 ? 35 : 32;
}

bool MasterTable(const HeaderParams& p, int k0, int k2, std::vector<int>* master) {
    static const int kBands[3] = {12, 10, 8};
    if (p.freqScale == 0 || p.freqScale > 3) return false;
    const double bands = kBands[p.freqScale - 1];
    const double warp = p.alterScale ? 1.3 : 1.0;
    const bool twoRegions = double(k2) / k0 > 2.2449;
    const int k1 = twoRegions ? 2 * k0 : k2;
    // Half the count is rounded and then doubled, which keeps it even: one octave at freqScale 3
    // gives 4 * 2 = 8 bands.
    const int n0 = int(std::lrint(bands / 2 * std::log2(double(k1) / k0))) * 2;
    if (n0 <= 0) return false;
    std::vector<int> d0 = MakeBands(k0, k1, n0);
    std::sort(d0.begin(), d0.end());
    if (d0.front() <= 0) return false;
    master->assign(1, k0);
    for (int w : d0) master->push_back(master->back() + w);
    if (twoRegions) {
        const int n1 = int(std::lrint(bands / 2 / warp * std::log2(double(k2) / k1))) * 2;
        if (n1 <= 0) return false;
        std::vector<int> d1 = MakeBands(k1, k2, n1);
        std::sort(d1.begin(), d1.end());
        // Bands must not get narrower going up into the second region. Its narrowest takes the
        // missing width from its widest, leaving the sum alone: after a 3, {2, 3, 4} becomes {3,
        // 3, 3}.
        if (d1.front() < d0.back()) {
            const int change = d0.back() - d1.front();
            d1.front() += change;
            d1.back() -= change;
            std::sort(d1.begin(), d1.end());
        }
        if (d1.front() <= 0) return false;
        for (int w : d1) master->push_back(master->back() + w);
    }
    return true;
}

// The decoder's patch construction (4.6.18.6.3); false where it would give up.
bool BuildPatches(double rate, int k0, const std::vector<int>& master, FrequencyTables* t) {
    const int nMaster = int(master.size()) - 1;
    const int goalSb = int(std::lrint(2.048e6 / rate));
    int k = nMaster;
    if (goalSb < t->kx + t->m) {
        k = 0;
        for (int i = 0; master[size_t(i)] < goalSb; ++i) k = i + 1;
    }
    int msb = k0, usb = t->kx, sb = 0, patches = 0;
    std::vector<int> counts, starts;
    int guard = 0;
    // Each pass takes the highest master border the source range can reach. With k0 = kx = 10,
    // borders 10 to 16, 18, 20, 22, 24, 27, 30 and k at the top, subbands 10-17 copy 2-9, 18-23
    // copy 4-9 and 24-29 copy 4-9. `odd` keeps the shift between source and target even.
    do {
        int j = k + 1, odd = 0;
        do {
            --j;
            if (j < 0) return false;
            sb = master[size_t(j)];
            odd = (sb - 2 + k0) % 2;
        } while (sb > k0 - 1 + msb - odd);
        const int count = std::max(sb - usb, 0);
        counts.push_back(count);
        starts.push_back(k0 - odd - count);
        if (count > 0) {
            usb = sb;
            msb = sb;
            ++patches;
        } else {
            counts.pop_back();
            starts.pop_back();
            // An empty patch still raises msb to kx, so the next pass can reach higher when kx
            // lies above k0.
            msb = t->kx;
        }
        if (master[size_t(k)] - sb < 3) k = nMaster;
        // Passes that add no patch could repeat forever; the guard ends them.
        if (++guard > 64) return false;
    } while (sb != t->kx + t->m);
    if (patches > 1 && counts.back() < 3) {
        counts.pop_back();
        starts.pop_back();
        --patches;
    }
    if (patches == 0 || patches > 5) return false;
    // Subbands left without a patch, such as those of a dropped narrow last one, keep source 1.
    t->source.assign(size_t(t->m), 1);
    int band = t->kx;
    for (size_t i = 0; i < counts.size(); ++i)
        for (int n = 0; n < counts[i] && band < t->kx + t->m; ++n, ++band)
            t->source[size_t(band - t->kx)] = starts[i] + n;
    return true;
}

}  // namespace

// On false, `t` may be partly overwritten, so use it only after true.
bool BuildTables(double rate, const HeaderParams& p, FrequencyTables* t) {
    const int fs = int(std::lround(rate));
    if (p.startFreq > 15 || p.stopFreq > 15 || p.xoverBand > 7 || p.noiseBands > 3) return false;
    const int k0 = StartK0(fs, p.startFreq);
    if (k0 <= 0) return false;
    const int k2 = std::min(StopK2(fs, k0, p.stopFreq), 64);
    if (k2 <= k0 || k2 - k0 > MaxHighBands(fs)) return false;
    std::vector<int> master;
    if (!MasterTable(p, k0, k2, &master)) return false;
    const int nMaster = int(master.size()) - 1;
    if (p.xoverBand >= nMaster) return false;
    t->k0 = k0;
    t->k2 = k2;
    t->kx = master[p.xoverBand];
    t->m = master.back() - t->kx;
    if (t->kx > 32 || t->kx + t->m > 64) return false;
    t->high.assign(master.begin() + p.xoverBand, master.end());
    const int nHigh = t->NHigh();
    // Low bands pair up high ones; with an odd count the first stays single: 5 high bands give
    // borders 0, 1, 3, 5.
    const int nLow = nHigh / 2 + (nHigh & 1);
    t->low.clear();
    for (int k = 0; k <= nLow; ++k)
        t->low.push_back(t->high[size_t(k == 0 ? 0 : 2 * k - (nHigh & 1))]);
    const int nQ = std::max(1, int(std::lrint(p.noiseBands * std::log2(double(k2) / t->kx))));
    if (nQ > 5) return false;
    t->noise.assign(1, t->low[0]);
    int i = 0;
    for (int k = 1; k <= nQ; ++k) {
        // Spreads the low bands evenly, ending on the last border: 7 over 3 noise bands gives 0,
        // 2, 4, 7.
        i += (nLow - i) / (nQ + 1 - k);
        t->noise.push_back(t->low[size_t(i)]);
    }
    return BuildPatches(rate, k0, master, t);
}

HeaderParams ChooseHeader(double rate, uint32_t bitsPerChannel) {
    // The last row whose minimum is met wins, so rows must ascend by bitrate; below all minimums
    // the first applies.
    const BandChoice* row = &kBandChoices[0];
    for (const BandChoice& t : kBandChoices)
        if (bitsPerChannel >= t.minBitsPerChannel) row = &t;
    HeaderParams best;
    double bestCost = 1e9;
    const double bandHz = rate / 128;
    for (int start = 0; start < 16; ++start)
        for (int stop = 0; stop < 14; ++stop) {
            HeaderParams p;
            p.freqScale = uint8_t(row->freqScale);
            p.startFreq = uint8_t(start);
            p.stopFreq = uint8_t(stop);
            FrequencyTables t;
            if (!BuildTables(rate, p, &t)) continue;
            // A crossover error costs twice as much as an equal stop error; on a tie the earlier
            // pair stays.
            const double cost = std::abs(t.kx * bandHz - row->crossoverHz) +
                                0.5 * std::abs(t.k2 * bandHz - row->stopHz);
            if (cost < bestCost) {
                bestCost = cost;
                best = p;
            }
        }
    // Still the default parameters if no pair could be built at this rate.
    return best;
}

}  // namespace ddat::sbr

// The SBR header's frequency parameters and the band tables a decoder derives from them
// (ISO/IEC 14496-3 4.6.18.3.2), which the encoder must derive the same way; and the choice of
// crossover and stop frequency for a bit rate.
#pragma once

#include <cstdint>
#include <vector>

namespace ddat::sbr {

struct HeaderParams {
    uint8_t ampRes = 1;     // 0: 1.5 dB steps, 1: 3.0 dB (frames of one FIXFIX envelope use 1.5)
    uint8_t startFreq = 5;  // bs_start_freq
    uint8_t stopFreq = 9;   // bs_stop_freq
    uint8_t xoverBand = 0;
    // The header's optional frequency part (sent when it differs from these defaults).
    uint8_t freqScale = 2;
    uint8_t alterScale = 1;
    uint8_t noiseBands = 2;

    bool operator==(const HeaderParams&) const = default;
};

struct FrequencyTables {
    int k0 = 0, k2 = 0;                 // first and last QMF band of the master table
    int kx = 0;                         // the crossover: first band of the high band
    int m = 0;                          // bands of the high band
    std::vector<int> high, low, noise;  // borders: N + 1 values each
    int NHigh() const { return int(high.size()) - 1; }
    int NQ() const { return int(noise.size()) - 1; }
    // For each QMF band from kx to kx + m - 1: the low band it is patched from.
    std::vector<int> source;
};

// The tables for `params` at output rate `rate`; false where a decoder would reject them.
bool BuildTables(double rate, const HeaderParams& params, FrequencyTables* out);

// The header for a bit rate per channel at an output rate: crossover and stop frequency from
// the tuning table, as close as the rate's grid of start and stop values allows.
HeaderParams ChooseHeader(double rate, uint32_t bitsPerChannel);

}  // namespace ddat::sbr

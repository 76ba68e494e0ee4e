// Band-energy analysis for codec tests: the level of each 1/3-octave band of a signal, from
// an averaged power spectrum, to compare a decode with its input band by band.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace ddtest {

struct BandLevel {
    double centreHz;
    double db;  // mean power in the band, dB relative to full scale
};

// The 1/3-octave bands (centres 1 kHz x 2^(n/3)) whose centres lie in [loHz, hiHz], for one
// channel of interleaved audio over frames [from, to).
std::vector<BandLevel> ThirdOctaveLevels(const std::vector<float>& interleaved, int channels,
                                         int channel, double rate, double loHz, double hiHz,
                                         std::size_t from = 0,
                                         std::size_t to = std::numeric_limits<std::size_t>::max());

// The frequency of the strongest spectral line in [loHz, hiHz] of one channel.
double PeakHz(const std::vector<float>& interleaved, int channels, int channel, double rate,
              double loHz, double hiHz);

// Mean of |a - b| in dB over bands of the same centres.
double MeanLevelError(const std::vector<BandLevel>& a, const std::vector<BandLevel>& b);

// The highest band centre of `decoded` within `withinDb` of `reference` at the same band; 0
// when none is.
double BandwidthHz(const std::vector<BandLevel>& reference, const std::vector<BandLevel>& decoded,
                   double withinDb);

}  // namespace ddtest

/*
 * Measures decoded audio by its spectrum, so that codec tests can compare levels instead of
 * samples. PowerSpectrum averages one channel into a list of bin powers; PeakHz searches that
 * list, and ThirdOctaveLevels sums it into bands. MeanLevelError and BandwidthHz then compare two
 * such band lists, pairing bands by centre frequency.
 */
#include "BandLevels.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ddtest {
namespace {

// Sets the bin spacing, rate / 4096, about 10.8 Hz at 44100, and the shortest range that can be
// analysed.
constexpr int kFft = 4096;

// Welch: Hann-windowed blocks overlapping by half, power averaged, scaled so that a full-scale
// sine sums to 1 over its bins.
std::vector<double> PowerSpectrum(const std::vector<float>& interleaved, int channels, int channel,
                                  std::size_t from, std::size_t to) {
    const size_t frames = interleaved.size() / size_t(channels);
    to = std::min(to, frames);
    std::vector<double> power(kFft / 2 + 1, 0.0);
    std::vector<double> window(kFft);
    double windowPower = 0;
    for (int i = 0; i < kFft; ++i) {
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / kFft);
        windowPower += window[size_t(i)] * window[size_t(i)];
    }
    int blocks = 0;
    std::vector<std::complex<double>> buf(kFft);
    // Only full blocks count: 8192 frames give starts 0, 2048 and 4096. A range shorter than one
    // block gives none, and the spectrum stays all zero.
    for (size_t start = from; start + kFft <= to; start += kFft / 2, ++blocks) {
        for (int i = 0; i < kFft; ++i)
            buf[size_t(i)] = window[size_t(i)] *
                             interleaved[(start + size_t(i)) * size_t(channels) + size_t(channel)];
        Fft(buf);
        for (int k = 0; k <= kFft / 2; ++k) power[size_t(k)] += std::norm(buf[size_t(k)]);
    }
    // A full-scale sine has mean square 1/2, and half its energy falls in the bins kept here, so
    // their sum is kFft * windowPower / 4 per block; the factor 4 brings it to 1.
    const double norm = blocks > 0 ? 4.0 / (double(blocks) * windowPower * kFft) : 0;
    for (double& p : power) p *= norm;
    return power;
}

}  // namespace

double PeakHz(const std::vector<float>& interleaved, int channels, int channel, double rate,
              double loHz, double hiHz) {
    const std::vector<double> power =
        PowerSpectrum(interleaved, channels, channel, 0, std::numeric_limits<size_t>::max());
    size_t best = 0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double f = double(k) * rate / kFft;
        // best == 0 also means nothing chosen yet, so bin 0 never wins over a later bin in range.
        // The answer is a bin's frequency: 440 Hz at 44100 comes out as bin 41, about 441.4 Hz.
        if (f >= loHz && f <= hiHz && (best == 0 || power[k] > power[best])) best = k;
    }
    return double(best) * rate / kFft;
}

std::vector<BandLevel> ThirdOctaveLevels(const std::vector<float>& interleaved, int channels,
                                         int channel, double rate, double loHz, double hiHz,
                                         std::size_t from, std::size_t to) {
    const std::vector<double> power = PowerSpectrum(interleaved, channels, channel, from, to);
    std::vector<BandLevel> out;
    for (int n = -20; n <= 14; ++n) {
        const double centre = 1000.0 * std::pow(2.0, n / 3.0);
        if (centre < loHz || centre > hiHz) continue;
        // Edges lie a sixth of an octave either side, about 891 to 1122 Hz around 1000. The upper
        // edge is excluded so that neighbouring bands do not share a bin.
        const double lo = centre / std::pow(2.0, 1 / 6.0), hi = centre * std::pow(2.0, 1 / 6.0);
        double sum = 0;
        for (int k = 0; k <= kFft / 2; ++k) {
            const double f = k * rate / kFft;
            if (f >= lo && f < hi) sum += power[size_t(k)];
        }
        // The tiny addend turns an empty band into -200 dB instead of minus infinity.
        out.push_back({centre, 10 * std::log10(sum + 1e-20)});
    }
    return out;
}

double MeanLevelError(const std::vector<BandLevel>& a, const std::vector<BandLevel>& b) {
    double sum = 0;
    int n = 0;
    for (const BandLevel& x : a)
        for (const BandLevel& y : b)
            if (std::abs(x.centreHz - y.centreHz) < 1e-6) {
                sum += std::abs(x.db - y.db);
                ++n;
            }
    // With no band in common the result is huge, so a test for a small error fails rather than
    // passing on nothing.
    return n ? sum / n : 1e9;
}

// Takes the highest matching band, even if lower ones fall short. With withinDb 6, a reference of
// -30 dB needs a decoded level above -36.
double BandwidthHz(const std::vector<BandLevel>& reference, const std::vector<BandLevel>& decoded,
                   double withinDb) {
    double best = 0;
    for (const BandLevel& x : reference)
        for (const BandLevel& y : decoded)
            if (std::abs(x.centreHz - y.centreHz) < 1e-6 && y.db > x.db - withinDb)
                best = std::max(best, x.centreHz);
    return best;
}

}  // namespace ddtest

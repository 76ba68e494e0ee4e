// aac_nmr: the noise-to-mask ratio of a decoded signal against its original, a simple model
// after PEAQ's: 2048-sample Hann frames (hop 1024), quarter-Bark bands from 50 Hz, the
// original's band energies spread over the Bark scale (27 dB/Bark downwards, 24 + 230/f -
// 0.2 L upwards) less the masking offset (3 dB to 12 Bark, 0.25 dB a Bark above), floored by
// the threshold in quiet (a full-scale sine at 92 dB SPL). The noise is the waveform's error
// below --split Hz and, above it, phase-blind: the difference of the band's amplitudes, since
// a replicated band (SBR) or a folded one does not keep the waveform. Both files are raw
// 32-bit float, interleaved; the decode is aligned to the original by cross-correlation.
// Frames of the original below -70 dBFS are not counted.
//
//   aac_nmr --rate HZ --channels N [--split HZ] [--frames] ORIGINAL.f32 DECODED.f32
//
// Prints one line: the overall NMR (10 log10 of the mean over frames and channels of each
// frame's mean band NMR), the median frame's NMR, the share of frames with a band over
// 1.5 dB, and the lag found; --frames first prints each frame's NMR and its worst band.
#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kN = 2048;
constexpr int kHop = 1024;
constexpr double kFullScaleSpl = 92;

std::vector<float> ReadF32(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

double Bark(double f) {
    return 26.81 * f / (1960 + f) - 0.53;
}
double FromBark(double z) {
    return 1960 * (z + 0.53) / (26.28 - z);
}

// Threshold in quiet, dB SPL.
double Quiet(double f) {
    const double k = std::max(f, 20.0) / 1000;
    return 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) +
           1e-3 * std::pow(k, 4);
}

// The lag (0 .. maxLag samples) at which the decode best matches the original, by the
// correlation of the channels' sum over a stretch of the middle.
long FindLag(const std::vector<float>& x, const std::vector<float>& y, int ch, double rate) {
    const size_t frames = x.size() / size_t(ch);
    const size_t from = frames / 3, len = std::min<size_t>(size_t(rate * 2), frames / 3);
    const long maxLag = 8192;
    auto sum = [&](const std::vector<float>& s, size_t i) {
        double v = 0;
        for (int c = 0; c < ch; ++c) v += i * ch + c < s.size() ? s[i * ch + size_t(c)] : 0;
        return v;
    };
    std::vector<double> a(len), b(len + size_t(maxLag));
    for (size_t i = 0; i < len; ++i) a[i] = sum(x, from + i);
    for (size_t i = 0; i < b.size(); ++i) b[i] = sum(y, from + i);
    long best = 0;
    double bestValue = -1e300;
    for (long lag = 0; lag < maxLag; ++lag) {
        double c = 0;
        for (size_t i = 0; i < len; i += 2) c += a[i] * b[i + size_t(lag)];
        if (c > bestValue) {
            bestValue = c;
            best = lag;
        }
    }
    return best;
}

struct Band {
    int k0, k1;
    double hz, z, quiet;  // centre, its Bark, threshold in quiet (linear, full scale 1)
};

}  // namespace

int main(int argc, char** argv) {
    double rate = 0, split = 5000;
    int ch = 0;
    bool perFrame = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rate" && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (a == "--channels" && i + 1 < argc)
            ch = std::atoi(argv[++i]);
        else if (a == "--split" && i + 1 < argc)
            split = std::atof(argv[++i]);
        else if (a == "--frames")
            perFrame = true;
        else
            files.push_back(argv[i]);
    }
    if (rate <= 0 || ch <= 0 || files.size() != 2) {
        std::fprintf(
            stderr, "usage: aac_nmr --rate HZ --channels N [--split HZ] [--frames] ORIG DECODED\n");
        return 2;
    }
    const std::vector<float> x = ReadF32(files[0]), yRaw = ReadF32(files[1]);
    if (x.size() < size_t(ch) * kN * 4 || yRaw.size() < x.size() / 2) {
        std::fprintf(stderr, "aac_nmr: the files are too short\n");
        return 1;
    }
    const long lag = FindLag(x, yRaw, ch, rate);
    std::vector<float> y(x.size(), 0.0f);
    for (size_t i = 0; i < y.size() && i + size_t(lag) * ch < yRaw.size(); ++i)
        y[i] = yRaw[i + size_t(lag) * size_t(ch)];

    std::vector<double> window(kN);
    double wsum = 0;
    for (int n = 0; n < kN; ++n) {
        window[size_t(n)] = 0.5 - 0.5 * std::cos(2 * M_PI * (n + 0.5) / kN);
        wsum += window[size_t(n)] * window[size_t(n)];
    }
    // A bin's power as a share of a full-scale sine's.
    const double scale = 4.0 / (kN * wsum);
    std::vector<Band> bands;
    const double top = std::min(18000.0, 0.95 * rate / 2);
    for (double z = Bark(50); FromBark(z + 0.25) <= top; z += 0.25) {
        Band b;
        b.k0 = int(std::ceil(FromBark(z) * kN / rate));
        b.k1 = std::max(b.k0 + 1, int(std::ceil(FromBark(z + 0.25) * kN / rate)));
        b.hz = FromBark(z + 0.125);
        b.z = z + 0.125;
        b.quiet = std::pow(10, (Quiet(b.hz) - kFullScaleSpl) / 10);
        if (b.k1 <= kN / 2) bands.push_back(b);
    }
    const size_t nb = bands.size();
    std::vector<double> frameNmr;
    size_t disturbed = 0;
    const size_t frames = x.size() / size_t(ch);
    std::vector<std::complex<double>> fx(kN), fy(kN);
    std::vector<double> ex(nb), ey(nb), en(nb), exc(nb);
    for (size_t start = 0; start + kN <= frames; start += kHop) {
        for (int c = 0; c < ch; ++c) {
            double total = 0;
            for (int n = 0; n < kN; ++n) {
                const size_t i = (start + size_t(n)) * size_t(ch) + size_t(c);
                fx[size_t(n)] = window[size_t(n)] * x[i];
                fy[size_t(n)] = window[size_t(n)] * y[i];
                total += double(x[i]) * x[i];
            }
            // Frames below -70 dBFS are left out, as PEAQ leaves out what is near silence:
            // there any codec's noise floor would stand over the threshold in quiet.
            if (total / kN < 1e-7) continue;
            ddtest::Fft(fx);
            ddtest::Fft(fy);
            for (size_t b = 0; b < nb; ++b) {
                ex[b] = ey[b] = en[b] = 0;
                for (int k = bands[b].k0; k < bands[b].k1; ++k) {
                    ex[b] += scale * std::norm(fx[size_t(k)]);
                    ey[b] += scale * std::norm(fy[size_t(k)]);
                    en[b] += scale * std::norm(fy[size_t(k)] - fx[size_t(k)]);
                }
                if (bands[b].hz >= split) {
                    const double d = std::sqrt(ey[b]) - std::sqrt(ex[b]);
                    en[b] = d * d;
                }
            }
            // Spreading over the Bark scale, from each band's level.
            for (size_t j = 0; j < nb; ++j) exc[j] = 0;
            for (size_t i = 0; i < nb; ++i) {
                if (ex[i] <= 0) continue;
                const double level = kFullScaleSpl + 10 * std::log10(ex[i]);
                const double up = std::max(0.0, 24 + 230 / bands[i].hz - 0.2 * level);
                for (size_t j = 0; j < nb; ++j) {
                    const double dz = bands[j].z - bands[i].z;
                    const double db = dz >= 0 ? -up * dz : 27 * dz;
                    exc[j] += ex[i] * std::pow(10, db / 10);
                }
            }
            double sum = 0, worst = 0;
            size_t worstBand = 0;
            for (size_t j = 0; j < nb; ++j) {
                const double offset = bands[j].z <= 12 ? 3 : 0.25 * bands[j].z;
                const double mask = std::max(exc[j] * std::pow(10, -offset / 10), bands[j].quiet);
                const double r = en[j] / mask;
                sum += r;
                if (r > worst) {
                    worst = r;
                    worstBand = j;
                }
            }
            frameNmr.push_back(sum / double(nb));
            if (perFrame)
                std::printf("frame %zu ch %d: %.1f dB, worst %.1f dB at %.0f Hz\n", start / kHop, c,
                            10 * std::log10(frameNmr.back()), 10 * std::log10(worst),
                            bands[worstBand].hz);
            if (10 * std::log10(worst) > 1.5) ++disturbed;
        }
    }
    if (frameNmr.empty()) {
        std::fprintf(stderr, "aac_nmr: no frame above silence\n");
        return 1;
    }
    double mean = 0;
    for (double v : frameNmr) mean += v;
    mean /= double(frameNmr.size());
    std::vector<double> sorted = frameNmr;
    std::sort(sorted.begin(), sorted.end());
    std::printf("nmr %.2f median %.2f disturbed %.1f lag %ld\n", 10 * std::log10(mean),
                10 * std::log10(sorted[sorted.size() / 2]),
                100.0 * double(disturbed) / double(frameNmr.size()), lag);
    return 0;
}

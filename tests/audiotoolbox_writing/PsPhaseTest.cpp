// HE-AAC v2's phase parameters: a right channel that is the left a little later (a spaced
// pair of microphones) comes back, through ffmpeg's float and fixed-point decoders and faad,
// with the delay between its channels, and (through ffmpeg's float decoder) closer to the
// input's waveform below 1.5 kHz than any in-phase copy of one channel could be: all that
// parametric stereo without phases can give back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "HeAacSupport.h"
#include "encoders/ps/PsTables.h"

namespace {

using namespace heaacfiles;
using writefiles::Fcc;

// One channel of interleaved stereo through a windowed-sinc band-pass from `lo` to `hi` Hz.
std::vector<double> BandPass(const std::vector<float>& stereo, int channel, double rate, double lo,
                             double hi) {
    constexpr int kHalf = 255;
    std::vector<double> taps(2 * kHalf + 1);
    for (int n = -kHalf; n <= kHalf; ++n) {
        auto sinc = [&](double hz) {
            const double w = 2 * hz / rate;
            return n == 0 ? w : std::sin(M_PI * w * n) / (M_PI * n);
        };
        const double window = 0.5 + 0.5 * std::cos(M_PI * n / (kHalf + 1));
        taps[size_t(n + kHalf)] = (sinc(hi) - sinc(lo)) * window;
    }
    const size_t frames = stereo.size() / 2;
    std::vector<double> out(frames, 0.0);
    for (size_t i = 0; i < frames; ++i) {
        double acc = 0;
        for (int n = -kHalf; n <= kHalf; ++n) {
            const long j = long(i) - n;
            if (j >= 0 && size_t(j) < frames)
                acc += taps[size_t(n + kHalf)] * stereo[2 * size_t(j) + size_t(channel)];
        }
        out[i] = acc;
    }
    return out;
}

double Dot(const std::vector<double>& a, const std::vector<double>& b, long lag, size_t from,
           size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) {
        const long j = long(i) - lag;
        if (j >= 0 && size_t(j) < b.size() && i < a.size()) s += a[i] * b[size_t(j)];
    }
    return s;
}

// The lag of b behind a (samples, within +-maxLag) where they correlate most.
long PeakLag(const std::vector<double>& a, const std::vector<double>& b, long maxLag, size_t from,
             size_t to) {
    long best = 0;
    double top = -1e300;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        const double x = Dot(b, a, lag, from, to);
        if (x > top) top = x, best = lag;
    }
    return best;
}

// Error energy of `got` against `want` over [from, to), relative to want's, in dB.
double ErrorDb(const std::vector<double>& want, const std::vector<double>& got, size_t from,
               size_t to) {
    double e = 0, w = 0;
    for (size_t i = from; i < to && i < got.size() && i < want.size(); ++i) {
        e += (got[i] - want[i]) * (got[i] - want[i]);
        w += want[i] * want[i];
    }
    return 10 * std::log10(e / w + 1e-30);
}

// The best an in-phase copy of `from` does for `want`: the error of g * from at lag 0.
double InPhaseErrorDb(const std::vector<double>& want, const std::vector<double>& copy, size_t from,
                      size_t to) {
    const double x = Dot(want, copy, 0, from, to), c = Dot(copy, copy, 0, from, to),
                 w = Dot(want, want, 0, from, to);
    return 10 * std::log10(1 - x * x / (c * w) + 1e-30);
}

struct Decode {
    const char* name;
    std::vector<float> (*run)(const std::string& path);
    // ffmpeg 5.1's fixed-point decoder puts out the right channel of every parametric-stereo
    // stream 42 dB low (2^-7), with phases or without, a panned mono as well; its left and the
    // delay are right, and faad and the float decoder give the right channel at its level.
    bool right;
};

std::vector<float> FfmpegFloat(const std::string& path) {
    return Ffmpeg(path, 2);
}

std::vector<float> FfmpegFixed(const std::string& path) {
    const std::string raw = path + ".fixed.f32";
    int status = 0;
    EXPECT_EQ(
        writefiles::RunErrors("ffmpeg -nostdin -v error -c:a aac_fixed -i " + ddtest::Quote(path) +
                                  " -ac 2 -f f32le -y " + ddtest::Quote(raw),
                              &status),
        "");
    EXPECT_EQ(status, 0);
    const std::vector<uint8_t> bytes = ddtest::ReadFile(raw);
    std::vector<float> out(bytes.size() / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// Pink noise with the right channel the left `ms` later and 2 dB softer, at 32 and 24 kbit/s.
TEST(PsPhase, DelayedChannelKeepsItsDelay) {
    const std::string dir = ddtest::TempDir("ps-phase");
    const double rate = 48000;
    const uint32_t frames = uint32_t(rate * 2);
    const std::vector<float> mono = Pink(rate, 1, frames, 0.12f, 2024);
    const size_t from = size_t(rate / 4), to = frames - 4096;
    const Decode decodes[] = {{"ffmpeg", FfmpegFloat, true}, {"ffmpeg fixed", FfmpegFixed, false}};
    for (double ms : {0.3, 0.7, 1.0}) {
        const long delay = std::lround(ms * rate / 1000);
        std::vector<float> input(size_t(frames) * 2);
        for (uint32_t i = 0; i < frames; ++i) {
            input[2 * i] = mono[i];
            input[2 * i + 1] = i >= uint32_t(delay) ? 0.8f * mono[i - uint32_t(delay)] : 0.0f;
        }
        const std::vector<double> inL = BandPass(input, 0, rate, 100, 1500);
        const std::vector<double> inR = BandPass(input, 1, rate, 100, 1500);
        for (UInt32 kbps : {24u, 32u}) {
            SCOPED_TRACE(testing::Message() << ms << " ms, " << kbps << " kbit/s");
            const std::string path =
                dir + "/delay" + std::to_string(delay) + "_" + std::to_string(kbps) + ".aac";
            Encode(path, Fcc("aacp"), rate, 2, input, writefiles::Settings{0, kbps * 1000, 64});
            for (const Decode& d : decodes) {
                SCOPED_TRACE(d.name);
                const std::vector<float> out = Aligned(d.run(path), 2, kPriming);
                ASSERT_GE(out.size(), input.size());
                const std::vector<double> l = BandPass(out, 0, rate, 100, 1500);
                const std::vector<double> r = BandPass(out, 1, rate, 100, 1500);
                const long lag = PeakLag(l, r, 96, from, to);
                const double errL = ErrorDb(inL, l, from, to), errR = ErrorDb(inR, r, from, to);
                const double copy = InPhaseErrorDb(inR, inL, from, to);
                std::printf(
                    "[ measured ] %s %.1f ms %u kbit/s: lag %ld (input %ld), error below 1.5 "
                    "kHz L %.1f dB, R %.1f dB (an in-phase copy: %.1f dB)\n",
                    d.name, ms, kbps, lag, delay, errL, errR, copy);
                EXPECT_NEAR(double(lag), double(delay), 3.0);
                if (d.right) {
                    EXPECT_LT(errR, copy - 3);
                }
                EXPECT_LT(errL, -3.0);
            }
            // faad: the same lag between its channels (its own alignment aside).
            const std::vector<float> f = Faad(path);
            ASSERT_GE(f.size(), input.size());
            const long lag = PeakLag(BandPass(f, 0, rate, 100, 1500),
                                     BandPass(f, 1, rate, 100, 1500), 96, from, to);
            std::printf("[ measured ] faad %.1f ms %u kbit/s: lag %ld\n", ms, kbps, lag);
            EXPECT_NEAR(double(lag), double(delay), 3.0);
        }
    }
}

// The phase codebooks: complete prefix codes of the eight deltas, 0 the shortest.
TEST(PsPhase, CodebooksAreCompletePrefixCodes) {
    using ddat::ps::HuffTable;
    const std::pair<const char*, const HuffTable*> books[] = {{"ipd df", &ddat::ps::kIpdDf},
                                                              {"ipd dt", &ddat::ps::kIpdDt},
                                                              {"opd df", &ddat::ps::kOpdDf},
                                                              {"opd dt", &ddat::ps::kOpdDt}};
    for (const auto& [name, t] : books) {
        SCOPED_TRACE(name);
        double kraft = 0;
        std::vector<std::string> words;
        for (int i = 0; i < ddat::ps::kPhaseSteps; ++i) {
            ASSERT_LT(t->codes[i], 1u << t->bits[i]);
            kraft += std::ldexp(1.0, -t->bits[i]);
            std::string w;
            for (int k = t->bits[i] - 1; k >= 0; --k) w += char('0' + ((t->codes[i] >> k) & 1));
            words.push_back(w);
            EXPECT_LE(t->bits[0], t->bits[i]);
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0);
        std::sort(words.begin(), words.end());
        for (size_t i = 1; i < words.size(); ++i)
            EXPECT_NE(words[i].rfind(words[i - 1], 0), 0u) << words[i - 1] << " " << words[i];
    }
}

}  // namespace

// The parts of the SBR encoder against their definitions: the codebooks are complete prefix
// codes, the QMF bank is the standard's modulation, the frequency tables are what a decoder
// accepts, the decimator keeps the core's band and rejects what would alias into it.
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encoders/HeAacEncoder.h"
#include "encoders/sbr/Downsampler.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"
#include "encoders/sbr/FrequencyTables.h"
#include "encoders/sbr/SbrEncoder.h"
#include "encoders/sbr/Qmf.h"
#include "encoders/sbr/SbrTables.h"

namespace {

using namespace ddat::sbr;

TEST(SbrCodebooks, AreCompletePrefixCodes) {
    for (int b = 0; b <= int(Book::kNoiseBalTime); ++b) {
        SCOPED_TRACE(b);
        const Codebook& book = GetBook(Book(b));
        const int n = 2 * book.lav + 1;
        double kraft = 0;
        std::vector<std::string> words;
        for (int i = 0; i < n; ++i) {
            ASSERT_LT(book.codes[i], 1u << book.bits[i]);
            kraft += std::ldexp(1.0, -book.bits[i]);
            std::string w;
            for (int k = book.bits[i] - 1; k >= 0; --k) w += char('0' + ((book.codes[i] >> k) & 1));
            words.push_back(w);
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0);
        std::sort(words.begin(), words.end());
        for (size_t i = 1; i < words.size(); ++i)
            EXPECT_NE(words[i].rfind(words[i - 1], 0), 0u) << words[i - 1] << " " << words[i];
        // Zero, the commonest delta, has the shortest code.
        for (int i = 0; i < n; ++i) EXPECT_LE(book.bits[book.lav], book.bits[i]);
    }
}

TEST(SbrQmf, IsTheModulatedPrototypeAndPutsATonesEnergyInItsBand) {
    const float* c = QmfWindow();
    // The prototype's symmetry about tap 320, with its sign changes every 128 taps.
    EXPECT_FLOAT_EQ(c[1], c[639]);
    EXPECT_FLOAT_EQ(c[128], -c[512]);
    EXPECT_FLOAT_EQ(c[256], -c[384]);
    EXPECT_FLOAT_EQ(c[320], 0.8537385600f);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> x(640 + 64 * 20);
    for (float& v : x) v = d(rng);
    QmfAnalysis qmf;
    QmfSlot slot;
    for (size_t at = 0; at + 64 <= x.size(); at += 64) qmf.Process(x.data() + at, slot);
    // The last slot from the definition: newest sample first, window, fold, modulate.
    std::vector<float> hist(640);
    for (int i = 0; i < 640; ++i) hist[size_t(i)] = x[x.size() - 1 - size_t(i)];
    double worst = 0, scale = 0;
    for (int k = 0; k < 64; ++k) {
        std::complex<double> want = 0;
        for (int n = 0; n < 128; ++n) {
            double u = 0;
            for (int j = 0; j < 5; ++j) u += hist[size_t(n + 128 * j)] * c[n + 128 * j];
            want += u * std::polar(1.0, M_PI / 128 * (k + 0.5) * (2 * n - 1));
        }
        worst = std::max(worst, std::abs(want - std::complex<double>(slot[size_t(k)])));
        scale = std::max(scale, std::abs(want));
    }
    EXPECT_LT(worst, 1e-4 * scale);

    for (double hz : {1000.0, 7000.0, 12000.0, 19000.0}) {
        QmfAnalysis q;
        std::vector<double> energy(64, 0.0);
        for (int s = 0; s < 64; ++s) {
            float in[64];
            for (int i = 0; i < 64; ++i)
                in[i] = float(std::sin(2 * M_PI * hz * (s * 64 + i) / 44100));
            q.Process(in, slot);
            if (s >= 16)
                for (int k = 0; k < 64; ++k) energy[size_t(k)] += std::norm(slot[size_t(k)]);
        }
        const int band = int(hz / (44100.0 / 128));
        double total = 0;
        for (double e : energy) total += e;
        EXPECT_GT(energy[size_t(band)] / total, 0.5) << hz;
    }
}

TEST(SbrFrequencyTables, WhatTheyAcceptIsConsistentAndTheChoiceFollowsTheBitRate) {
    for (double rate : {32000.0, 44100.0, 48000.0}) {
        int accepted = 0;
        for (int start = 0; start < 16; ++start)
            for (int stop = 0; stop < 16; ++stop) {
                HeaderParams p;
                p.startFreq = uint8_t(start);
                p.stopFreq = uint8_t(stop);
                FrequencyTables t;
                if (!BuildTables(rate, p, &t)) continue;
                ++accepted;
                SCOPED_TRACE(testing::Message() << rate << " " << start << " " << stop);
                EXPECT_LE(t.kx + t.m, 64);
                EXPECT_LE(t.NQ(), 5);
                for (const std::vector<int>* table : {&t.high, &t.low, &t.noise})
                    for (size_t i = 1; i < table->size(); ++i)
                        EXPECT_LT((*table)[i - 1], (*table)[i]);
                EXPECT_EQ(t.high.front(), t.kx);
                EXPECT_EQ(t.low.back(), t.high.back());
                EXPECT_EQ(t.noise.back(), t.high.back());
                for (int s : t.source) EXPECT_TRUE(s >= 1 && s < t.kx) << s;
            }
        EXPECT_GT(accepted, 20) << rate;
        int lastKx = 0;
        for (uint32_t bits : {8000u, 16000u, 24000u, 32000u}) {
            FrequencyTables t;
            ASSERT_TRUE(BuildTables(rate, ChooseHeader(rate, bits), &t)) << rate << " " << bits;
            EXPECT_GE(t.kx, lastKx);
            lastKx = t.kx;
            // The high band reaches past 14.5 kHz (or the top, at 32 kHz).
            EXPECT_GE(t.k2 * rate / 128, std::min(14500.0, rate / 2 - 1000)) << rate << " " << bits;
        }
    }
}

// Amplitude of a tone of `hz` (at the input rate 44.1 kHz) in the decimator's output, at `at`
// Hz of the core's band.
double Through(double hz, double at) {
    Downsampler d;
    std::vector<float> in(8192), out(4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(std::sin(2 * M_PI * hz * double(i) / 44100));
    d.Process(in.data(), int(in.size()), out.data());
    std::complex<double> s = 0;
    for (size_t i = 1024; i < out.size(); ++i)
        s += double(out[i]) * std::polar(1.0, -2 * M_PI * at * double(i) / 22050);
    return 2 * std::abs(s) / double(out.size() - 1024);
}

TEST(SbrDecimator, KeepsTheCoreBandAndRejectsItsAliases) {
    for (double hz : {100.0, 1000.0, 5000.0, 8000.0}) EXPECT_NEAR(Through(hz, hz), 1.0, 0.01) << hz;
    // Above 13.1 kHz a tone would fold below 9 kHz, into the core's band.
    for (double hz : {13500.0, 16000.0, 20000.0})
        EXPECT_LT(20 * std::log10(Through(hz, 22050 - hz)), -80) << hz;
}

// The encoder's cookie signals SBR explicitly: the core at half the rate, the output rate.
TEST(SbrCookie, SignalsTheCoreAndTheOutputRate) {
    for (UInt32 ch : {1u, 2u}) {
        OSStatus st = noErr;
        AudioStreamBasicDescription d{44100, kAudioFormatMPEG4AAC_HE, 0, 0, 0, 0, ch, 0, 0};
        const auto encoder = ddat::MakeHeAacEncoder(d, &st);
        ASSERT_TRUE(encoder) << st;
        const std::vector<uint8_t> cookie = encoder->MagicCookie();
        const uint8_t* info = nullptr;
        size_t size = 0;
        ASSERT_TRUE(ddat::FindDecoderSpecificInfo(cookie.data(), cookie.size(), info, size));
        ddat::AudioSpecificConfig asc;
        ASSERT_TRUE(ddat::ParseAudioSpecificConfig(info, size, asc));
        EXPECT_EQ(asc.objectType, 2);
        EXPECT_EQ(asc.sampleRate, 22050u);
        EXPECT_EQ(asc.channelConfig, ch);
        EXPECT_TRUE(asc.sbr);
        EXPECT_EQ(asc.extensionRate, 44100u);
        EXPECT_EQ(encoder->Priming().leadingFrames, ddat::kHeAacEncoderDelay);
    }
}

// Reads bits of a fill element most significant first.
struct BitReader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    uint32_t Get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++at) v = (v << 1) | ((bytes[at >> 3] >> (7 - (at & 7))) & 1);
        return v;
    }
};

// The fill elements: ID_FIL, a count of whole bytes that holds the payload, EXT_SBR_DATA; the
// header on the first frame and at least every 0.5 s after; a stereo pair of equal channels
// coded as level and balance.
TEST(SbrElements, CountTheirBytesRepeatTheHeaderAndCoupleEqualChannels) {
    for (double rate : {32000.0, 44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        const HeaderParams header = ChooseHeader(rate, 16000);
        SbrEncoder sbr(rate, 2, header, 0);
        std::vector<float> noise(2048 * 40);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> d(-0.3f, 0.3f);
        for (float& v : noise) v = d(rng);
        const float* planes[2] = {noise.data(), noise.data()};
        sbr.Push(planes, uint32_t(noise.size()));
        ASSERT_GE(sbr.Ready(), 38u);
        int lastHeader = 0, frame = 0;
        BitWriter element;
        while (sbr.Pop(&element)) {
            SCOPED_TRACE(frame);
            BitReader r{element.Bytes()};
            ASSERT_EQ(r.Get(3), 6u);  // ID_FIL
            uint32_t count = r.Get(4);
            if (count == 15) count += r.Get(8) - 1;
            EXPECT_EQ(element.Bits(), r.at + 8 * count);
            ASSERT_EQ(r.Get(4), 13u);  // EXT_SBR_DATA
            const bool hasHeader = r.Get(1);
            EXPECT_TRUE(hasHeader || frame > 0);
            // A decoder joining at any frame meets a header within 0.5 s.
            EXPECT_LE((frame - lastHeader) * 2048 / rate, 0.5);
            if (hasHeader) {
                lastHeader = frame;
                EXPECT_EQ(r.Get(1), header.ampRes);
                EXPECT_EQ(r.Get(4), header.startFreq);
                EXPECT_EQ(r.Get(4), header.stopFreq);
                r.Get(3 + 2);
                const bool extra1 = r.Get(1);
                const bool extra2 = r.Get(1);
                EXPECT_FALSE(extra2);
                if (extra1) {
                    EXPECT_EQ(r.Get(2), header.freqScale);
                    EXPECT_EQ(r.Get(1), header.alterScale);
                    EXPECT_EQ(r.Get(2), header.noiseBands);
                }
            }
            EXPECT_EQ(r.Get(1), 0u);  // bs_data_extra
            const uint32_t coupling = r.Get(1);
            if (frame > 2) {
                EXPECT_EQ(coupling, 1u) << "equal channels not coupled";
            }
            ++frame;
        }
        EXPECT_GT(lastHeader, 0);
    }
}

}  // namespace

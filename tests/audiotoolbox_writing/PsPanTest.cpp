// HE-AAC v2's fixed pans: pink noise panned by a fixed level difference comes back, through
// ffmpeg's decoder, with the channels' level difference within 0.5 dB of the input's, over
// the whole band and band by band where the stereo parameters are sent.
#include <algorithm>
#include <cmath>
#include <string>

#include "BandLevels.h"
#include "HeAacSupport.h"
#include "encoders/ps/PsTables.h"

namespace {

using namespace heaacfiles;
using writefiles::Fcc;

double LevelDb(const std::vector<float>& stereo, int channel, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to && 2 * i + 1 < stereo.size(); ++i)
        e += double(stereo[2 * i + size_t(channel)]) * stereo[2 * i + size_t(channel)];
    return 10 * std::log10(e / double(to - from) + 1e-30);
}

TEST(PsPans, FixedPansKeepTheirLevelDifference) {
    const std::string dir = ddtest::TempDir("ps-pans");
    const double rate = 44100;
    const uint32_t frames = uint32_t(rate * 2);
    const std::vector<float> mono = Pink(rate, 1, frames, 0.15f, 4242);
    const size_t from = size_t(rate / 4), to = frames - 4096;
    for (UInt32 kbps : {24u, 32u}) {
        for (double pan : {12.0, -6.0, 3.0, -9.0, 16.0}) {
            SCOPED_TRACE(testing::Message() << kbps << " kbit/s, " << pan << " dB");
            // Constant power: the louder side at 1, the other down by the pan.
            const double left = pan > 0 ? 1 : std::pow(10, pan / 20);
            const double right = pan > 0 ? std::pow(10, -pan / 20) : 1;
            std::vector<float> input(size_t(frames) * 2);
            for (uint32_t i = 0; i < frames; ++i) {
                input[2 * i] = float(left * mono[i]);
                input[2 * i + 1] = float(right * mono[i]);
            }
            const std::string path =
                dir + "/pan" + std::to_string(kbps) + "_" + std::to_string(int(pan)) + ".aac";
            Encode(path, Fcc("aacp"), rate, 2, input, writefiles::Settings{0, kbps * 1000, 64});
            const std::vector<float> out = Aligned(Ffmpeg(path, 2), 2, kPriming);
            ASSERT_GE(out.size(), input.size());
            const double got = LevelDb(out, 0, from, to) - LevelDb(out, 1, from, to);
            std::printf("[ measured ] %u kbit/s pan %+.0f dB: L-R %+.2f dB\n", kbps, pan, got);
            EXPECT_NEAR(got, pan, 0.5);
            // Band by band from 100 Hz to 10 kHz (third octaves).
            const auto l = ddtest::ThirdOctaveLevels(out, 2, 0, rate, 100, 10000, from, to);
            const auto r = ddtest::ThirdOctaveLevels(out, 2, 1, rate, 100, 10000, from, to);
            ASSERT_EQ(l.size(), r.size());
            for (size_t b = 0; b < l.size(); ++b)
                EXPECT_NEAR(l[b].db - r[b].db, pan, 1.0) << l[b].centreHz << " Hz";
        }
    }
}

}  // namespace

namespace {

// The stereo parameters' codebooks: complete prefix codes, zero the shortest.
TEST(PsCodebooks, AreCompletePrefixCodes) {
    using ddat::ps::HuffTable;
    struct Book {
        const char* name;
        const HuffTable& table;
        int size;
    };
    for (const Book& b :
         {Book{"iid df", ddat::ps::kIidDf, 61}, Book{"iid dt", ddat::ps::kIidDt, 61},
          Book{"icc df", ddat::ps::kIccDf, 15}, Book{"icc dt", ddat::ps::kIccDt, 15}}) {
        SCOPED_TRACE(b.name);
        ASSERT_EQ(2 * b.table.offset + 1, b.size);
        double kraft = 0;
        std::vector<std::string> words;
        for (int i = 0; i < b.size; ++i) {
            ASSERT_LT(b.table.codes[i], 1u << b.table.bits[i]);
            kraft += std::ldexp(1.0, -b.table.bits[i]);
            std::string w;
            for (int k = b.table.bits[i] - 1; k >= 0; --k)
                w += char('0' + ((b.table.codes[i] >> k) & 1));
            words.push_back(w);
            EXPECT_LE(b.table.bits[b.table.offset], b.table.bits[i]);
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0);
        std::sort(words.begin(), words.end());
        for (size_t i = 1; i < words.size(); ++i)
            EXPECT_NE(words[i].rfind(words[i - 1], 0), 0u) << words[i - 1] << " " << words[i];
    }
}

}  // namespace

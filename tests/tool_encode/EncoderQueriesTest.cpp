// The Encoder's static queries and Initialize agree on every combination that caps and encode
// ask about: for each format, bit-rate mode, sample rate and channel count, Initialize takes the
// bit rates the queries list, and refuses a rate or channel count they do not list. This is the
// ground under `divarado caps`: it prints the queries' answers, filtered as encode checks them.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Encoder.h"
#include "TestSupport.h"
#include "host/moxcore/String.h"

namespace {

using DivaradoDudurIzudod::Encoder;

constexpr int kFormats[] = {Encoder::kFormat_AAC, Encoder::kFormat_AAC_HE,
                            Encoder::kFormat_AAC_HEv2};
// The rates the formats list, and some beside them.
constexpr int kRates[] = {7000,  8000,  11025, 12000, 16000, 22050, 24000,
                          32000, 44100, 48000, 64000, 88200, 96000};

bool Initializes(const std::string& path, int format, int mode, int channels, int rate, int kbps) {
    Encoder encoder;
    const bool ok = encoder.Initialize(moxcore::string::UTF8to16(path), format, mode, channels,
                                       rate, kbps, 2, 2);
    encoder.Terminate();
    std::filesystem::remove(path);
    return ok;
}

TEST(EncoderQueries, InitializeTakesWhatTheyListAndRefusesTheRest) {
    const std::string path = ddtest::TempDir("encoder-queries") + "/out.aac";
    std::ostringstream mismatches;
    int found = 0;
    for (int format : kFormats) {
        const Encoder::IntVector rates = Encoder::GetSupportedSampleRates(format);
        for (int rate : kRates) {
            const bool rateListed = std::find(rates.begin(), rates.end(), rate) != rates.end();
            for (int channels = 1; channels <= 8; ++channels) {
                const bool layoutListed =
                    !Encoder::GetSupportedChannelLayout(format, channels).empty();
                for (int mode = 0; mode < 3; ++mode) {
                    const Encoder::IntVector kbps =
                        Encoder::GetSupportedBitRates(format, mode, rate, channels);
                    const auto note = [&](const char* what, int b) {
                        if (found++ < 12)
                            mismatches << "\n  " << what << ": format " << std::hex << format
                                       << std::dec << " mode " << mode << ", " << rate << " Hz, "
                                       << channels << " ch, " << b << " kbit/s";
                    };
                    if (rateListed && layoutListed) {
                        if (kbps.empty()) note("listed, but no bit rates", 0);
                        for (std::size_t i = 0; i < kbps.size(); ++i)
                            if (i < kbps.size() &&
                                !Initializes(path, format, mode, channels, rate, kbps[i]))
                                note("listed, refused", kbps[i]);
                    } else if (Initializes(path, format, mode, channels, rate,
                                           kbps.empty() ? 128 : kbps.front())) {
                        note("not listed, taken", kbps.empty() ? 128 : kbps.front());
                    }
                }
            }
        }
    }
    EXPECT_EQ(found, 0) << found << " combinations where the queries and Initialize disagree:"
                        << mismatches.str();
}

}  // namespace

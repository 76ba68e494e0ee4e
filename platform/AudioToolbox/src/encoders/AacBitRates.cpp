#include "encoders/AacBitRates.h"

#include <algorithm>

namespace ddat {
namespace {

constexpr uint32_t kLadder[] = {8000,   12000,  16000,  20000,  24000,  28000,  32000,  40000,
                                48000,  56000,  64000,  72000,  80000,  96000,  112000, 128000,
                                144000, 160000, 192000, 224000, 256000, 288000, 320000, 384000,
                                448000, 512000, 576000, 640000, 768000};

// Channels that carry the full band: the LFE of 5.1 and 7.1 takes next to nothing.
uint32_t FullChannels(uint32_t channels) {
    return channels == 6 || channels == 8 ? channels - 1 : channels;
}

}  // namespace

// Measured with white noise and with a tone per channel over a little noise, 4 s at every rate
// and channel count: below about 0.3 x rate per channel (6 kbit/s + 0.15 x rate at low rates)
// the tones come out more than 10% above the target; the encoder spends at most about 4600
// (mono), 5200 (stereo) and 5900 (more channels) bits per frame however dense the content, and
// at high rates a single channel saturates near 3.5 x rate. The bounds stay a little inside.
std::vector<uint32_t> AacBitRates(double rate, uint32_t channels) {
    const double n = FullChannels(channels);
    const double lo = std::max(8000.0, n * std::max(0.3 * rate, 6000 + 0.15 * rate));
    const double bitsPerFrame = channels == 1 ? 4400 : channels == 2 ? 5100 : 5700;
    const double hi = std::min(bitsPerFrame * rate / 1024, n * 3.4 * rate);
    std::vector<uint32_t> out;
    for (uint32_t b : kLadder)
        if (b >= lo && b <= hi) out.push_back(b);
    if (out.empty()) {
        // So few bits per frame that no rate clears the floor: the highest it still reaches.
        uint32_t best = kLadder[0];
        for (uint32_t b : kLadder)
            if (b <= hi) best = b;
        out.push_back(best);
    }
    return out;
}

uint32_t AacDefaultBitRate(double rate, uint32_t channels) {
    const std::vector<uint32_t> rates = AacBitRates(rate, channels);
    const uint32_t want = 64000 * FullChannels(channels);
    uint32_t best = rates.front();
    for (uint32_t b : rates)
        if (b <= want) best = b;
    return best;
}

double AacQualityScale(uint32_t quality) {
    // Above 1.5 the encoder's output stops growing steadily with the scale.
    return 0.1 + 1.4 * std::min<uint32_t>(quality, 127) / 127.0;
}

}  // namespace ddat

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

// The most a delivery asks of each channel count (the LFE of 5.1 and 7.1 included): 160 kbit/s
// a channel for mono and stereo, 128 for each full-range channel of the larger layouts, 768
// for 7.1.
uint32_t DeliveryCeiling(uint32_t channels) {
    static constexpr uint32_t kCeilings[] = {160000, 320000, 384000, 512000,
                                             640000, 640000, 768000, 768000};
    return channels >= 1 && channels <= 8 ? kCeilings[channels - 1] : 0;
}

}  // namespace

// The floor, measured with a tone per channel: below it the tones come out more than 10% above
// the target. For each full-range channel 6 kbit/s + 0.15 x rate at low rates, else 0.3 x rate
// (0.45 x rate at 22.05 and 24 kHz, 0.4 at 32 kHz, 0.32 from 64 kHz, where tones overshoot
// more).
// The ceiling is what deliveries ask, or less where the syntax bounds a frame to 6144 bits a
// channel (low sample rates); stuffing carries sparse content up to it (AacEncoder). A single
// channel is held to 3.65 bits a sample: beyond that, transients make it overshoot (at 32 kHz
// 128 kbit/s came out 13% above on music-like content).
std::vector<uint32_t> AacBitRates(double rate, uint32_t channels) {
    const double n = FullChannels(channels);
    const double share = rate > 16000 && rate <= 24000   ? 0.45
                         : rate > 24000 && rate <= 32000 ? 0.4
                         : rate >= 64000                 ? 0.32
                                                         : 0.3;
    const double lo = std::max(8000.0, n * std::max(share * rate, 6000 + 0.15 * rate));
    double hi = std::min<double>(DeliveryCeiling(channels), AacMaxBitRate(rate, channels));
    if (channels == 1) hi = std::min(hi, 3.65 * rate);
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

double AacMaxBitRate(double rate, uint32_t channels) {
    return kMaxFrameBitsPerChannel * double(channels) * rate / kFramesPerPacket;
}

uint32_t AacCutoff(double rate, uint32_t channels, uint32_t bitRate) {
    // Bits a second for each full-range channel, and the band it is worth coding: the
    // encoder's own choice below 72 kbit/s a channel (it narrows as it should, and a wider
    // band there makes tones overshoot); then 18 kHz, and the full band (20 kHz) from 96 kbit/s
    // a channel, so that dense content uses the bits asked for.
    struct Step {
        uint32_t perChannel;
        uint32_t cutoff;  // Hz; 0 leaves it to the encoder
    };
    static constexpr Step kSteps[] = {{0, 0}, {72000, 18000}, {96000, 20000}};
    const double perChannel = bitRate / double(FullChannels(channels));
    uint32_t cutoff = 0;
    for (const Step& s : kSteps)
        if (perChannel >= s.perChannel) cutoff = s.cutoff;
    return cutoff == 0 ? 0 : std::min<uint32_t>(cutoff, uint32_t(rate / 2));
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

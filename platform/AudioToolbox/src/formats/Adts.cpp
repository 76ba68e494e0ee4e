#include "formats/Adts.h"

namespace ddat {

uint32_t Mpeg4SampleRate(unsigned index) {
    static constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
    return index < 13 ? kRates[index] : 0;
}

uint32_t Mpeg4ChannelCount(unsigned config) {
    static constexpr uint32_t kChannels[15] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8};
    return config < 15 ? kChannels[config] : 0;
}

bool ParseAdtsHeader(const uint8_t* p, AdtsHeader& h) {
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return false;  // sync, layer 0
    h.mpeg2 = (p[1] >> 3) & 1;
    h.crc = (p[1] & 1) == 0;
    h.objectType = static_cast<uint8_t>((p[2] >> 6) + 1);
    h.rateIndex = (p[2] >> 2) & 0xF;
    h.sampleRate = Mpeg4SampleRate(h.rateIndex);
    if (h.sampleRate == 0) return false;
    h.channelConfig = static_cast<uint8_t>((p[2] & 1) << 2 | p[3] >> 6);
    h.frameBytes =
        (static_cast<uint32_t>(p[3] & 3) << 11) | (static_cast<uint32_t>(p[4]) << 3) | (p[5] >> 5);
    h.bufferFullness = (static_cast<uint32_t>(p[5] & 0x1F) << 6) | (p[6] >> 2);
    h.rawBlocks = static_cast<uint8_t>((p[6] & 3) + 1);
    // With several blocks and a CRC, each block's position is listed after the header.
    h.headerBytes = h.crc ? 9u + (h.rawBlocks > 1 ? 2u * (h.rawBlocks - 1) : 0u) : 7u;
    return h.frameBytes > h.headerBytes;
}

}  // namespace ddat

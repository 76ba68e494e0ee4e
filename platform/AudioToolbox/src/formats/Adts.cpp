/*
 * Converts between ADTS frame headers and their fields, using the MPEG-4 tables for sample rates
 * and channel configurations. Parsing and making both go through the same rate table, so an index
 * means the same rate in each direction.
 */
#include "formats/Adts.h"

#include "formats/AudioSpecificConfig.h"

namespace ddat {

// Returns 0 for an index outside the table, which ParseAdtsHeader takes as a bad header.
uint32_t Mpeg4SampleRate(unsigned index) {
    static constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                            22050, 16000, 12000, 11025, 8000,  7350};
    return index < 13 ? kRates[index] : 0;
}

// 15 stands for a rate not in the table; MakeAdtsHeader refuses anything above 12.
unsigned Mpeg4RateIndex(uint32_t rate) {
    for (unsigned i = 0; i < 13; ++i)
        if (Mpeg4SampleRate(i) == rate) return i;
    return 15;
}

uint32_t Mpeg4ChannelCount(unsigned config) {
    static constexpr uint32_t kChannels[15] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8};
    return config < 15 ? kChannels[config] : 0;
}

// The caller must provide at least 7 readable bytes, as no length is passed.
bool ParseAdtsHeader(const uint8_t* p, AdtsHeader& h) {
    // The mask leaves out the MPEG version and CRC bits, so a second byte of F0, F1, F8 or F9
    // passes.
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return false;  // sync, layer 0
    h.mpeg2 = (p[1] >> 3) & 1;
    h.crc = (p[1] & 1) == 0;
    h.objectType = static_cast<uint8_t>((p[2] >> 6) + 1);
    h.rateIndex = (p[2] >> 2) & 0xF;
    h.sampleRate = Mpeg4SampleRate(h.rateIndex);
    if (h.sampleRate == 0) return false;
    h.channelConfig = static_cast<uint8_t>((p[2] & 1) << 2 | p[3] >> 6);
    // A 13-bit length spread over three bytes, header included.
    h.frameBytes =
        (static_cast<uint32_t>(p[3] & 3) << 11) | (static_cast<uint32_t>(p[4]) << 3) | (p[5] >> 5);
    h.bufferFullness = (static_cast<uint32_t>(p[5] & 0x1F) << 6) | (p[6] >> 2);
    h.rawBlocks = static_cast<uint8_t>((p[6] & 3) + 1);
    // With several blocks and a CRC, each block's position is listed after the header.
    h.headerBytes = h.crc ? 9u + (h.rawBlocks > 1 ? 2u * (h.rawBlocks - 1) : 0u) : 7u;
    // A frame has to hold something beyond its header.
    return h.frameBytes > h.headerBytes;
}

bool MakeAdtsHeader(const AudioSpecificConfig& asc, uint32_t frameBytes,
                    uint8_t out[kAdtsHeaderSize]) {
    const unsigned rate = Mpeg4RateIndex(asc.sampleRate);
    const unsigned ch = asc.channelConfig;
    // These limits are what the fields can hold: 2 bits for the object type less one, 3 for the
    // channels and 13 for the length, which counts the header.
    if (asc.objectType < 1 || asc.objectType > 4 || rate > 12 || ch == 0 || ch > 7 ||
        frameBytes <= kAdtsHeaderSize || frameBytes > 0x1FFF)
        return false;
    out[0] = 0xFF;
    out[1] = 0xF1;  // MPEG-4, layer 0, no CRC
    // Object type 2 at 44100 Hz (index 4) in stereo gives 0x50, then 0x80 in the next byte for a
    // 500-byte frame.
    out[2] = static_cast<uint8_t>((asc.objectType - 1u) << 6 | rate << 2 | ch >> 2);
    out[3] = static_cast<uint8_t>((ch & 3) << 6 | frameBytes >> 11);
    out[4] = static_cast<uint8_t>(frameBytes >> 3);
    out[5] = static_cast<uint8_t>((frameBytes & 7) << 5 | 0x1F);  // buffer fullness 0x7FF
    out[6] = 0xFC;                                                // one raw data block
    return true;
}

}  // namespace ddat

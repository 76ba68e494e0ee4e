/*
 * Decodes a 4-byte MPEG audio header into rates, channels and frame length, and derives from it
 * where the parts of a layer III frame lie. ParseMpegHeader must succeed first, since the Layer3
 * functions trust the header they are given. The caller must provide four readable bytes, as no
 * size is passed.
 */
#include "formats/MpegAudio.h"

namespace ddat {
namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index].
constexpr uint16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, so 44100 gives 22050 and 11025.
constexpr uint32_t kSampleRates[3] = {44100, 48000, 32000};

}  // namespace

bool ParseMpegHeader(const uint8_t* p, MpegHeader& h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const unsigned versionBits = (p[1] >> 3) & 3;
    const unsigned layerBits = (p[1] >> 1) & 3;
    const unsigned rateIndex = p[2] >> 4;
    const unsigned srIndex = (p[2] >> 2) & 3;
    // These refusals also keep the table lookups in range: srIndex 3 would run past kSampleRates
    // and layerBits 0 would give layer 4.
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return false;

    h.version = versionBits == 3   ? MpegVersion::kMpeg1
                : versionBits == 2 ? MpegVersion::kMpeg2
                                   : MpegVersion::kMpeg25;
    h.layer = static_cast<uint8_t>(4 - layerBits);
    h.crc = (p[1] & 1) == 0;
    const bool lsf = h.version != MpegVersion::kMpeg1;
    h.bitRate = kBitRates[lsf ? 1 : 0][h.layer - 1][rateIndex] * 1000u;
    h.sampleRate = kSampleRates[srIndex] >> (lsf ? (h.version == MpegVersion::kMpeg2 ? 1 : 2) : 0);
    h.padding = (p[2] >> 1) & 1;
    h.channelMode = p[3] >> 6;
    h.channels = h.channelMode == 3 ? 1 : 2;

    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        h.frameBytes = (12 * h.bitRate / h.sampleRate + h.padding) * 4;
    } else if (h.layer == 2 || !lsf) {
        h.samplesPerFrame = 1152;
        // The division rounds down and padding adds one byte: 128 kbit/s at 44100 Hz gives 417 or
        // 418.
        h.frameBytes = 144 * h.bitRate / h.sampleRate + h.padding;
    } else {
        h.samplesPerFrame = 576;
        h.frameBytes = 72 * h.bitRate / h.sampleRate + h.padding;
    }
    return h.frameBytes > kMpegHeaderSize + (h.crc ? 2u : 0u);
}

uint32_t Layer3SideInfoBytes(const MpegHeader& h) {
    if (h.version == MpegVersion::kMpeg1) return h.channels == 1 ? 17 : 32;
    return h.channels == 1 ? 9 : 17;
}

uint32_t Layer3MainDataBytes(const MpegHeader& h) {
    const uint32_t overhead = kMpegHeaderSize + (h.crc ? 2 : 0) + Layer3SideInfoBytes(h);
    return h.frameBytes > overhead ? h.frameBytes - overhead : 0;
}

uint32_t Layer3MainDataBegin(const uint8_t* frame, size_t size, const MpegHeader& h) {
    const size_t at = kMpegHeaderSize + (h.crc ? 2 : 0);
    // Too few bytes give 0, the same answer as a frame that borrows nothing.
    if (size < at + 2) return 0;
    const uint32_t bits = static_cast<uint32_t>(frame[at]) << 8 | frame[at + 1];
    // The field is 9 bits wide in MPEG-1 and 8 otherwise: bytes 12 80 (hex) give 37 or 18.
    return h.version == MpegVersion::kMpeg1 ? bits >> 7 : bits >> 8;
}

}  // namespace ddat

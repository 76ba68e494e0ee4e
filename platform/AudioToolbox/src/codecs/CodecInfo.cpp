#include "codecs/CodecInfo.h"

namespace ddat {
namespace {

// Pre-roll counts are measured by the seek tests: decoding from packet k - preroll, after a
// reset, gives output from packet k on that equals a linear decode bit for bit. Not for noise
// the decoder makes up (AAC PNS, AC-3 dither, HE-AAC untested): its generator runs through the
// whole stream, so there the output after pre-roll only comes close. AMR never converges
// exactly; ten frames (200 ms) settle its predictors. MPEG audio takes the floating-point
// decoders: the fixed-point ones carry a rounding error from sample to sample, so after a seek
// their output would never again match a linear decode.
constexpr CodecInfo kCodecs[] = {
    {kAudioFormatMPEG4AAC, "AAC", 1024, 0, CookieKind::kEsds, 1, "aac", nullptr},
    {kAudioFormatMPEG4AAC_HE, "HE-AAC", 2048, 0, CookieKind::kEsds, 2, "aac", nullptr},
    {kAudioFormatMPEG4AAC_HE_V2, "HE-AAC v2", 2048, 0, CookieKind::kEsds, 2, "aac", nullptr},
    {kAudioFormatMPEG4AAC_LD, "AAC-LD", 512, 0, CookieKind::kEsds, 0, nullptr, nullptr},
    {kAudioFormatMPEG4AAC_ELD, "AAC-ELD", 512, 0, CookieKind::kEsds, 0, nullptr, nullptr},
    {kAudioFormatMPEGLayer1, "MPEG Layer 1", 384, 0, CookieKind::kNone, 2, "mp1", "mp1float"},
    {kAudioFormatMPEGLayer2, "MPEG Layer 2", 1152, 0, CookieKind::kNone, 1, "mp2", "mp2float"},
    {kAudioFormatMPEGLayer3, "MPEG Layer 3", 1152, 0, CookieKind::kNone, 1, "mp3", "mp3float"},
    {kAudioFormatAC3, "AC-3", 1536, 0, CookieKind::kNone, 1, "ac3", nullptr},
    {kAudioFormatEnhancedAC3, "E-AC-3", 1536, 0, CookieKind::kNone, 1, "eac3", nullptr},
    {kAudioFormatAppleLossless, "Apple Lossless", 0, 0, CookieKind::kAlac, 0, "alac", nullptr},
    {kAudioFormatFLAC, "FLAC", 0, 0, CookieKind::kFlac, 0, "flac", nullptr},
    // Packets of two block sizes; the one before the target rebuilds the overlap exactly.
    {kAudioFormatDD_Vorbis, "Vorbis", 0, 0, CookieKind::kXiph, 1, "vorbis", nullptr, true},
    {kAudioFormatAMR, "AMR Narrowband", 160, 0, CookieKind::kNone, 10, "amr_nb", nullptr},
    {kAudioFormatAMR_WB, "AMR Wideband", 320, 0, CookieKind::kNone, 10, "amr_wb", nullptr},
    // 20 ms packets are the usual; a stream of other lengths says so (OpusPrerollPackets).
    {kAudioFormatOpus, "Opus", 960, 0, CookieKind::kOpus, 50, "opus", nullptr},
    // QuickTime's IMA ADPCM: per channel a 34-byte block of 64 frames, which starts afresh.
    {kAudioFormatAppleIMA4, "IMA 4:1", 64, 0, CookieKind::kNone, 0, "adpcm_ima_qt", nullptr},
    // WAVE's ADPCM: blocks of the stream's own size, each decoding on its own.
    {kAudioFormatDVIIntelIMA, "IMA ADPCM", 0, 0, CookieKind::kNone, 0, "adpcm_ima_wav", nullptr},
    {kAudioFormatMicrosoftADPCM, "Microsoft ADPCM", 0, 0, CookieKind::kNone, 0, "adpcm_ms",
     nullptr},
};

}  // namespace

const CodecInfo* FindCodecInfo(AudioFormatID formatID) {
    for (const CodecInfo& c : kCodecs)
        if (c.formatID == formatID) return &c;
    return nullptr;
}

const CodecInfo* CodecInfoTable(size_t& count) {
    count = sizeof kCodecs / sizeof kCodecs[0];
    return kCodecs;
}

uint32_t LosslessBitDepthFlags(uint32_t bits) {
    return bits == 16 ? 1 : bits == 20 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 0;
}

uint32_t SbrRateFactor(double coreRate, double rate) {
    return coreRate > 0 && rate > coreRate * 1.5 ? 2 : 1;
}

uint32_t OpusPacketFrames(const uint8_t* packet, size_t size) {
    if (size < 1) return 0;
    // The configuration's frame length: SILK 10, 20, 40, 60 ms; hybrid 10, 20; CELT 2.5 to 20.
    const unsigned config = packet[0] >> 3;
    static constexpr uint32_t kSilk[4] = {480, 960, 1920, 2880};
    static constexpr uint32_t kCelt[4] = {120, 240, 480, 960};
    const uint32_t frame = config < 12   ? kSilk[config % 4]
                           : config < 16 ? (config % 2 ? 960 : 480)
                                         : kCelt[config % 4];
    switch (packet[0] & 3) {
        case 0:
            return frame;
        case 1:
        case 2:
            return 2 * frame;
        default: {
            // At most 120 ms; a packet that claims more is damaged.
            const uint32_t frames = size < 2 ? 0 : frame * (packet[1] & 0x3F);
            return frames <= kOpusMaxPacketFrames ? frames : 0;
        }
    }
}

uint32_t OpusPrerollPackets(uint32_t framesPerPacket) {
    if (framesPerPacket == 0) framesPerPacket = 960;
    return (kOpusPrerollFrames + framesPerPacket - 1) / framesPerPacket;
}

uint32_t MpegPrerollPackets(unsigned layer, bool lowSamplingFrequency,
                            uint32_t maxReservoirFrames) {
    // The synthesis filter reaches back 512 samples: two layer I frames, one of layer II.
    if (layer == 1) return 2;
    if (layer != 3) return 1;
    // The frames before the target must decode completely, so their reservoir counts too.
    return (lowSamplingFrequency ? 2 : 1) + maxReservoirFrames;
}

}  // namespace ddat

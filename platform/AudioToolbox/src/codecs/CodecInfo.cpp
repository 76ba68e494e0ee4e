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
    // Opus never decodes bit for bit after a seek: 80 ms of packets (of 20 ms) let its state
    // converge, as its own documents ask.
    {kAudioFormatOpus, "Opus", 960, 0, CookieKind::kOpus, 4, "opus", nullptr},
    {kAudioFormatAMR, "AMR Narrowband", 160, 0, CookieKind::kNone, 10, "amr_nb", nullptr},
    {kAudioFormatAMR_WB, "AMR Wideband", 320, 0, CookieKind::kNone, 10, "amr_wb", nullptr},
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

uint32_t MpegPrerollPackets(unsigned layer, bool lowSamplingFrequency,
                            uint32_t maxReservoirFrames) {
    // The synthesis filter reaches back 512 samples: two layer I frames, one of layer II.
    if (layer == 1) return 2;
    if (layer != 3) return 1;
    // The frames before the target must decode completely, so their reservoir counts too.
    return (lowSamplingFrequency ? 2 : 1) + maxReservoirFrames;
}

}  // namespace ddat

/*
 * Translates the body of a WAVE 'fmt ' chunk into a stream description. A cursor reads the fields
 * in file order, an extensible chunk has its tag replaced by that of its sub-format, and the tag
 * then selects the checks: compressed formats first, then samples that must divide evenly among
 * the channels. A refusal returns a status and puts one line saying why in *why; success fills
 * info->format.
 */
#include "containers/wave/WaveFormat.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ByteCursor.h"
#include "core/PcmFormat.h"

namespace ddat {
namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMsAdpcm = 2;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagULaw = 7;
constexpr uint16_t kTagImaAdpcm = 0x11;
constexpr uint16_t kTagMpegLayer3 = 0x55;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The sub-format GUIDs differ from {xxxx0000-0000-0010-8000-00aa00389b71} only in the tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

OSStatus ParseWaveFormat(std::span<const uint8_t> fmt, StreamInfo* info, std::string* why) {
    auto Refuse = [why](OSStatus st, std::string text) {
        *why = std::move(text);
        return st;
    };
    ByteCursor c(fmt);
    uint16_t tag = 0, channels16 = 0, blockAlign16 = 0, bits16 = 0;
    uint32_t rate = 0, byteRate = 0;
    if (!c.LE16(&tag) || !c.LE16(&channels16) || !c.LE32(&rate) || !c.LE32(&byteRate) ||
        !c.LE16(&blockAlign16) || !c.LE16(&bits16))
        return Refuse(kAudioFileInvalidChunkError,
                      "'fmt ' chunk of " + std::to_string(fmt.size()) + " bytes, needs 16");
    const uint32_t channels = channels16, blockAlign = blockAlign16, bits = bits16;
    // Equal to the container's bits unless an extensible chunk says otherwise, as for 24 valid
    // bits stored in 32.
    uint32_t validBits = bits;
    if (tag == kTagExtensible) {
        uint16_t extra = 0, valid = 0, subTag = 0;
        uint32_t mask = 0;
        std::span<const uint8_t> guidTail;
        // The 16 bytes already read, 10 for these four fields and 14 for the rest of the GUID make
        // the 40 the message names.
        if (!c.LE16(&extra) || !c.LE16(&valid) || !c.LE32(&mask) || !c.LE16(&subTag) ||
            !c.Bytes(sizeof kGuidTail, &guidTail))
            return Refuse(
                kAudioFileInvalidChunkError,
                "extensible 'fmt ' chunk of " + std::to_string(fmt.size()) + " bytes, needs 40");
        if (extra < 22)
            return Refuse(kAudioFileInvalidChunkError, "extensible 'fmt ' chunk with " +
                                                           std::to_string(extra) +
                                                           " extension bytes, needs 22");
        if (std::memcmp(guidTail.data(), kGuidTail, sizeof kGuidTail) != 0)
            return Refuse(kAudioFileUnsupportedDataFormatError,
                          "extensible sub-format is not a WAVE format tag");
        // A count of 0 states nothing, so the plain bit count stands.
        if (valid != 0) validBits = valid;
        // From here on an extensible chunk is treated as if it had carried its sub-format's tag
        // directly.
        tag = subTag;
        // Without a mask the channel layout is left as the caller had it.
        if (mask != 0) {
            // The speaker bits of a WAVE channel mask are the platform's bitmap bits.
            std::vector<uint8_t> layout(DD_AudioChannelLayoutSize(0));
            // A bitmap layout lists no channel descriptions, so the buffer is sized for none and
            // only that much of the struct is copied.
            AudioChannelLayout l{};
            l.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelBitmap;
            l.mChannelBitmap = mask;
            std::memcpy(layout.data(), &l, layout.size());
            info->channelLayout = std::move(layout);
        }
    }
    const std::string layout = std::to_string(channels) + " channels at " + std::to_string(rate) +
                               " Hz with block align " + std::to_string(blockAlign);
    // Compressed data: blocks that need not divide by the channels, or MPEG audio frames.
    if (tag == kTagImaAdpcm || tag == kTagMsAdpcm || tag == kTagMpegLayer3) {
        // MPEG audio may have a block align of 0 because the value is not used for it; ADPCM needs
        // it as its packet size.
        if (channels == 0 || channels > 8 || rate == 0 ||
            (blockAlign == 0 && tag != kTagMpegLayer3))
            return Refuse(kAudioFileUnsupportedDataFormatError, layout + " is no format");
        if (tag == kTagMpegLayer3) {
            // The data chunk is an MPEG audio stream: its frames describe it.
            info->format = AudioStreamBasicDescription{};
            // Bytes and frames per packet stay 0, since the chunk's fields are not relied on for
            // them. A caller that needs fixed packets must check for this.
            info->format.mSampleRate = rate;
            info->format.mFormatID = kAudioFormatMPEGLayer3;
            info->format.mChannelsPerFrame = channels;
            return noErr;
        }
        // ADPCM: each block decodes to the frames the chunk's extension gives.
        uint16_t extra = 0, frames = 0;
        // Bytes each channel's header takes at the start of a block, before the 4-bit samples.
        const uint32_t header = tag == kTagImaAdpcm ? 4 : 7;
        // The block must hold its headers before they are subtracted, or the unsigned difference
        // would wrap. The limit is two samples a byte, shared among the channels, plus 2 that a
        // header can carry. Microsoft ADPCM in stereo blocks of 1024 allows (1024 - 14) * 2 / 2 +
        // 2 = 1012 frames.
        if (bits != 4 || !c.LE16(&extra) || extra < 2 || !c.LE16(&frames) || frames == 0 ||
            blockAlign < header * channels ||
            frames > (blockAlign - header * channels) * 2 / channels + 2)
            return Refuse(kAudioFileUnsupportedDataFormatError,
                          "ADPCM of " + std::to_string(bits) + " bits, " + std::to_string(frames) +
                              " frames in blocks of " + std::to_string(blockAlign) +
                              " bytes is no format");
        AudioStreamBasicDescription& f = info->format;
        f = AudioStreamBasicDescription{};
        f.mSampleRate = rate;
        f.mFormatID = tag == kTagImaAdpcm ? kAudioFormatDVIIntelIMA : kAudioFormatMicrosoftADPCM;
        // A whole block is one packet, covering all channels.
        f.mBytesPerPacket = blockAlign;
        f.mFramesPerPacket = frames;
        f.mChannelsPerFrame = channels;
        return noErr;
    }
    // Each channel takes an equal share of the block: 6 bytes for 2 channels are 3-byte samples,
    // while 7 bytes are refused. The zero test on channels comes before the remainder, which would
    // divide by it.
    if (channels == 0 || rate == 0 || blockAlign == 0 || blockAlign % channels != 0)
        return Refuse(kAudioFileUnsupportedDataFormatError, layout + " is no format");
    const std::string sampleText = " of " + std::to_string(validBits) + " bits in " +
                                   std::to_string(blockAlign / channels) + "-byte samples";
    const uint32_t container = blockAlign / channels;
    switch (tag) {
        case kTagPcm:
            // Both the valid and the declared bits must fit the bytes a sample takes: 20 bits in 3
            // bytes pass, 24 bits in 2 do not.
            if (validBits == 0 || validBits > 32 || container > 4 || validBits > 8 * container ||
                bits > 8 * container)
                return Refuse(kAudioFileUnsupportedDataFormatError,
                              "integer samples" + sampleText + " (" + std::to_string(bits) +
                                  " bits per sample)");
            // Eight-bit WAVE samples are unsigned.
            info->format = MakePcmDescription(rate, channels, validBits, container, false, false,
                                              container > 1);
            return noErr;
        case kTagFloat:
            // Goes by the declared bits and ignores a valid count from an extensible chunk, as a
            // float uses its whole container.
            if ((bits != 32 && bits != 64) || container != bits / 8)
                return Refuse(kAudioFileUnsupportedDataFormatError, "float samples" + sampleText);
            info->format = MakePcmDescription(rate, channels, bits, container, true, false, true);
            return noErr;
        case kTagALaw:
        case kTagULaw:
            if (bits != 8 || container != 1)
                return Refuse(kAudioFileUnsupportedDataFormatError,
                              "companded samples" + sampleText + ", needs 8 in 1");
            info->format = MakeCompandedDescription(
                tag == kTagALaw ? kAudioFormatALaw : kAudioFormatULaw, rate, channels);
            return noErr;
        default: {
            // Room for "0x", four digits and the terminator; a 16-bit tag needs no more.
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%04X", unsigned(tag));
            return Refuse(kAudioFileUnsupportedDataFormatError,
                          std::string("format tag ") + hex + " is not one this reader reads");
        }
    }
}

}  // namespace ddat

#include "containers/wave/WaveReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ByteCursor.h"
#include "core/ChunkWalker.h"
#include "core/PcmFormat.h"

namespace ddat {
namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagULaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The sub-format GUIDs differ from {xxxx0000-0000-0010-8000-00aa00389b71} only in the tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t kUnknownSize32 = 0xFFFFFFFF;

constexpr AudioFileTypeID kWaveTypes[] = {kAudioFileWAVEType, kAudioFileRF64Type,
                                          kAudioFileBW64Type};

bool ProbeWave(std::span<const uint8_t> p, AudioFileTypeID) {
    if (p.size() < 12 || std::memcmp(p.data() + 8, "WAVE", 4) != 0) return false;
    return std::memcmp(p.data(), "RIFF", 4) == 0 || std::memcmp(p.data(), "RF64", 4) == 0 ||
           std::memcmp(p.data(), "BW64", 4) == 0;
}

std::string PastEnd(const ChunkHeader& h) {
    return "WAVE: " + FccText(h.id) + " chunk of " + std::to_string(h.size) +
           " bytes runs past the end of the file";
}

class WaveReader final : public ContainerReader {
public:
    using ContainerReader::ContainerReader;
    OSStatus Parse(std::span<const uint8_t> prefix);

private:
    // fmt: the chunk's first bytes (the extensible format needs 40).
    OSStatus ParseFormat(std::span<const uint8_t> fmt);
};

OSStatus WaveReader::ParseFormat(std::span<const uint8_t> fmt) {
    ByteCursor c(fmt);
    uint16_t tag = 0, channels16 = 0, blockAlign16 = 0, bits16 = 0;
    uint32_t rate = 0, byteRate = 0;
    if (!c.LE16(&tag) || !c.LE16(&channels16) || !c.LE32(&rate) || !c.LE32(&byteRate) ||
        !c.LE16(&blockAlign16) || !c.LE16(&bits16))
        return Refuse(kAudioFileInvalidChunkError,
                      "WAVE: 'fmt ' chunk of " + std::to_string(fmt.size()) + " bytes, needs 16");
    const uint32_t channels = channels16, blockAlign = blockAlign16, bits = bits16;
    uint32_t validBits = bits;
    if (tag == kTagExtensible) {
        uint16_t extra = 0, valid = 0, subTag = 0;
        uint32_t mask = 0;
        std::span<const uint8_t> guidTail;
        if (!c.LE16(&extra) || !c.LE16(&valid) || !c.LE32(&mask) || !c.LE16(&subTag) ||
            !c.Bytes(sizeof kGuidTail, &guidTail))
            return Refuse(kAudioFileInvalidChunkError, "WAVE: extensible 'fmt ' chunk of " +
                                                           std::to_string(fmt.size()) +
                                                           " bytes, needs 40");
        if (extra < 22)
            return Refuse(kAudioFileInvalidChunkError, "WAVE: extensible 'fmt ' chunk with " +
                                                           std::to_string(extra) +
                                                           " extension bytes, needs 22");
        if (std::memcmp(guidTail.data(), kGuidTail, sizeof kGuidTail) != 0)
            return Refuse(kAudioFileUnsupportedDataFormatError,
                          "WAVE: extensible sub-format is not a WAVE format tag");
        if (valid != 0) validBits = valid;
        tag = subTag;
        if (mask != 0) {
            // The speaker bits of a WAVE channel mask are the platform's bitmap bits.
            std::vector<uint8_t> layout(DD_AudioChannelLayoutSize(0));
            AudioChannelLayout l{};
            l.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelBitmap;
            l.mChannelBitmap = mask;
            std::memcpy(layout.data(), &l, layout.size());
            info_.channelLayout = std::move(layout);
        }
    }
    const std::string layout = std::to_string(channels) + " channels at " + std::to_string(rate) +
                               " Hz with block align " + std::to_string(blockAlign);
    if (channels == 0 || rate == 0 || blockAlign == 0 || blockAlign % channels != 0)
        return Refuse(kAudioFileUnsupportedDataFormatError, "WAVE: " + layout + " is no format");
    const std::string sampleText = " of " + std::to_string(validBits) + " bits in " +
                                   std::to_string(blockAlign / channels) + "-byte samples";
    const uint32_t container = blockAlign / channels;
    switch (tag) {
        case kTagPcm:
            if (validBits == 0 || validBits > 32 || container > 4 || validBits > 8 * container ||
                bits > 8 * container)
                return Refuse(kAudioFileUnsupportedDataFormatError,
                              "WAVE: integer samples" + sampleText + " (" + std::to_string(bits) +
                                  " bits per sample)");
            // Eight-bit WAVE samples are unsigned.
            info_.format = MakePcmDescription(rate, channels, validBits, container, false, false,
                                              container > 1);
            return noErr;
        case kTagFloat:
            if ((bits != 32 && bits != 64) || container != bits / 8)
                return Refuse(kAudioFileUnsupportedDataFormatError,
                              "WAVE: float samples" + sampleText);
            info_.format = MakePcmDescription(rate, channels, bits, container, true, false, true);
            return noErr;
        case kTagALaw:
        case kTagULaw:
            if (bits != 8 || container != 1)
                return Refuse(kAudioFileUnsupportedDataFormatError,
                              "WAVE: companded samples" + sampleText + ", needs 8 in 1");
            info_.format = MakeCompandedDescription(
                tag == kTagALaw ? kAudioFormatALaw : kAudioFormatULaw, rate, channels);
            return noErr;
        default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%04X", unsigned(tag));
            return Refuse(kAudioFileUnsupportedDataFormatError,
                          std::string("WAVE: format tag ") + hex + " is not one this reader reads");
        }
    }
}

OSStatus WaveReader::Parse(std::span<const uint8_t> prefix) {
    const bool rf64 = std::memcmp(prefix.data(), "RIFF", 4) != 0;
    info_.fileType = std::memcmp(prefix.data(), "RIFF", 4) == 0   ? kAudioFileWAVEType
                     : std::memcmp(prefix.data(), "RF64", 4) == 0 ? kAudioFileRF64Type
                                                                  : kAudioFileBW64Type;
    const int64_t fileSize = source_.Size();
    int64_t ds64DataSize = -1;
    bool haveFormat = false;
    int64_t dataOffset = -1;
    int64_t dataSize = -1;  // -1: runs to the end of the file

    ChunkWalker walker(source_, kRiffChunks, 12, fileSize);
    ChunkHeader h;
    OSStatus st = noErr;
    while (walker.Next(&h, &st)) {
        const uint32_t size32 = uint32_t(h.size);
        const bool pastEnd = walker.RunsPastEnd(h);
        uint32_t got = 0;
        if (h.id == Fcc("ds64") && rf64) {
            uint8_t d[24];
            if (size32 < 24)
                return Refuse(
                    kAudioFileInvalidChunkError,
                    "WAVE: 'ds64' chunk of " + std::to_string(size32) + " bytes, needs 24");
            if (pastEnd) return Refuse(kAudioFileInvalidChunkError, PastEnd(h));
            if (st = walker.ReadHead(h, sizeof d, d, &got); st != noErr) return st;
            if (got < sizeof d) return Refuse(kAudioFileInvalidChunkError, PastEnd(h));
            // The RIFF size, then the data size.
            ByteCursor c({d, got});
            uint64_t riffSize = 0, dataSize64 = 0;
            if (!c.LE64(&riffSize) || !c.LE64(&dataSize64))
                return Refuse(kAudioFileInvalidChunkError, PastEnd(h));
            ds64DataSize = int64_t(dataSize64);
        } else if (h.id == Fcc("fmt ")) {
            if (pastEnd) return Refuse(kAudioFileInvalidChunkError, PastEnd(h));
            uint8_t f[40] = {};
            if (st = walker.ReadHead(h, sizeof f, f, &got); st != noErr) return st;
            if (got < std::min<uint32_t>(size32, sizeof f))
                return Refuse(kAudioFileInvalidChunkError, PastEnd(h));
            if (st = ParseFormat({f, got}); st != noErr) return st;
            haveFormat = true;
        } else if (h.id == Fcc("data")) {
            dataOffset = h.body;
            if (rf64 && size32 == kUnknownSize32 && ds64DataSize >= 0)
                dataSize = ds64DataSize;
            else if (size32 != kUnknownSize32)
                dataSize = size32;
            // What follows the audio is not needed once the format is known.
            if (haveFormat || dataSize < 0) break;
            walker.SetBodySize(uint64_t(dataSize));
        }
    }
    if (st != noErr) return st;
    if (!haveFormat || dataOffset < 0)
        return Refuse(kAudioFileInvalidChunkError,
                      std::string("WAVE: no ") + (haveFormat ? "'data'" : "'fmt '") + " chunk");

    dataSize = HeldDataSize(dataSize, dataOffset, fileSize);
    info_.dataOffset = dataOffset;
    const uint32_t bpp = info_.format.mBytesPerPacket;
    index_.SetConstant(dataOffset, bpp, 1, dataSize < 0 ? -1 : dataSize / bpp);
    return noErr;
}

std::unique_ptr<ContainerReader> OpenWave(ByteSource& source, std::span<const uint8_t> prefix,
                                          OSStatus* status, std::string* reason) {
    return Opened(
        std::make_unique<WaveReader>(source), [&](WaveReader& r) { return r.Parse(prefix); },
        status, reason);
}

}  // namespace

const ContainerKind kWaveKind{"WAVE", kWaveTypes, ProbeWave, OpenWave};

}  // namespace ddat

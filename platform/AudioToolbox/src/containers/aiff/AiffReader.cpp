#include "containers/aiff/AiffReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/ByteCursor.h"
#include "core/PcmFormat.h"

namespace ddat {
namespace {

constexpr AudioFileTypeID kAiffTypes[] = {kAudioFileAIFFType, kAudioFileAIFCType};

bool ProbeAiff(std::span<const uint8_t> p, AudioFileTypeID) {
    return p.size() >= 12 && std::memcmp(p.data(), "FORM", 4) == 0 &&
           (std::memcmp(p.data() + 8, "AIFF", 4) == 0 || std::memcmp(p.data() + 8, "AIFC", 4) == 0);
}

class AiffReader final : public ContainerReader {
public:
    using ContainerReader::ContainerReader;
    OSStatus Parse(bool aifc);

private:
    OSStatus ParseComm(std::span<const uint8_t> comm, bool aifc, uint32_t* frames);
};

OSStatus AiffReader::ParseComm(std::span<const uint8_t> comm, bool aifc, uint32_t* frames) {
    ByteCursor c(comm);
    uint16_t channels16 = 0, bits16 = 0;
    double rate = 0;
    uint32_t compression = Fcc("NONE");
    if (!c.BE16(&channels16) || !c.BE32(frames) || !c.BE16(&bits16) || !c.BEExtended80(&rate) ||
        (aifc && !c.FourCC(&compression)))
        return kAudioFileInvalidChunkError;
    const int channels = int16_t(channels16);
    const int bits = int16_t(bits16);
    if (channels <= 0 || !(rate > 0) || !std::isfinite(rate))
        return kAudioFileUnsupportedDataFormatError;
    const uint32_t ch = uint32_t(channels);
    switch (compression) {
        case Fcc("NONE"):
        case Fcc("twos"):
        case Fcc("sowt"):
            if (bits < 1 || bits > 32) return kAudioFileUnsupportedDataFormatError;
            info_.format = MakePcmDescription(rate, ch, uint32_t(bits), 0, false,
                                              compression != Fcc("sowt"), true);
            return noErr;
        case Fcc("in24"):
            info_.format = MakePcmDescription(rate, ch, 24, 3, false, true, true);
            return noErr;
        case Fcc("in32"):
            info_.format = MakePcmDescription(rate, ch, 32, 4, false, true, true);
            return noErr;
        case Fcc("fl32"):
        case Fcc("FL32"):
            info_.format = MakePcmDescription(rate, ch, 32, 4, true, true, true);
            return noErr;
        case Fcc("fl64"):
        case Fcc("FL64"):
            info_.format = MakePcmDescription(rate, ch, 64, 8, true, true, true);
            return noErr;
        case Fcc("ulaw"):
        case Fcc("ULAW"):
            info_.format = MakeCompandedDescription(kAudioFormatULaw, rate, ch);
            return noErr;
        case Fcc("alaw"):
        case Fcc("ALAW"):
            info_.format = MakeCompandedDescription(kAudioFormatALaw, rate, ch);
            return noErr;
        default:
            return kAudioFileUnsupportedDataFormatError;
    }
}

OSStatus AiffReader::Parse(bool aifc) {
    info_.fileType = aifc ? kAudioFileAIFCType : kAudioFileAIFFType;
    const int64_t fileSize = source_.Size();
    uint8_t head[8];
    uint32_t got = 0;
    if (OSStatus st = source_.Read(0, 8, head, &got); st != noErr) return st;
    // Chunks after the FORM are not ours. A FORM size beyond the file is a cut-off recording;
    // one too small to hold a chunk was never filled in.
    int64_t end = 8 + int64_t(LoadBE32(head + 4));
    if (end < 20 || (fileSize >= 0 && end > fileSize)) end = fileSize >= 0 ? fileSize : INT64_MAX;

    bool haveComm = false;
    uint32_t frames = 0;
    int64_t dataOffset = -1;
    int64_t dataSize = 0;
    int64_t pos = 12;
    while (pos + 8 <= end) {
        uint8_t h[8];
        if (OSStatus st = source_.Read(pos, 8, h, &got); st != noErr) return st;
        if (got < 8) break;
        const uint32_t id = LoadBE32(h);
        const int64_t size = LoadBE32(h + 4);
        const int64_t body = pos + 8;
        if (id == Fcc("COMM")) {
            if (fileSize >= 0 && body + size > fileSize) return kAudioFileInvalidChunkError;
            uint8_t c[26] = {};
            const uint32_t want = uint32_t(std::min<int64_t>(size, sizeof c));
            if (OSStatus st = source_.Read(body, want, c, &got); st != noErr) return st;
            if (got < want) return kAudioFileInvalidChunkError;
            if (OSStatus st = ParseComm({c, want}, aifc, &frames); st != noErr) return st;
            haveComm = true;
        } else if (id == Fcc("SSND")) {
            uint8_t s[8];
            if (size < 8) return kAudioFileInvalidChunkError;
            if (OSStatus st = source_.Read(body, 8, s, &got); st != noErr) return st;
            if (got < 8) return kAudioFileInvalidChunkError;
            const int64_t offset = LoadBE32(s);
            if (offset > size - 8) return kAudioFileInvalidChunkError;
            dataOffset = body + 8 + offset;
            dataSize = size - 8 - offset;
            if (haveComm) break;
        }
        const int64_t next = body + size;
        pos = next + (next & 1);
    }
    if (!haveComm) return kAudioFileInvalidChunkError;

    const uint32_t bpp = info_.format.mBytesPerPacket;
    int64_t packets = 0;
    if (dataOffset >= 0) {
        if (fileSize >= 0)
            dataSize = std::min(dataSize, std::max<int64_t>(0, fileSize - dataOffset));
        packets = std::min<int64_t>(frames, dataSize / bpp);
    } else {
        dataOffset = 0;  // no sound data: a file of no frames
    }
    info_.dataOffset = dataOffset;
    index_.SetConstant(dataOffset, bpp, 1, packets);
    return noErr;
}

std::unique_ptr<ContainerReader> OpenAiff(ByteSource& source, std::span<const uint8_t> prefix,
                                          OSStatus* status) {
    auto reader = std::make_unique<AiffReader>(source);
    *status = reader->Parse(std::memcmp(prefix.data() + 8, "AIFC", 4) == 0);
    if (*status != noErr) return nullptr;
    return reader;
}

}  // namespace

const ContainerKind kAiffKind{"AIFF", kAiffTypes, ProbeAiff, OpenAiff};

}  // namespace ddat

#include "containers/next/NextReader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ByteCursor.h"
#include "core/PcmFormat.h"

namespace ddat {
namespace {

constexpr size_t kHeaderBytes = 24;
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

constexpr AudioFileTypeID kNextTypes[] = {kAudioFileNextType};

bool ProbeNext(std::span<const uint8_t> p, AudioFileTypeID) {
    return p.size() >= 4 && std::memcmp(p.data(), ".snd", 4) == 0;
}

class NextReader final : public TrackParser {
public:
    using TrackParser::TrackParser;
    OSStatus Parse(std::span<const uint8_t> prefix);
};

// The stream description of an encoding code, or false for codes we do not read (G.72x,
// DSP data and the rest).
bool Describe(uint32_t encoding, uint32_t rate, uint32_t channels,
              AudioStreamBasicDescription* out) {
    switch (encoding) {
        case 1:
            *out = MakeCompandedDescription(kAudioFormatULaw, rate, channels);
            return true;
        case 27:
            *out = MakeCompandedDescription(kAudioFormatALaw, rate, channels);
            return true;
        case 2:
        case 3:
        case 4:
        case 5: {
            const uint32_t bytes = encoding - 1;
            *out = MakePcmDescription(rate, channels, 8 * bytes, bytes, false, bytes > 1, true);
            return true;
        }
        case 6:
        case 7: {
            const uint32_t bytes = encoding == 6 ? 4 : 8;
            *out = MakePcmDescription(rate, channels, 8 * bytes, bytes, true, true, true);
            return true;
        }
        default:
            return false;
    }
}

OSStatus NextReader::Parse(std::span<const uint8_t> p) {
    ByteCursor c(p);
    uint32_t magic = 0, offset = 0, size = 0, encoding = 0, rate = 0, channels = 0;
    if (!c.FourCC(&magic) || !c.BE32(&offset) || !c.BE32(&size) || !c.BE32(&encoding) ||
        !c.BE32(&rate) || !c.BE32(&channels))
        return Refuse(kAudioFileInvalidChunkError,
                      "header of " + std::to_string(p.size()) + " bytes, needs 24");
    if (offset < kHeaderBytes)
        return Refuse(kAudioFileInvalidChunkError,
                      "audio at byte " + std::to_string(offset) + ", inside the header");
    if (rate == 0 || channels == 0 || channels > 64)
        return Refuse(
            kAudioFileUnsupportedDataFormatError,
            std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz is no format");
    info_.fileType = kAudioFileNextType;
    if (!Describe(encoding, rate, channels, &info_.format))
        return Refuse(kAudioFileUnsupportedDataFormatError,
                      "encoding " + std::to_string(encoding) + " is not one this reader reads");
    // The size may be unknown (a stream written without seeking back) or larger than what a
    // file cut short holds: the audio runs to the end of the file.
    const int64_t dataSize =
        HeldDataSize(size == kUnknownSize ? -1 : int64_t(size), offset, source_.Size());
    info_.dataOffset = offset;
    const uint32_t bpp = info_.format.mBytesPerPacket;
    index_.SetConstant(offset, bpp, 1, dataSize < 0 ? -1 : dataSize / bpp);
    return noErr;
}

std::unique_ptr<Container> OpenNext(ByteSource& source, std::span<const uint8_t> prefix,
                                    AudioFileTypeID, Refusal* refusal) {
    NextReader parser(source);
    return ParsedTrack(
        parser, [&](NextReader& r) { return r.Parse(prefix); }, refusal);
}

}  // namespace

const ContainerKind kNextKind{"NeXT", kNextTypes, ProbeNext, OpenNext};

}  // namespace ddat

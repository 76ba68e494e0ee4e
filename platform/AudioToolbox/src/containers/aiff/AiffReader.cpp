/*
 * Walks the chunks inside the FORM once, taking the sample format and frame count from 'COMM' and
 * the place of the sound from 'SSND', and then describes the track as a constant-size packet
 * index. The two chunks may come in either order, so the packet count is worked out only after the
 * walk, when both the packet size and the number of bytes held are known. Damaged or unsupported
 * input ends in Refuse, with a message saying what was found.
 */
#include "containers/aiff/AiffReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/ByteCursor.h"
#include "core/ChunkWalker.h"
#include "core/PcmFormat.h"

namespace ddat {
namespace {

constexpr AudioFileTypeID kAiffTypes[] = {kAudioFileAIFFType, kAudioFileAIFCType};

// Twelve bytes cover the FORM id, its size and the form type. OpenAiff reads the form type from
// the same prefix without a length check, so it must run only on a prefix accepted here.
bool ProbeAiff(std::span<const uint8_t> p, AudioFileTypeID) {
    return p.size() >= 12 && std::memcmp(p.data(), "FORM", 4) == 0 &&
           (std::memcmp(p.data() + 8, "AIFF", 4) == 0 || std::memcmp(p.data() + 8, "AIFC", 4) == 0);
}

std::string PastEnd(const ChunkHeader& h) {
    return FccText(h.id) + " chunk of " + std::to_string(h.size) +
           " bytes runs past the end of the file";
}

class AiffReader final : public TrackParser {
public:
    using TrackParser::TrackParser;
    OSStatus Parse(bool aifc);

private:
    OSStatus ParseComm(std::span<const uint8_t> comm, bool aifc, uint32_t* frames);
};

OSStatus AiffReader::ParseComm(std::span<const uint8_t> comm, bool aifc, uint32_t* frames) {
    ByteCursor c(comm);
    uint16_t channels16 = 0, bits16 = 0;
    double rate = 0;
    uint32_t compression = Fcc("NONE");
    // The fields take 2 + 4 + 2 + 10 = 18 bytes, and AIFF-C adds 4 for the compression type. Plain
    // AIFF has no such field and keeps NONE.
    if (!c.BE16(&channels16) || !c.BE32(frames) || !c.BE16(&bits16) || !c.BEExtended80(&rate) ||
        (aifc && !c.FourCC(&compression)))
        return Refuse(kAudioFileInvalidChunkError, "'COMM' chunk of " +
                                                       std::to_string(comm.size()) +
                                                       " bytes, needs " + (aifc ? "22" : "18"));
    // Both counts are signed in the file, so 0xFFFF channels reads as -1 and is refused.
    const int channels = int16_t(channels16);
    const int bits = int16_t(bits16);
    // The negated comparison also catches NaN, which a plain `rate <= 0` would let through.
    if (channels <= 0 || !(rate > 0) || !std::isfinite(rate))
        return Refuse(
            kAudioFileUnsupportedDataFormatError,
            "'COMM' gives " + std::to_string(channels) + " channels at " + RateText(rate) + " Hz");
    const uint32_t ch = uint32_t(channels);
    switch (compression) {
        case Fcc("NONE"):
        case Fcc("twos"):
        case Fcc("sowt"):
            if (bits < 1 || bits > 32)
                return Refuse(kAudioFileUnsupportedDataFormatError,
                              "samples of " + std::to_string(bits) + " bits, needs 1 to 32");
            // Only the samples of 'sowt' are little-endian; the chunk fields around them stay
            // big-endian.
            info_.format = MakePcmDescription(rate, ch, uint32_t(bits), 0, false,
                                              compression != Fcc("sowt"), true);
            return noErr;
        // From here on the type alone fixes the sample width: 'in24' is 24 bits in 3 bytes
        // whatever bit count 'COMM' gives.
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
            return Refuse(kAudioFileUnsupportedDataFormatError,
                          "compression " + FccText(compression) + " is not one this reader reads");
    }
}

OSStatus AiffReader::Parse(bool aifc) {
    info_.fileType = aifc ? kAudioFileAIFCType : kAudioFileAIFFType;
    const int64_t fileSize = source_.Size();
    // Chunks after the FORM are not ours. A FORM size beyond the file is a cut-off recording;
    // one too small to hold a chunk was never filled in.
    ChunkWalker form(source_, kIffChunks, 0);
    ChunkHeader h;
    OSStatus st = noErr;
    if (!form.Next(&h, &st))
        return st != noErr ? st : Refuse(kAudioFileInvalidChunkError, "no FORM header");
    int64_t end = h.body + int64_t(h.size);
    // 20 is the 12-byte FORM header plus one 8-byte chunk header. A FORM size of 0 gives an end of
    // 8, so the walk runs to the end of the file instead, or without a bound when the source does
    // not know its size.
    if (end < 20 || (fileSize >= 0 && end > fileSize)) end = fileSize >= 0 ? fileSize : INT64_MAX;

    bool haveComm = false;
    uint32_t frames = 0;
    int64_t dataOffset = -1;
    int64_t dataSize = 0;
    ChunkWalker walker(source_, kIffChunks, 12, end);
    while (walker.Next(&h, &st)) {
        const int64_t size = int64_t(h.size);
        uint32_t got = 0;
        if (h.id == Fcc("COMM")) {
            if (walker.RunsPastEnd(h)) return Refuse(kAudioFileInvalidChunkError, PastEnd(h));
            // The buffer holds more than the 22 bytes ParseComm needs. A shorter chunk is passed
            // on with its real length, so that ParseComm can refuse it.
            uint8_t c[26] = {};
            if (st = walker.ReadHead(h, sizeof c, c, &got); st != noErr) return st;
            if (got < std::min<int64_t>(size, sizeof c))
                return Refuse(kAudioFileInvalidChunkError, PastEnd(h));
            if (st = ParseComm({c, got}, aifc, &frames); st != noErr) return st;
            haveComm = true;
        } else if (h.id == Fcc("SSND")) {
            // The offset of the sound within the chunk, then a block size.
            uint8_t s[8];
            // Unlike 'COMM', a sound chunk that runs past the end is accepted, because a cut-off
            // recording still holds playable frames.
            if (size < 8)
                return Refuse(kAudioFileInvalidChunkError,
                              "'SSND' chunk of " + std::to_string(size) + " bytes, needs 8");
            if (st = walker.ReadHead(h, sizeof s, s, &got); st != noErr) return st;
            ByteCursor c({s, got});
            uint32_t offset = 0, blockSize = 0;
            if (!c.BE32(&offset) || !c.BE32(&blockSize))
                return Refuse(kAudioFileInvalidChunkError, PastEnd(h));
            // The size is at least 8 here, so the subtraction cannot go negative. A chunk of 108
            // bytes with an offset of 20 leaves 80 bytes of sound, starting 28 bytes into the
            // body.
            if (offset > size - 8)
                return Refuse(kAudioFileInvalidChunkError,
                              "'SSND' sound starts " + std::to_string(offset) +
                                  " bytes into a chunk of " + std::to_string(size));
            dataOffset = h.body + 8 + offset;
            dataSize = size - 8 - offset;
            // If the sound came first, the walk has to go on to find 'COMM'.
            if (haveComm) break;
        }
    }
    // Next returns false both at the end and on a failed read; only the status tells them apart.
    if (st != noErr) return st;
    if (!haveComm) return Refuse(kAudioFileInvalidChunkError, "no 'COMM' chunk");

    const uint32_t bpp = info_.format.mBytesPerPacket;
    int64_t packets = 0;
    if (dataOffset >= 0) {
        dataSize = HeldDataSize(dataSize, dataOffset, fileSize);
        // The smaller of the claimed frames and the whole packets held wins: 1000 frames of 16-bit
        // stereo with 3001 bytes held give 3001 / 4 = 750.
        packets = std::min<int64_t>(frames, dataSize / bpp);
    } else {
        dataOffset = 0;  // no sound data: a file of no frames
    }
    info_.dataOffset = dataOffset;
    index_.SetConstant(dataOffset, bpp, 1, packets);
    return noErr;
}

std::unique_ptr<Container> OpenAiff(ByteSource& source, std::span<const uint8_t> prefix,
                                    AudioFileTypeID, Refusal* refusal) {
    const bool aifc = std::memcmp(prefix.data() + 8, "AIFC", 4) == 0;
    AiffReader parser(source);
    return ParsedTrack(
        parser, [&](AiffReader& r) { return r.Parse(aifc); }, refusal);
}

}  // namespace

const ContainerKind kAiffKind{"AIFF", kAiffTypes, ProbeAiff, OpenAiff};

}  // namespace ddat

/*
 * Opens Wave64 files by walking their chunks for the format and the sample data. The probe matches
 * the two leading GUIDs, then Parse fills info_ through the shared WAVE format parser and
 * describes the data as a constant index of one-frame packets. ParsedTrack hands the result over
 * as the container's single track.
 */
#include "containers/w64/W64Reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "containers/wave/WaveFormat.h"
#include "core/ByteCursor.h"
#include "core/ChunkWalker.h"

namespace ddat {
namespace {

// Chunk identifiers: 'riff' is its own GUID; the others are the four letters followed by
// one tail.
constexpr uint8_t kRiffGuid[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                   0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t kTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                               0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr int64_t kFirstChunk = 40;  // after the 'riff' GUID, its size and the 'wave' GUID

constexpr AudioFileTypeID kW64Types[] = {kAudioFileWave64Type};

bool IsGuid(std::span<const uint8_t> g, const char (&name)[5]) {
    return std::memcmp(g.data(), name, 4) == 0 && std::memcmp(g.data() + 4, kTail, 12) == 0;
}

// The 'riff' GUID takes bytes 0 to 15 and a 64-bit size bytes 16 to 23, so the 'wave' GUID starts
// at 24 and ends at 40, where the first chunk begins.
bool ProbeW64(std::span<const uint8_t> p, AudioFileTypeID) {
    return p.size() >= 40 && std::memcmp(p.data(), kRiffGuid, 16) == 0 &&
           IsGuid(p.subspan(24, 16), "wave");
}

class W64Reader final : public TrackParser {
public:
    using TrackParser::TrackParser;
    OSStatus Parse();
};

OSStatus W64Reader::Parse() {
    info_.fileType = kAudioFileWave64Type;
    const int64_t fileSize = source_.Size();
    bool haveFormat = false;
    int64_t dataOffset = -1;
    int64_t dataSize = -1;
    ChunkWalker walker(source_, kW64Chunks, kFirstChunk, fileSize);
    ChunkHeader h;
    OSStatus st = noErr;
    while (walker.Next(&h, &st)) {
        if (h.damaged)
            return Refuse(kAudioFileInvalidChunkError, "chunk of " + std::to_string(h.size) +
                                                           " bytes at " + std::to_string(h.offset) +
                                                           " is no chunk");
        const std::span<const uint8_t> guid(h.key);
        if (IsGuid(guid, "fmt ")) {
            if (walker.RunsPastEnd(h))
                return Refuse(kAudioFileInvalidChunkError,
                              "'fmt ' chunk runs past the end of the file");
            uint8_t f[kWaveFormatBytes] = {};
            uint32_t got = 0;
            // ReadHead gives the bytes it got, and only those go to ParseWaveFormat, which refuses
            // a chunk too short for its tag.
            if (st = walker.ReadHead(h, sizeof f, f, &got); st != noErr) return st;
            std::string why;
            if (st = ParseWaveFormat({f, got}, &info_, &why); st != noErr) return Refuse(st, why);
            haveFormat = true;
        } else if (IsGuid(guid, "data")) {
            dataOffset = h.body;
            dataSize = int64_t(h.size);
            // The walk stops at the data once the format is known, so chunks after it are not
            // visited. Data met before the format is only remembered, and the walk goes on to look
            // for 'fmt '.
            if (haveFormat) break;
        }
    }
    // The loop also ends when the walker fails to read; that status must win over the complaint
    // about a missing chunk below.
    if (st != noErr) return st;
    if (!haveFormat || dataOffset < 0)
        return Refuse(kAudioFileInvalidChunkError,
                      std::string("no ") + (haveFormat ? "'data'" : "'fmt '") + " chunk");
    // ParseWaveFormat also accepts MPEG audio, which leaves the packet size 0, and ADPCM, whose
    // blocks hold several frames. Neither fits the one-frame index below.
    const uint32_t bpp = info_.format.mBytesPerPacket;
    if (bpp == 0 || info_.format.mFramesPerPacket != 1)
        return Refuse(kAudioFileUnsupportedDataFormatError,
                      "only PCM, float and companded samples are read");
    dataSize = HeldDataSize(dataSize, dataOffset, fileSize);
    info_.dataOffset = dataOffset;
    // The division drops a trailing partial packet: 1002 bytes of 4-byte packets index 250.
    index_.SetConstant(dataOffset, bpp, 1, dataSize / bpp);
    return noErr;
}

std::unique_ptr<Container> OpenW64(ByteSource& source, std::span<const uint8_t>, AudioFileTypeID,
                                   Refusal* refusal) {
    W64Reader parser(source);
    return ParsedTrack(
        parser, [](W64Reader& r) { return r.Parse(); }, refusal);
}

}  // namespace

const ContainerKind kW64Kind{"Wave64", kW64Types, ProbeW64, OpenW64};

}  // namespace ddat

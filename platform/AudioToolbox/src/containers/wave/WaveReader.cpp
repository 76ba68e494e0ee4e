#include "containers/wave/WaveReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "containers/es/EsReaders.h"
#include "containers/wave/BwfTimecode.h"
#include "containers/wave/WaveFormat.h"
#include "core/ByteCursor.h"
#include "core/ChunkWalker.h"
#include "core/PcmFormat.h"

namespace ddat {
namespace {

constexpr uint32_t kUnknownSize32 = 0xFFFFFFFF;

constexpr AudioFileTypeID kWaveTypes[] = {kAudioFileWAVEType, kAudioFileRF64Type,
                                          kAudioFileBW64Type};

bool ProbeWave(std::span<const uint8_t> p, AudioFileTypeID) {
    if (p.size() < 12 || std::memcmp(p.data() + 8, "WAVE", 4) != 0) return false;
    return std::memcmp(p.data(), "RIFF", 4) == 0 || std::memcmp(p.data(), "RF64", 4) == 0 ||
           std::memcmp(p.data(), "BW64", 4) == 0;
}

std::string PastEnd(const ChunkHeader& h) {
    return FccText(h.id) + " chunk of " + std::to_string(h.size) +
           " bytes runs past the end of the file";
}

class WaveReader final : public TrackParser {
public:
    using TrackParser::TrackParser;
    OSStatus Parse(std::span<const uint8_t> prefix);

    // MPEG audio in the data chunk: where its frames lie, for the elementary-stream reader.
    bool HoldsMpegAudio() const { return info_.format.mFormatID == kAudioFormatMPEGLayer3; }
    EsRange MpegRange() const { return mpeg_; }

    // The recording's start, from 'bext' and iXML.
    std::optional<StartTimecode> Timecode() const;

private:
    void TrimToFact(int64_t factFrames);
    // 'bext' and 'iXML': what they say of the recording's start.
    OSStatus ReadBroadcastChunk(ChunkWalker& walker, const ChunkHeader& h);

    EsRange mpeg_;
    std::optional<uint64_t> timeReference_;
    std::optional<IxmlRate> timecodeRate_;
};

OSStatus WaveReader::ReadBroadcastChunk(ChunkWalker& walker, const ChunkHeader& h) {
    // Only as much as the fields need: 'bext' keeps its time reference at byte 338; an iXML
    // document larger than this is not looked into.
    constexpr uint32_t kBextHead = 346;
    constexpr uint32_t kMaxIxml = 256 * 1024;
    std::vector<uint8_t> body(h.id == Fcc("bext") ? kBextHead
                                                  : size_t(std::min<uint64_t>(h.size, kMaxIxml)));
    uint32_t got = 0;
    if (OSStatus st = walker.ReadHead(h, uint32_t(body.size()), body.data(), &got); st != noErr)
        return st;
    body.resize(got);
    if (h.id == Fcc("bext"))
        timeReference_ = BextTimeReference(body);
    else if (h.size <= kMaxIxml)
        timecodeRate_ = IxmlTimecodeRate(
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    return noErr;
}

std::optional<StartTimecode> WaveReader::Timecode() const {
    if (!timeReference_) return std::nullopt;
    return BwfTimecode(*timeReference_, info_.format.mSampleRate, timecodeRate_);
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
    int64_t factFrames = -1;
    // What follows the audio is not needed once the format is known, but for the chunks
    // recorders write after it.
    constexpr int kChunksAfterData = 8;
    int chunksAfterData = 0;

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
                return Refuse(kAudioFileInvalidChunkError,
                              "'ds64' chunk of " + std::to_string(size32) + " bytes, needs 24");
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
            std::string why;
            if (st = ParseWaveFormat({f, got}, &info_, &why); st != noErr)
                return Refuse(st, std::move(why));
            haveFormat = true;
        } else if (h.id == Fcc("fact") && size32 >= 4) {
            // The frames of a compressed stream; blocks are whole, the last one padded.
            uint8_t d[4];
            if (st = walker.ReadHead(h, sizeof d, d, &got); st != noErr) return st;
            ByteCursor c({d, got});
            if (uint32_t frames = 0; c.LE32(&frames)) factFrames = frames;
        } else if (h.id == Fcc("bext") || h.id == Fcc("iXML")) {
            if (st = ReadBroadcastChunk(walker, h); st != noErr) return st;
        } else if (h.id == Fcc("data")) {
            dataOffset = h.body;
            if (rf64 && size32 == kUnknownSize32 && ds64DataSize >= 0)
                dataSize = ds64DataSize;
            else if (size32 != kUnknownSize32)
                dataSize = size32;
            // A stream cannot look past the audio at open.
            if (dataSize < 0 || (haveFormat && source_.IsSequential())) break;
            walker.SetBodySize(uint64_t(dataSize));
            // A recorder's iXML often follows the audio: a few chunks after it are looked at.
            if (haveFormat) chunksAfterData = kChunksAfterData;
        }
        if (dataOffset >= 0 && haveFormat && chunksAfterData-- <= 0) break;
    }
    if (st != noErr) return st;
    if (!haveFormat || dataOffset < 0)
        return Refuse(kAudioFileInvalidChunkError,
                      std::string("no ") + (haveFormat ? "'data'" : "'fmt '") + " chunk");

    dataSize = HeldDataSize(dataSize, dataOffset, fileSize);
    info_.dataOffset = dataOffset;
    if (HoldsMpegAudio()) {
        mpeg_ = EsRange{dataOffset, dataSize < 0 ? -1 : dataOffset + dataSize, info_.fileType};
        return noErr;
    }
    const uint32_t bpp = info_.format.mBytesPerPacket;
    // A block cut off at the end of the data is left out: its bytes stop short of its frames.
    index_.SetConstant(dataOffset, bpp, info_.format.mFramesPerPacket,
                       dataSize < 0 ? -1 : dataSize / bpp);
    TrimToFact(factFrames);
    return noErr;
}

// ADPCM: the frames the 'fact' chunk counts, when they end in the last block (its padding is
// no audio); a count that ends elsewhere belongs to other data (a file cut short, a stale
// chunk) and the blocks stand.
void WaveReader::TrimToFact(int64_t factFrames) {
    const AudioStreamBasicDescription& f = info_.format;
    if (f.mFormatID != kAudioFormatDVIIntelIMA && f.mFormatID != kAudioFormatMicrosoftADPCM) return;
    const int64_t blocks = index_.Count();
    const int64_t frames = blocks * f.mFramesPerPacket;
    if (blocks <= 0 || factFrames <= frames - f.mFramesPerPacket || factFrames >= frames) return;
    info_.packetTable = AudioFilePacketTableInfo{factFrames, 0, int32_t(frames - factFrames)};
}

std::unique_ptr<Container> OpenWave(ByteSource& source, std::span<const uint8_t> prefix,
                                    AudioFileTypeID, Refusal* refusal) {
    WaveReader parser(source);
    if (OSStatus st = parser.Parse(prefix); st != noErr) {
        refusal->Set(st, parser.Refusal());
        return nullptr;
    }
    // MPEG audio is framed and described by the elementary-stream reader, over the chunk.
    if (parser.HoldsMpegAudio()) {
        auto es = OpenEsFile(source, EsKind::kMpegAudio, parser.MpegRange(), refusal);
        if (!es && refusal->status == kAudioFileUnsupportedFileTypeError) {
            // The file is a WAVE all the same: its data is what cannot be read.
            refusal->Set(kAudioFileUnsupportedDataFormatError,
                         "MPEG layer III data chunk without whole frames");
        }
        return es;
    }
    const std::optional<StartTimecode> timecode = parser.Timecode();
    return std::make_unique<SingleTrackContainer>(parser.TakeTrack(), timecode);
}

}  // namespace

const ContainerKind kWaveKind{"WAVE", kWaveTypes, ProbeWave, OpenWave};

}  // namespace ddat

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "containers/es/EsDescribe.h"
#include "containers/es/EsReaders.h"
#include "containers/shared/CompressedStream.h"
#include "formats/Flac.h"
#include "formats/Loas.h"
#include "formats/Recognise.h"
#include "formats/Tags.h"

namespace ddat {
namespace {

constexpr size_t kScanWindow = 1 << 20;
// A frame longer than this is not believed (the largest FLAC frames are about 1 MiB).
constexpr size_t kMaxScanWindow = 16 << 20;
// A reserve no larger than this (about 50 MB of table): more is grown as it comes.
constexpr int64_t kMaxReservedPackets = 2 << 20;

class EsFileReader final : public ContainerReader {
public:
    EsFileReader(ByteSource& source, EsKind kind, const EsRange& range)
        : ContainerReader(source), kind_(kind), range_(range) {}

    OSStatus Open();

    // LOAS: the frames' access units, unpacked from their bit-aligned LATM payloads.
    OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                         AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                         void* buffer) override;

private:
    OSStatus Scan(int64_t end, EsScanner& scanner);
    int64_t AudioEnd(int64_t size);
    void TakeBackLastFrame(const EsScanner& scanner);

    EsKind kind_;
    EsRange range_;
};

// Where the audio ends: before ID3v1 and APE tags.
int64_t EsFileReader::AudioEnd(int64_t size) {
    if (kind_ != EsKind::kMpegAudio && kind_ != EsKind::kAdts) return size;
    uint8_t tail[kTrailingTagProbeSize];
    const uint32_t n = uint32_t(std::min<int64_t>(size, sizeof tail));
    uint32_t got = 0;
    if (source_.Read(size - n, n, tail, &got) != noErr || got != n) return size;
    return size - int64_t(TrailingTagBytes(tail, n, uint64_t(size)));
}

OSStatus EsFileReader::Scan(int64_t end, EsScanner& scanner) {
    std::vector<uint8_t> window(kScanWindow);
    std::vector<EsPacket> packets;
    size_t have = 0;     // bytes of window from scanner.Position()
    int64_t readAt = 0;  // next byte to read
    index_.StartTable();
    while (true) {
        if (have == window.size()) {
            // One frame fills the window: look further, up to a limit.
            if (window.size() >= kMaxScanWindow) break;
            window.resize(window.size() * 2);
        }
        const uint32_t want =
            uint32_t(std::min<int64_t>(int64_t(window.size() - have), end - readAt));
        uint32_t got = 0;
        if (want > 0) {
            if (OSStatus st = source_.Read(readAt, want, window.data() + have, &got); st != noErr)
                return st;
        }
        readAt += got;
        have += got;
        const bool final = got < want || readAt >= end;
        packets.clear();
        const size_t used = scanner.Scan(window.data(), have, final, packets);
        if (index_.Count() == 0 && !packets.empty() && !final) {
            // Room for as many packets as the first ones promise, so that a long file's
            // table is not copied each time it doubles.
            const int64_t first = packets.back().offset + packets.back().size - packets[0].offset;
            const int64_t estimate = (end - packets[0].offset) / std::max<int64_t>(first, 1) *
                                     int64_t(packets.size()) * 11 / 10;
            index_.Reserve(size_t(std::clamp<int64_t>(estimate, 0, kMaxReservedPackets)));
        }
        for (const EsPacket& p : packets) index_.Append(p.offset, p.size, p.frames);
        std::memmove(window.data(), window.data() + used, have - used);
        have -= used;
        if (final) break;
    }
    TakeBackLastFrame(scanner);
    index_.MarkComplete();
    return noErr;
}

OSStatus EsFileReader::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                   AudioStreamPacketDescription* descriptions,
                                   uint32_t* ioNumPackets, void* buffer) {
    const OSStatus st =
        ContainerReader::ReadPackets(startPacket, ioNumBytes, descriptions, ioNumPackets, buffer);
    if (st != noErr || kind_ != EsKind::kLoas || !descriptions) return st;
    // Each access unit is shorter than its frame: compacted in place, in order.
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint32_t at = 0;
    std::vector<uint8_t> au;
    for (uint32_t i = 0; i < *ioNumPackets; ++i) {
        AudioStreamPacketDescription& d = descriptions[i];
        if (!LatmPayload(bytes + d.mStartOffset, d.mDataByteSize, &au)) au.clear();
        if (!au.empty()) std::memmove(bytes + at, au.data(), au.size());
        d.mStartOffset = at;
        d.mDataByteSize = uint32_t(au.size());
        at += uint32_t(au.size());
    }
    *ioNumBytes = at;
    return noErr;
}

// A last FLAC frame whose CRC fails is part of the stream when it decodes all the same (a
// damaged one often does; one cut short does not), as it is for ffmpeg.
void EsFileReader::TakeBackLastFrame(const EsScanner& scanner) {
    const std::optional<EsPacket>& p = scanner.DroppedLastPacket();
    if (!p || kind_ != EsKind::kFlac || !scanner.HasInfo()) return;
    std::vector<uint8_t> bytes(p->size);
    uint32_t got = 0;
    if (source_.Read(p->offset, p->size, bytes.data(), &got) != noErr || got != p->size) return;
    const FlacStreamInfo& flac = scanner.Info().flac;
    AudioStreamBasicDescription f{};
    f.mSampleRate = flac.sampleRate;
    f.mFormatID = kAudioFormatFLAC;
    f.mChannelsPerFrame = flac.channels;
    f.mFramesPerPacket = flac.maxBlockSize;
    if (DecodedFrames(f, MakeFlacCookie(flac), PacketBytes{bytes.data(), got, p->frames}) != 0)
        index_.Append(p->offset, p->size, p->frames);
}

OSStatus EsFileReader::Open() {
    const int64_t size = source_.Size();
    if (size <= 0)
        return Refuse(kAudioFileUnsupportedFileTypeError, "recognition: the file is empty");
    EsScanner scanner(kind_, range_.start);
    const int64_t end = range_.end >= 0 ? std::min(range_.end, size) : AudioEnd(size);
    if (OSStatus st = Scan(end, scanner); st != noErr) return st;
    if (!scanner.HasInfo())
        return Refuse(kAudioFileUnsupportedFileTypeError,
                      std::string(EsKindName(kind_)) + ": no whole frame in the stream");

    // The first packets show how the decoder sees the stream.
    std::vector<uint8_t> bytes(64 * 1024);
    AudioStreamPacketDescription d[kViewPackets];
    uint32_t n = kViewPackets;
    uint32_t got = uint32_t(bytes.size());
    if (OSStatus st = ReadPackets(0, &got, d, &n, bytes.data()); st != noErr) n = 0;
    std::vector<PacketBytes> first;
    for (uint32_t i = 0; i < n; ++i)
        first.push_back(PacketBytes{bytes.data() + d[i].mStartOffset, d[i].mDataByteSize,
                                    d[i].mVariableFramesInPacket});
    if (OSStatus st = DescribeEsStream(scanner.Info(), scanner.MaxReservoirFrames(), first,
                                       index_.TotalFrames(), &info_);
        st != noErr)
        return Refuse(st, EsDescribeRefusal(kind_, st));
    if (range_.fileType != 0) info_.fileType = range_.fileType;
    return noErr;
}

}  // namespace

std::unique_ptr<ContainerReader> OpenEsFile(ByteSource& source, EsKind kind, const EsRange& range,
                                            OSStatus* status, std::string* reason) {
    return Opened(
        std::make_unique<EsFileReader>(source, kind, range),
        [](EsFileReader& r) { return r.Open(); }, status, reason);
}

}  // namespace ddat

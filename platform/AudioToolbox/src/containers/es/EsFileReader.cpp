#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "containers/es/EsDescribe.h"
#include "containers/es/EsReaders.h"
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
    EsFileReader(ByteSource& source, EsKind kind) : ContainerReader(source), kind_(kind) {}

    OSStatus Open();

private:
    OSStatus Scan(int64_t end, EsScanner& scanner);
    int64_t AudioEnd(int64_t size);

    EsKind kind_;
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
    index_.MarkComplete();
    return noErr;
}

OSStatus EsFileReader::Open() {
    const int64_t size = source_.Size();
    if (size <= 0)
        return Refuse(kAudioFileUnsupportedFileTypeError, "recognition: the file is empty");
    EsScanner scanner(kind_);
    if (OSStatus st = Scan(AudioEnd(size), scanner); st != noErr) return st;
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
        return Refuse(st, std::string(EsKindName(kind_)) + ": frames of no channels or rate");
    return noErr;
}

}  // namespace

std::unique_ptr<ContainerReader> OpenEsFile(ByteSource& source, EsKind kind, OSStatus* status,
                                            std::string* reason) {
    return Opened(
        std::make_unique<EsFileReader>(source, kind), [](EsFileReader& r) { return r.Open(); },
        status, reason);
}

}  // namespace ddat

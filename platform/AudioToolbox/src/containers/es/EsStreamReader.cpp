#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "containers/es/EsDescribe.h"
#include "containers/es/EsReaders.h"
#include "formats/Recognise.h"
#include "formats/EsFramer.h"

namespace ddat {
namespace {

constexpr uint32_t kReadBytes = 16 * 1024;

// Packets are framed as the bytes arrive and served once, in order: nothing is indexed.
class EsStreamLocator final : public PacketLocator {
public:
    EsStreamLocator(ByteSource& source, EsKind kind, uint32_t sizeBound)
        : PacketLocator(source, PacketIndex()), framer_(kind), sizeBound_(sizeBound) {
        index_.StartTable();
    }

    OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                         AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                         void* buffer) override;
    int64_t PacketCount() const override { return next_; }
    int64_t ByteCount() const override { return bytes_; }
    uint32_t SizeBound() const override { return sizeBound_; }

private:
    // The next packet of the stream, without taking it; false at the end.
    OSStatus Peek(bool* have);
    void Take() {
        pending_ = false;
        ++next_;
        bytes_ += packet_.size;
    }

    EsFramer framer_;
    uint32_t sizeBound_;
    std::vector<uint8_t> chunk_;
    int64_t readAt_ = 0;
    bool ended_ = false;
    bool pending_ = false;  // packet_ and packetBytes_ hold the next packet
    EsPacket packet_;
    const uint8_t* packetBytes_ = nullptr;
    int64_t next_ = 0;  // number of the next packet
    int64_t bytes_ = 0;
};

// The stream's first packets come from the bytes the open looked at: the stream cannot be
// read again for them.
class EsStreamContainer final : public SingleTrackContainer {
public:
    EsStreamContainer(EsKind kind, std::unique_ptr<TrackReader> track,
                      std::vector<uint8_t> firstBytes, std::vector<PacketBytes> first)
        : SingleTrackContainer(std::move(track)),
          kind_(kind),
          firstBytes_(std::move(firstBytes)),
          first_(std::move(first)) {
        viewsFirstPackets_ = true;
    }
    const char* Name() const override { return EsKindName(kind_); }
    OSStatus FirstPackets(TrackReader&, std::vector<uint8_t>*,
                          std::vector<PacketBytes>* packets) override {
        *packets = first_;
        return noErr;
    }

private:
    EsKind kind_;
    std::vector<uint8_t> firstBytes_;
    std::vector<PacketBytes> first_;  // in firstBytes_
};

OSStatus EsStreamLocator::Peek(bool* have) {
    *have = false;
    if (pending_) {
        *have = true;
        return noErr;
    }
    while (true) {
        if (framer_.Next(packet_, packetBytes_)) {
            pending_ = *have = true;
            return noErr;
        }
        if (ended_) return noErr;
        if (chunk_.empty()) chunk_.resize(kReadBytes);
        uint32_t got = 0;
        OSStatus st = source_.Read(readAt_, kReadBytes, chunk_.data(), &got);
        if (st != noErr) return st;
        readAt_ += got;
        framer_.Feed(chunk_.data(), got);
        if (got < kReadBytes) {
            ended_ = true;
            framer_.EndOfStream();
        }
    }
}

OSStatus EsStreamLocator::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                      AudioStreamPacketDescription* descriptions,
                                      uint32_t* ioNumPackets, void* buffer) {
    const uint32_t maxPackets = *ioNumPackets;
    const uint32_t capacity = *ioNumBytes;
    *ioNumPackets = 0;
    *ioNumBytes = 0;
    // The stream cannot go back.
    if (startPacket < next_) return kAudioFilePositionError;
    if (maxPackets == 0) return noErr;
    if (!descriptions || !buffer) return kAudio_ParamError;
    bool have = false;
    // Packets before the one asked for are passed over.
    while (next_ < startPacket) {
        if (OSStatus st = Peek(&have); st != noErr) return st;
        if (!have) return noErr;
        Take();
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t packets = 0;
    uint32_t used = 0;
    while (packets < maxPackets) {
        if (OSStatus st = Peek(&have); st != noErr) {
            if (packets == 0) return st;
            break;
        }
        if (!have) break;
        if (packet_.size > capacity - used) {
            if (packets > 0) break;
            // Larger than any packet of the format can be: damaged. Its length is kept (the
            // decoder makes silence of it), its bytes dropped.
            descriptions[0] = AudioStreamPacketDescription{0, packet_.frames, 0};
            Take();
            packets = 1;
            break;
        }
        std::memcpy(out + used, packetBytes_, packet_.size);
        descriptions[packets] =
            AudioStreamPacketDescription{int64_t(used), packet_.frames, packet_.size};
        used += packet_.size;
        ++packets;
        Take();
    }
    *ioNumPackets = packets;
    *ioNumBytes = used;
    return noErr;
}

}  // namespace

std::unique_ptr<Container> OpenEsStream(ByteSource& source, std::span<const uint8_t> prefix,
                                        EsKind kind, bool whole, Refusal* refusal) {
    EsScanner scanner(kind);
    std::vector<EsPacket> packets;
    scanner.Scan(prefix.data(), prefix.size(), whole, packets);
    if (!scanner.HasInfo()) {
        refusal->Set(kAudioFileUnsupportedFileTypeError, "no whole frame in the stream",
                     EsKindName(kind));
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    std::vector<PacketBytes> first;
    for (const EsPacket& p : packets) {
        if (first.size() == kViewPackets) break;
        first.push_back(PacketBytes{nullptr, p.size, p.frames});
        bytes.insert(bytes.end(), prefix.begin() + long(p.offset),
                     prefix.begin() + long(p.offset + p.size));
    }
    size_t at = 0;
    for (PacketBytes& p : first) {
        p.data = bytes.data() + at;
        at += p.size;
    }
    StreamInfo info;
    if (OSStatus st = DescribeEsStream(scanner.Info(), scanner.MaxReservoirFrames(), -1, &info);
        st != noErr) {
        refusal->Set(st, "a configuration of a rate without an index", EsKindName(kind));
        return nullptr;
    }
    // What the open's prefix shows; the stream's later frames are met only as they are read.
    info.note = EsStreamNote(scanner);
    // The length is not known before the end: packets are indexed only as they are read.
    const uint32_t bound = std::max(scanner.Info().packetSizeBound, scanner.LargestPacket());
    auto track = std::make_unique<TrackReader>(
        source, std::move(info), std::make_unique<EsStreamLocator>(source, kind, bound));
    return std::make_unique<EsStreamContainer>(kind, std::move(track), std::move(bytes),
                                               std::move(first));
}

}  // namespace ddat

#include "core/PacketLocator.h"

#include <algorithm>
#include <cstring>

#include "core/Saturate.h"

namespace ddat {

namespace {

// Packets a little apart are read in one request up to this.
constexpr int64_t kGatherBytes = 256 * 1024;
constexpr int64_t kGatherGap = 1024;

}  // namespace

OSStatus PacketLocator::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                    AudioStreamPacketDescription* descriptions,
                                    uint32_t* ioNumPackets, void* buffer) {
    const uint32_t maxPackets = *ioNumPackets;
    const uint32_t capacity = *ioNumBytes;
    *ioNumPackets = 0;
    *ioNumBytes = 0;
    if (startPacket < 0) return kAudioFileInvalidPacketOffsetError;
    if (maxPackets > 0) {
        if (OSStatus st = Cover(startPacket, startPacket + maxPackets - 1); st != noErr) return st;
    }
    if (maxPackets == 0 || !index_.Has(startPacket)) return noErr;
    // Packets of differing sizes cannot be told apart without their descriptions.
    if (!index_.IsConstant() && !descriptions) return kAudio_ParamError;
    if (!buffer) return kAudio_ParamError;

    auto* out = static_cast<uint8_t*>(buffer);
    if (index_.IsConstant())
        return ReadConstantPackets(startPacket, capacity, maxPackets, descriptions, out, ioNumBytes,
                                   ioNumPackets);
    uint32_t packets = 0;
    uint32_t used = 0;
    while (packets < maxPackets && index_.Has(startPacket + packets)) {
        // One read for each group of packets that lie end to end, or a little apart (ADTS
        // headers between access units); a group with gaps is read aside, within a bound.
        const PacketLocation first = index_.At(startPacket + packets);
        if (first.size > capacity - used) break;
        uint32_t groupPackets = 1;
        uint32_t groupBytes = first.size;
        int64_t end = first.offset + first.size;
        while (packets + groupPackets < maxPackets &&
               index_.Has(startPacket + packets + groupPackets)) {
            const PacketLocation p = index_.At(startPacket + packets + groupPackets);
            if (p.offset < end || p.offset - end > kGatherGap ||
                p.size > capacity - used - groupBytes)
                break;
            const bool gaps = p.offset != end || end - first.offset != groupBytes;
            if (gaps && p.offset + p.size - first.offset > kGatherBytes) break;
            end = p.offset + p.size;
            groupBytes += p.size;
            ++groupPackets;
        }
        const uint32_t span = uint32_t(end - first.offset);
        const bool direct = span == groupBytes;
        if (!direct && gather_.size() < span) gather_.resize(span);
        uint8_t* dst = direct ? out + used : gather_.data();
        uint32_t got = 0;
        OSStatus st = source_.Read(first.offset, span, dst, &got);
        if (st != noErr && got == 0 && packets == 0) return st;
        // Keep the whole packets that arrived.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < groupPackets; ++i) {
            const PacketLocation p = index_.At(startPacket + packets + i);
            const int64_t at = p.offset - first.offset;
            if (at + p.size > got) break;
            if (!direct) std::memcpy(out + used, gather_.data() + at, p.size);
            if (descriptions) {
                descriptions[packets + i] = AudioStreamPacketDescription{
                    int64_t(used), index_.FramesPerPacket() ? 0u : p.frames, p.size};
            }
            used += p.size;
            ++kept;
        }
        packets += kept;
        if (st != noErr || kept < groupPackets) break;
    }
    if (packets == 0 && used == 0 && maxPackets > 0 && index_.Has(startPacket)) {
        // The buffer cannot hold even one packet; or the packet the index places in the file
        // is no longer there (the file shrank under the reader): a failure, not the end.
        return index_.At(startPacket).size > capacity ? kAudio_ParamError : kIOError;
    }
    *ioNumPackets = packets;
    *ioNumBytes = used;
    return noErr;
}

OSStatus PacketLocator::ReadConstantPackets(int64_t startPacket, uint32_t capacity,
                                            uint32_t maxPackets,
                                            AudioStreamPacketDescription* descriptions,
                                            uint8_t* out, uint32_t* ioNumBytes,
                                            uint32_t* ioNumPackets) {
    const uint32_t bpp = index_.BytesPerPacket();
    if (bpp == 0) return kAudioFileInvalidPacketOffsetError;
    int64_t n = std::min<int64_t>(maxPackets, capacity / bpp);
    if (index_.Count() >= 0) n = std::min(n, index_.Count() - startPacket);
    if (n <= 0) return kAudio_ParamError;  // the buffer cannot hold even one packet
    uint32_t got = 0;
    OSStatus st = source_.Read(index_.At(startPacket).offset, uint32_t(n) * bpp, out, &got);
    const uint32_t kept = got / bpp;
    if (st != noErr && kept == 0) return st;
    // A count from the header was held against the file at open: packets it counts that are
    // not there now went when the file shrank under the reader.
    if (kept == 0 && index_.Count() >= 0) return kIOError;
    if (descriptions) {
        for (uint32_t i = 0; i < kept; ++i)
            descriptions[i] = AudioStreamPacketDescription{int64_t(i) * bpp, 0, bpp};
    }
    *ioNumPackets = kept;
    *ioNumBytes = kept * bpp;
    return noErr;
}

int64_t PacketLocator::PacketCount() const {
    if (index_.Count() >= 0) return index_.Count();
    // A constant-size stream of unknown length: what the source's size suggests.
    const int64_t size = source_.Size();
    if (size < 0 || index_.BytesPerPacket() == 0) return 0;
    return std::max<int64_t>(0, size - index_.At(0).offset) / index_.BytesPerPacket();
}

int64_t PacketLocator::FrameCount() const {
    if (index_.IsConstant()) return SaturatingMul(PacketCount(), index_.FramesPerPacket());
    return index_.TotalFrames();
}

int64_t PacketLocator::ByteCount() const {
    if (index_.IsConstant()) return SaturatingMul(PacketCount(), index_.BytesPerPacket());
    return index_.TotalBytes();
}

}  // namespace ddat

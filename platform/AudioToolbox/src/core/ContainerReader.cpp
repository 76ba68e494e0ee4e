/*
 * Serves whole packets and stream totals from the index_ and info_ of a reader. ReadPackets checks
 * its arguments, then leaves constant-size packets to ReadConstantPackets, which needs a single
 * read, and collects others run by run from their indexed locations. The totals use what the
 * packet table or the index states, and PacketCount falls back on the source's size when the index
 * has no count.
 */
#include "core/ContainerReader.h"

#include <algorithm>

#include "core/Saturate.h"

namespace ddat {

OSStatus ContainerReader::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                      AudioStreamPacketDescription* descriptions,
                                      uint32_t* ioNumPackets, void* buffer) {
    const uint32_t maxPackets = *ioNumPackets;
    const uint32_t capacity = *ioNumBytes;
    *ioNumPackets = 0;
    *ioNumBytes = 0;
    if (startPacket < 0) return kAudioFileInvalidPacketOffsetError;
    // Past the last packet the call succeeds with both counts 0, which means the end of the
    // stream.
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
        // One read for each run of packets that lie end to end in the source.
        const PacketLocation first = index_.At(startPacket + packets);
        // used never exceeds capacity, so the unsigned difference cannot wrap.
        if (first.size > capacity - used) break;
        uint32_t runPackets = 1;
        uint32_t runBytes = first.size;
        int64_t next = first.offset + first.size;
        // Packets of 100, 120 and 80 bytes at offsets 0, 100 and 220 become one read of 300; with
        // a capacity of 250 the run stops at 220.
        while (packets + runPackets < maxPackets &&
               index_.Has(startPacket + packets + runPackets)) {
            const PacketLocation p = index_.At(startPacket + packets + runPackets);
            if (p.offset != next || p.size > capacity - used - runBytes) break;
            runBytes += p.size;
            next += p.size;
            ++runPackets;
        }
        uint32_t got = 0;
        OSStatus st = source_.Read(first.offset, runBytes, out + used, &got);
        // A read error is returned only when nothing at all has come. Otherwise the call ends with
        // noErr and the whole packets at hand.
        if (st != noErr && got == 0 && packets == 0) return st;
        // Keep the whole packets that arrived.
        uint32_t kept = 0;
        uint32_t keptBytes = 0;
        // If a run of 100, 120 and 80 bytes delivers 250, two packets (220 bytes) are kept and the
        // partial third is not counted.
        for (uint32_t i = 0; i < runPackets; ++i) {
            const PacketLocation p = index_.At(startPacket + packets + i);
            if (keptBytes + p.size > got) break;
            if (descriptions) {
                // The start offset is relative to buffer, not to the source. The frame count is 0
                // when the index has a fixed number of frames per packet.
                descriptions[packets + i] = AudioStreamPacketDescription{
                    int64_t(used + keptBytes), index_.FramesPerPacket() ? 0u : p.frames, p.size};
            }
            keptBytes += p.size;
            ++kept;
        }
        packets += kept;
        used += keptBytes;
        if (st != noErr || kept < runPackets) break;
    }
    // Data cut short also leaves 0 packets, so the first packet's size tells the two cases apart.
    if (packets == 0 && used == 0 && maxPackets > 0 && index_.Has(startPacket) &&
        index_.At(startPacket).size > capacity) {
        return kAudio_ParamError;  // the buffer cannot hold even one packet
    }
    *ioNumPackets = packets;
    *ioNumBytes = used;
    return noErr;
}

OSStatus ContainerReader::ReadConstantPackets(int64_t startPacket, uint32_t capacity,
                                              uint32_t maxPackets,
                                              AudioStreamPacketDescription* descriptions,
                                              uint8_t* out, uint32_t* ioNumBytes,
                                              uint32_t* ioNumPackets) {
    const uint32_t bpp = index_.BytesPerPacket();
    if (bpp == 0) return kAudioFileInvalidPacketOffsetError;
    // With 1000 bytes of room and 4-byte packets at most 250 fit, so n * bpp stays within capacity
    // and 32 bits.
    int64_t n = std::min<int64_t>(maxPackets, capacity / bpp);
    if (index_.Count() >= 0) n = std::min(n, index_.Count() - startPacket);
    if (n <= 0) return kAudio_ParamError;  // the buffer cannot hold even one packet
    uint32_t got = 0;
    OSStatus st = source_.Read(index_.At(startPacket).offset, uint32_t(n) * bpp, out, &got);
    // 1002 bytes received make 250 packets of 4; the 2 left over are not reported.
    const uint32_t kept = got / bpp;
    if (st != noErr && kept == 0) return st;
    if (descriptions) {
        for (uint32_t i = 0; i < kept; ++i)
            descriptions[i] = AudioStreamPacketDescription{int64_t(i) * bpp, 0, bpp};
    }
    *ioNumPackets = kept;
    *ioNumBytes = kept * bpp;
    return noErr;
}

int64_t ContainerReader::PacketCount() const {
    if (index_.Count() >= 0) return index_.Count();
    // A constant-size stream of unknown length: what the source's size suggests.
    const int64_t size = source_.Size();
    if (size < 0 || index_.BytesPerPacket() == 0) return 0;
    // A 1044-byte source with data at 44 and 4-byte packets gives 250. The max covers a data
    // offset beyond the end of the source.
    return std::max<int64_t>(0, size - info_.dataOffset) / index_.BytesPerPacket();
}

int64_t ContainerReader::FrameCount() const {
    // The packet table's valid frames take precedence over a count worked out from the index.
    if (info_.packetTable) return info_.packetTable->mNumberValidFrames;
    if (index_.IsConstant()) return SaturatingMul(PacketCount(), index_.FramesPerPacket());
    return index_.TotalFrames();
}

int64_t ContainerReader::AudioByteCount() const {
    if (index_.IsConstant()) return SaturatingMul(PacketCount(), index_.BytesPerPacket());
    return index_.TotalBytes();
}

uint32_t ContainerReader::PacketSizeUpperBound() const {
    // A non-zero bound set by the reader wins, since its index may not have met the largest packet
    // yet.
    if (info_.packetSizeUpperBound) return info_.packetSizeUpperBound;
    return index_.MaxPacketSize();
}

}  // namespace ddat

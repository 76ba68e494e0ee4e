// Where a track's packets lie, and how whole packets are read from it. One interface for
// every way of knowing: a complete index built at open (this base class: WAVE, AIFF, CAF, MP4
// sample tables, scanned streams), or packets located on demand around what is read (by
// frame number, by arithmetic, by an index in the file, scanning forward), which derived
// locators do by keeping the stretch they read in the index.
//
// A locator that finds packets on demand may number the packets of a stretch from an
// estimate (a container that does not count its packets): numbers are consistent within what
// Index() holds, and a seek goes through PrepareSeek, which makes the stretch hold the frame.
#pragma once

#include <cstdint>
#include <vector>

#include <AudioToolbox/AudioFile.h>

#include "core/ByteSource.h"
#include "core/PacketIndex.h"

namespace ddat {

class PacketLocator {
public:
    // An index that is complete (or a constant one whose count the source's size tells).
    PacketLocator(ByteSource& source, PacketIndex index)
        : source_(source), index_(std::move(index)) {}
    virtual ~PacketLocator() = default;
    PacketLocator(const PacketLocator&) = delete;
    PacketLocator& operator=(const PacketLocator&) = delete;

    // The packets located so far: all of them once LengthKnown().
    const PacketIndex& Index() const { return index_; }

    // Packets in the stream; while the length is not known, the best estimate so far.
    virtual int64_t PacketCount() const;
    // Frames the packets hold, of the track's 'dfmt' (before priming and remainder are taken
    // off).
    virtual int64_t FrameCount() const;
    // Bytes of audio data.
    virtual int64_t ByteCount() const;
    // Whether PacketCount and FrameCount are exact.
    virtual bool LengthKnown() const { return index_.IsComplete(); }
    // No packet is larger; 0: the largest the index has met.
    virtual uint32_t SizeBound() const { return 0; }

    // For a seek to `frame` (of 'dfmt'): makes the index hold the packet with that frame and
    // the *prerollPackets before it. A locator that learns more of the stream as it goes may
    // raise *prerollPackets to what the packets there need.
    virtual OSStatus PrepareSeek(int64_t /*frame*/, int64_t* /*prerollPackets*/) { return noErr; }

    // Reads whole packets from startPacket into buffer (capacity *ioNumBytes) and describes
    // each in descriptions (may be null for constant-size packets). On return *ioNumPackets
    // and *ioNumBytes hold what was read: 0 packets at the end of the stream, fewer when the
    // data stops early (a truncated recording). Packets not yet located are located first.
    virtual OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                 AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                                 void* buffer);

protected:
    // Makes packets first to last located, as far as the stream has them; nothing to do for a
    // complete index.
    virtual OSStatus Cover(int64_t /*first*/, int64_t /*last*/) { return noErr; }

    ByteSource& source_;
    PacketIndex index_;

private:
    // One read for a run of constant-size packets.
    OSStatus ReadConstantPackets(int64_t startPacket, uint32_t capacity, uint32_t maxPackets,
                                 AudioStreamPacketDescription* descriptions, uint8_t* out,
                                 uint32_t* ioNumBytes, uint32_t* ioNumPackets);

    std::vector<uint8_t> gather_;  // a group of packets with gaps between them
};

}  // namespace ddat

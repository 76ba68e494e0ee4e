// Where a frame-wrapped track's PCM frames lie: in one element an edit unit, between the
// picture's. The track reads as linear PCM of one frame a packet; the locator maps frames to
// elements, which it keeps as a table: every element when the body was walked, or a stretch
// of them located through the index, each holding the frames the rates give its edit unit
// (an element that holds others has the whole body walked after all).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "containers/mxf/MxfEssence.h"
#include "containers/mxf/MxfIndex.h"
#include "core/PacketLocator.h"

namespace ddat {

// How frames lie in an element.
struct MxfSampleLayout {
    uint32_t frameBytes = 0;   // of one frame in the element (its block align)
    uint32_t headerBytes = 0;  // before the first frame
    // D-10's AES3 elements: eight 4-byte words a frame (the sample in bits 4 to 27, the channel
    // number below, the validity, user, channel-status and parity bits above), read as
    // `channels` samples of `bits`.
    bool aes3Words = false;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint32_t outFrameBytes = 0;  // of one frame as the track reads

    int64_t FramesIn(uint64_t elementBytes) const {
        return elementBytes < headerBytes ? 0 : int64_t((elementBytes - headerBytes) / frameBytes);
    }
};

// Edit units located through an index, and the frames the rates give each: unit k starts at
// frame round(k * framesNum / framesDen).
struct MxfUnitMap {
    // The file offset of unit k's element j (SIZE_MAX: of the unit's start); -1 when the index
    // or the body does not place it.
    std::function<OSStatus(int64_t k, size_t j, int64_t* at)> place;
    size_t elements = 0;  // a unit's, by the index's deltas; 0: none given (units are walked)
    size_t element = 0;   // the track's among them
    int64_t units = 0;
    uint64_t framesNum = 0;
    uint64_t framesDen = 1;

    int64_t FirstFrame(int64_t k) const;
    int64_t UnitOf(int64_t frame) const;
    int64_t FramesOf(int64_t k) const { return FirstFrame(k + 1) - FirstFrame(k); }
    // Unit k's element of the track (*found false when the index does not place it in the file
    // or no element of the track is there).
    OSStatus Element(ByteSource& source, const MxfTrackKey& key, int64_t k, MxfElement* e,
                     bool* found) const;
};

// Appends an element's frames to a table of elements, in pieces a packet entry can hold.
void AppendElementFrames(const MxfSampleLayout& layout, const MxfElement& e, int64_t frames,
                         PacketIndex* table);

class MxfFrameLocator final : public PacketLocator {
public:
    // A walk of the body's elements: every one, in `elements`.
    MxfFrameLocator(ByteSource& source, MxfSampleLayout layout, PacketIndex elements);
    // Through an index: `frames` in the stream; `walk` makes the whole table when an element
    // holds other frames than its unit's.
    MxfFrameLocator(ByteSource& source, MxfSampleLayout layout, MxfTrackKey key, MxfUnitMap units,
                    int64_t frames, std::function<OSStatus(PacketIndex*)> walk);

    OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                         AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                         void* buffer) override;

private:
    // Makes the table hold `frame`, and (through the index) the frames up to `last`.
    OSStatus Hold(int64_t frame, int64_t last);
    OSStatus WalkAll();
    // Reads n frames from `offset` (in the file) to out as the track reads them; *got frames.
    OSStatus ReadFrames(int64_t offset, uint32_t n, uint8_t* out, uint32_t* got);

    MxfSampleLayout layout_;
    MxfTrackKey key_;
    MxfUnitMap units_;
    bool walked_ = true;  // the table holds every element
    std::function<OSStatus(PacketIndex*)> walk_;
    PacketIndex elements_;
    std::vector<uint8_t> words_;  // AES3 words on their way to samples
};

}  // namespace ddat

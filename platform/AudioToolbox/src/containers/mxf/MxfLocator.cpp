/*
 * Serves audio frames out of essence elements, one frame as one packet. ReadPackets has Hold
 * provide a table that covers the next frame, looks the frame up in it and lets ReadFrames copy or
 * unpack the bytes. The table is either given whole at construction or built for a stretch of edit
 * units at a time through MxfUnitMap, which converts between units and frames and finds the
 * elements. When an element does not match the frame count the rates give, WalkAll replaces both
 * the table and the total.
 */
#include "containers/mxf/MxfLocator.h"

#include <algorithm>
#include <cstring>

namespace ddat {
namespace {

// Elements located through the index for one read, at most.
constexpr int64_t kStretchUnits = 64;
// Frames a table entry holds at most (an entry's size is 32 bits).
constexpr int64_t kPieceFrames = 1 << 16;
// How far a walk within one edit unit looks for the track's element.
constexpr int64_t kUnitWalkBytes = 16 << 20;

}  // namespace

// With framesNum 8008 and framesDen 5 (48000 Hz at 29.97) units start at frames 0, 1602, 3203,
// 4805, 6406 and 8008. The 128-bit product keeps large unit numbers from overflowing.
int64_t MxfUnitMap::FirstFrame(int64_t k) const {
    // Rounded to the nearest frame, as the five-unit sequences of 29.97 Hz count them.
    const unsigned __int128 n = (unsigned __int128)uint64_t(k) * framesNum * 2 + framesDen;
    return int64_t(n / ((unsigned __int128)framesDen * 2));
}

int64_t MxfUnitMap::UnitOf(int64_t frame) const {
    if (units <= 0 || framesNum == 0) return 0;
    // The division rounds down while FirstFrame rounds to the nearest, so this is only a guess: at
    // 8008/5, frame 3203 gives 1, and the loop below moves it to 2, which starts at 3203. A frame
    // past the end yields the last unit.
    int64_t k =
        int64_t((unsigned __int128)uint64_t(std::max<int64_t>(frame, 0)) * framesDen / framesNum);
    k = std::clamp<int64_t>(k, 0, units - 1);
    while (k + 1 < units && FirstFrame(k + 1) <= frame) ++k;
    while (k > 0 && FirstFrame(k) > frame) --k;
    return k;
}

OSStatus MxfUnitMap::Element(ByteSource& source, const MxfTrackKey& key, int64_t k, MxfElement* e,
                             bool* found) const {
    *found = false;
    int64_t at = -1;
    if (elements > 0) {
        // A negative place is no error: noErr comes back with found still false, which Hold takes
        // for a mismatch.
        if (OSStatus st = place(k, element, &at); st != noErr || at < 0) return st;
        return ElementAt(source, at, key, e, found);
    }
    // No deltas: the unit's triplets are walked to the track's.
    if (OSStatus st = place(k, SIZE_MAX, &at); st != noErr || at < 0) return st;
    int64_t next = -1;
    if (OSStatus st = place(k + 1, SIZE_MAX, &next); st != noErr) return st;
    // The next unit's start bounds the walk; when it has no usable place, a fixed span does.
    const int64_t end = next > at ? next : at + kUnitWalkBytes;
    return WalkElements(source, key, 0, at, end, [&](const MxfElement& found1) {
        *e = found1;
        *found = true;
        return false;
    });
}

void AppendElementFrames(const MxfSampleLayout& layout, const MxfElement& e, int64_t frames,
                         PacketIndex* table) {
    int64_t at = e.value + layout.headerBytes;
    // 150000 frames of 6 bytes become pieces of 65536, 65536 and 18928, the second 393216 bytes
    // after the first. The element's header is skipped once, ahead of the first piece.
    for (int64_t left = frames; left > 0;) {
        const int64_t n = std::min(left, kPieceFrames);
        table->Append(at, uint32_t(n * layout.frameBytes), uint32_t(n));
        at += n * layout.frameBytes;
        left -= n;
    }
}

MxfFrameLocator::MxfFrameLocator(ByteSource& source, MxfSampleLayout layout, PacketIndex elements)
    : PacketLocator(source, PacketIndex()), layout_(layout), elements_(std::move(elements)) {
    elements_.MarkComplete();
    const int64_t first = elements_.Count() > 0 ? elements_.At(0).offset : 0;
    index_.SetConstant(first, layout_.outFrameBytes, 1, elements_.TotalFrames());
}

MxfFrameLocator::MxfFrameLocator(ByteSource& source, MxfSampleLayout layout, MxfTrackKey key,
                                 MxfUnitMap units, int64_t frames,
                                 std::function<OSStatus(PacketIndex*)> walk)
    : PacketLocator(source, PacketIndex()),
      layout_(layout),
      key_(key),
      units_(units),
      walked_(false),
      walk_(std::move(walk)) {
    index_.SetConstant(0, layout_.outFrameBytes, 1, frames);
}

OSStatus MxfFrameLocator::WalkAll() {
    PacketIndex table;
    // The old table is replaced only after the walk succeeds, so a failed walk leaves it and
    // walked_ as they were.
    if (OSStatus st = walk_(&table); st != noErr) return st;
    elements_ = std::move(table);
    elements_.MarkComplete();
    walked_ = true;
    const int64_t first = elements_.Count() > 0 ? elements_.At(0).offset : 0;
    index_.SetConstant(first, layout_.outFrameBytes, 1, elements_.TotalFrames());
    return noErr;
}

OSStatus MxfFrameLocator::Hold(int64_t frame, int64_t last) {
    if (elements_.Count() > elements_.FirstPacket()) {
        const PacketLocation a = elements_.At(elements_.FirstPacket());
        const PacketLocation b = elements_.At(elements_.Count() - 1);
        if (frame >= a.firstFrame && frame < b.firstFrame + b.frames) return noErr;
    }
    // After a full walk there is nothing more to look up; ReadPackets finds the frame missing from
    // the table and stops.
    if (walked_) return noErr;
    // The units of the frames asked for, from the one that holds the first.
    const int64_t k0 = units_.UnitOf(frame);
    const int64_t k1 = std::min({units_.UnitOf(last), k0 + kStretchUnits - 1, units_.units - 1});
    // The table starts at k0 and its first frame, so frame numbers stay those of the whole track.
    elements_.StartTable(k0, units_.FirstFrame(k0));
    for (int64_t k = k0; k <= k1; ++k) {
        MxfElement e;
        bool found = false;
        if (OSStatus st = units_.Element(source_, key_, k, &e, &found); st != noErr) return st;
        // A missing element counts as -1, which the last unit's exception refuses as well, so a
        // gap leads to the full walk.
        const int64_t frames = found ? layout_.FramesIn(e.size) : -1;
        const int64_t expected = units_.FramesOf(k);
        // The last unit may hold fewer; any other must hold what the rates say.
        if (frames != expected && !(k == units_.units - 1 && frames >= 0 && frames < expected))
            return WalkAll();
        elements_.Append(e.value + layout_.headerBytes, uint32_t(frames * layout_.frameBytes),
                         uint32_t(frames));
    }
    return noErr;
}

OSStatus MxfFrameLocator::ReadFrames(int64_t offset, uint32_t n, uint8_t* out, uint32_t* got) {
    *got = 0;
    uint32_t bytes = 0;
    if (!layout_.aes3Words) {
        // This reads frameBytes a frame straight into a buffer that ReadPackets measures in
        // outFrameBytes, so the two must agree for such a layout.
        OSStatus st = source_.Read(offset, n * layout_.frameBytes, out, &bytes);
        *got = bytes / layout_.frameBytes;
        return st;
    }
    words_.resize(size_t(n) * layout_.frameBytes);
    OSStatus st = source_.Read(offset, uint32_t(words_.size()), words_.data(), &bytes);
    const uint32_t frames = bytes / layout_.frameBytes;
    const uint32_t sampleBytes = layout_.bits / 8;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* w = words_.data() + size_t(i) * layout_.frameBytes;
        // Source frames are frameBytes apart whatever the channel count, so words beyond
        // `channels` are skipped.
        for (uint32_t c = 0; c < layout_.channels; ++c, out += sampleBytes) {
            // The top `bits` of the 24-bit sample, little-endian.
            const uint32_t sample = (LoadLE32(w + 4 * c) >> 4) & 0xFFFFFF;
            // For 16 bits, the word 0x01234567 gives the sample 0x123456, then 0x1234, stored as
            // 34 12.
            const uint32_t v = sample >> (24 - layout_.bits);
            for (uint32_t b = 0; b < sampleBytes; ++b) out[b] = uint8_t(v >> (8 * b));
        }
    }
    *got = frames;
    return st;
}

OSStatus MxfFrameLocator::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                      AudioStreamPacketDescription* descriptions,
                                      uint32_t* ioNumPackets, void* buffer) {
    const uint32_t maxPackets = *ioNumPackets;
    const uint32_t capacity = *ioNumBytes;
    *ioNumPackets = 0;
    *ioNumBytes = 0;
    if (startPacket < 0) return kAudioFileInvalidPacketOffsetError;
    const int64_t total = index_.Count();
    if (maxPackets == 0 || startPacket >= total) return noErr;
    if (!buffer) return kAudio_ParamError;
    const uint32_t outBytes = layout_.outFrameBytes;
    // Whole frames only: 1000 bytes of room for 6-byte frames allow 166.
    const uint32_t want =
        uint32_t(std::min<int64_t>({maxPackets, total - startPacket, capacity / outBytes}));
    if (want == 0) return kAudio_ParamError;  // the buffer cannot hold even one frame
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < want) {
        const int64_t frame = startPacket + done;
        // An error after some frames were delivered is not returned; the call succeeds with the
        // shorter count.
        if (OSStatus st = Hold(frame, startPacket + want - 1); st != noErr) {
            if (done == 0) return st;
            break;
        }
        int64_t within = 0;
        const int64_t e = elements_.PacketForFrame(frame, &within);
        if (e < 0) break;
        const PacketLocation loc = elements_.At(e);
        if (within >= loc.frames) break;
        const uint32_t n = uint32_t(std::min<int64_t>(want - done, loc.frames - within));
        uint32_t got = 0;
        OSStatus st = ReadFrames(loc.offset + within * layout_.frameBytes, n,
                                 out + size_t(done) * outBytes, &got);
        // Counted before the status is tested, so frames that arrived along with an error are
        // still delivered.
        done += got;
        if (st != noErr && done == 0) return st;
        if (st != noErr || got < n) break;
        // A walk in the middle (the rates did not hold) may have counted the stream anew.
        if (int64_t(done) + startPacket >= index_.Count()) break;
    }
    // The frames the open counted are no longer there: the file shrank under the reader.
    if (done == 0) return kIOError;
    // Offsets count from the start of the caller's buffer, not from the file.
    if (descriptions)
        for (uint32_t i = 0; i < done; ++i)
            descriptions[i] = AudioStreamPacketDescription{int64_t(i) * outBytes, 0, outBytes};
    *ioNumPackets = done;
    *ioNumBytes = done * outBytes;
    return noErr;
}

}  // namespace ddat

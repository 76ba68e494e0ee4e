/*
 * Finds a track's essence elements, either by walking KLV triplets over a range or by testing the
 * one key at a given place. Both ways take headers from a ChunkWalker, classify the key and then
 * ask MxfTrackKey whether it is the track's. The walk sends its header, partition and resync reads
 * through one ReadAheadSource, and remembers from the last partition pack whether the elements
 * after it belong to the wanted body.
 */
#include "containers/mxf/MxfEssence.h"

#include <algorithm>
#include <cstring>

#include "containers/mxf/MxfPartition.h"
#include "core/ChunkWalker.h"

namespace ddat {
namespace {

MxfUl KeyOf(const ChunkHeader& h) {
    MxfUl k;
    std::memcpy(k.data(), h.key.data(), 16);
    return k;
}

}  // namespace

bool MxfTrackKey::Matches(const MxfUl& key) const {
    // Number 0x16010301 matches a key whose bytes 12 to 15 are 16 01 03 01. These bytes mean this
    // in essence keys alone, so callers classify the key first.
    if (number != 0) return LoadBE32(key.data() + 12) == number;
    // Sound items of the generic container and of D-10's content package.
    return key[12] == 0x16 || key[12] == 0x06;
}

OSStatus ReadAheadSource::Read(int64_t offset, uint32_t size, void* buffer, uint32_t* got) {
    *got = 0;
    if (offset < 0) return kAudioFilePositionError;
    // The whole range must lie in the window: with 4096 bytes held from 1000, a read of 16 at 5090
    // passes 5096 and refills from 5090.
    const bool inside =
        at_ >= 0 && offset >= at_ && offset + int64_t(size) <= at_ + int64_t(bytes_.size());
    if (!inside) {
        // Larger reads go straight through.
        if (size >= window_) return source_.Read(offset, size, buffer, got);
        bytes_.resize(window_);
        uint32_t n = 0;
        if (OSStatus st = source_.Read(offset, window_, bytes_.data(), &n); st != noErr) {
            // The buffer no longer holds what at_ described, so the window is dropped.
            at_ = -1;
            return st;
        }
        // Cut to what was read, so that later range tests don't count bytes the source never gave.
        bytes_.resize(n);
        at_ = offset;
    }
    const int64_t from = offset - at_;
    // Near the end of the source this gives fewer bytes than asked, with noErr; callers must look
    // at *got.
    const uint32_t n = uint32_t(std::clamp<int64_t>(int64_t(bytes_.size()) - from, 0, size));
    if (n) std::memcpy(buffer, bytes_.data() + from, n);
    *got = n;
    return noErr;
}

// Where a key could start from `from` on (the SMPTE label's first four bytes), before `end`;
// -1 when nowhere.
int64_t NextKey(ByteSource& source, int64_t from, int64_t end) {
    uint8_t buf[4096];
    while (from + 16 <= end) {
        const uint32_t want = uint32_t(std::min<int64_t>(sizeof buf, end - from));
        uint32_t got = 0;
        if (source.Read(from, want, buf, &got) != noErr || got < 4) return -1;
        for (uint32_t i = 0; i + 4 <= got; ++i)
            if (IsSmpteLabel({buf + i, 4})) return from + i;
        // Steps back three bytes so a label split between two blocks is still seen: after 4096
        // bytes, starts 0 to 4092 are tested and the next block begins at 4093. As got is at least
        // 4, the search always advances.
        from += got - 3;
    }
    return -1;
}

OSStatus WalkElements(ByteSource& source, const MxfTrackKey& key, uint32_t bodySid, int64_t start,
                      int64_t end, const std::function<bool(const MxfElement&)>& take) {
    ReadAheadSource ahead(source);
    // Elements met before any partition pack count as ours, as when the walk starts past the pack.
    bool ours = true;
    ChunkHeader h;
    OSStatus st = noErr;
    for (int64_t at = start; at >= 0 && at < end;) {
        ChunkWalker w(ahead, kKlvTriplets, at, end);
        // Ends the outer loop unless the damage branch below sets a new place to resume.
        at = -1;
        while (w.Next(&h, &st)) {
            const MxfUl k = KeyOf(h);
            // Damaged bytes: the walk picks up at the next key, as far as there is one.
            if (h.damaged || !IsSmpteLabel(k)) {
                // Searching from one byte past the bad key keeps the walk from finding the same
                // key again.
                at = NextKey(ahead, h.offset + 1, end);
                break;
            }
            const MxfKeyKind kind = ClassifyKey(k);
            if (kind == MxfKeyKind::kPartition) {
                if (PartitionKind(k) == 0x04) return noErr;  // the footer holds no essence
                MxfPartition p;
                OSStatus read = noErr;
                if (ReadPartition(ahead, h.offset, &p, &read))
                    ours = bodySid == 0 || p.bodySid == bodySid;
                if (read != noErr) return read;
                continue;
            }
            if (kind == MxfKeyKind::kRandomIndex) return noErr;
            if (ours && kind == MxfKeyKind::kEssence && key.Matches(k) &&
                !take(MxfElement{h.body, h.size}))
                return noErr;
        }
        if (st != noErr) return st;
    }
    return st;
}

OSStatus ElementAt(ByteSource& source, int64_t at, const MxfTrackKey& key, MxfElement* e,
                   bool* found) {
    *found = false;
    ChunkWalker w(source, kKlvTriplets, at);
    ChunkHeader h;
    OSStatus st = noErr;
    // Nothing readable at this place is no error in itself: *found stays false and *e is left
    // untouched.
    if (!w.Next(&h, &st) || h.damaged) return st;
    const MxfUl k = KeyOf(h);
    if (ClassifyKey(k) != MxfKeyKind::kEssence || !key.Matches(k)) return noErr;
    *e = MxfElement{h.body, h.size};
    *found = true;
    return noErr;
}

}  // namespace ddat

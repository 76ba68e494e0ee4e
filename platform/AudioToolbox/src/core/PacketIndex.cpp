/*
 * Finds a packet's bytes and frames from its number, and a packet from a frame number, by
 * multiplication for constant packets or from a compact table. SetConstant or StartTable chooses
 * the shape and clears the old contents; Append and AppendRun then grow the table. Offsets and
 * first frames are stored only once per block and summed up again from there. Table lookups move a
 * shared cursor although they are const, so threads that share an index must take turns.
 */
#include "core/PacketIndex.h"

#include <algorithm>

#include "core/Saturate.h"

namespace ddat {

void PacketIndex::SetConstant(int64_t dataOffset, uint32_t bytesPerPacket, uint32_t framesPerPacket,
                              int64_t count) {
    constant_ = true;
    complete_ = count >= 0;
    dataOffset_ = dataOffset;
    bytesPerPacket_ = bytesPerPacket;
    framesPerPacket_ = framesPerPacket;
    count_ = count;
    sizes_.clear();
    blocks_.clear();
    wide_.clear();
    lastN_ = -1;
}

void PacketIndex::StartTable(int64_t firstPacket, int64_t firstFrame) {
    constant_ = false;
    complete_ = false;
    count_ = 0;
    first_ = firstPacket;
    firstFrame_ = firstFrame;
    sizes_.clear();
    blocks_.clear();
    wide_.clear();
    commonFrames_ = 0;
    nextOffset_ = 0;
    gap_ = 0;
    maxSize_ = 0;
    totalBytes_ = 0;
    totalFrames_ = 0;
    // No cursor yet. Packet 0 equals lastN_ + 1 here, but it opens a block, so At walks to it and
    // does not use the stale last_.
    lastN_ = -1;
}

void PacketIndex::Reserve(size_t entries) {
    sizes_.reserve(entries);
    blocks_.reserve(entries / kBlockPackets + 1);
}

void PacketIndex::Append(int64_t offset, uint32_t size, uint32_t frames) {
    const size_t n = sizes_.size();
    if (n == 0) commonFrames_ = frames;
    // The bytes between packets (ADTS headers): those after the first are the common gap.
    if (n == 1 && offset > nextOffset_ && offset - nextOffset_ <= kMaxGap)
        gap_ = uint32_t(offset - nextOffset_);
    // Pushed before the packet itself is stored, so that wideStart still points at this packet's
    // own entry if it goes to wide_.
    if (n % kBlockPackets == 0)
        blocks_.push_back(Block{offset, firstFrame_ + totalFrames_, uint32_t(wide_.size())});
    // A block's first packet starts where its block says.
    const bool compact = size < kWide && frames == commonFrames_ &&
                         (n % kBlockPackets == 0 || offset == nextOffset_ + gap_);
    if (compact) {
        sizes_.push_back(uint16_t(size));
    } else {
        // The marker takes the value 65535, so 65534 bytes is the largest size stored compactly.
        sizes_.push_back(kWide);
        wide_.push_back(Wide{offset, size, frames});
    }
    nextOffset_ = SaturatingAdd(offset, size);
    maxSize_ = std::max(maxSize_, size);
    totalBytes_ += size;
    totalFrames_ += frames;
}

// Appending 200 small packets to an empty table sends packets 0 and 1 through Append, which
// settles the common frame count and gap. Packets 2 to 63 then go in one pass, 64 through Append
// to open its block, 65 to 127 in one pass, and so on.
void PacketIndex::AppendRun(int64_t offset, const uint32_t* sizes, size_t count, uint32_t frames) {
    size_t i = 0;
    while (i < count) {
        const size_t n = sizes_.size();
        // Packets that open a block or a table, change the frame count or follow a gap go
        // one at a time; so does a packet too large to be stored by its size alone.
        if (n < 2 || n % kBlockPackets == 0 || frames != commonFrames_ || gap_ != 0 ||
            offset != nextOffset_ || sizes[i] >= kWide) {
            Append(offset, sizes[i], frames);
            offset = nextOffset_;
            ++i;
            continue;
        }
        // The rest of the block: sizes alone.
        const size_t stop = std::min(count, i + (kBlockPackets - n % kBlockPackets));
        const size_t from = i;
        int64_t bytes = 0;
        uint32_t largest = maxSize_;
        // The check above has passed sizes[i], so this takes at least one packet and the outer
        // loop always advances.
        for (; i < stop && sizes[i] < kWide; ++i) {
            sizes_.push_back(uint16_t(sizes[i]));
            bytes += sizes[i];
            largest = std::max(largest, sizes[i]);
        }
        maxSize_ = largest;
        totalBytes_ += bytes;
        totalFrames_ += int64_t(frames) * int64_t(i - from);
        nextOffset_ = offset = SaturatingAdd(offset, bytes);
    }
}

// Needs n to be a stored packet at or after the start of block b, as the loop has no other exit.
// For packet 130 it starts at 128 and takes two steps. It leaves the cursor on n for At.
PacketLocation PacketIndex::Walk(size_t b, int64_t n) const {
    const Block& block = blocks_[b];
    size_t wide = block.wideStart;
    int64_t offset = block.offset;
    int64_t firstFrame = block.firstFrame;
    for (int64_t j = int64_t(b * kBlockPackets);; ++j) {
        PacketLocation here{offset, sizes_[size_t(j)], commonFrames_, firstFrame};
        if (sizes_[size_t(j)] == kWide) {
            const Wide& w = wide_[wide++];
            here = PacketLocation{w.offset, w.size, w.frames, firstFrame};
        }
        if (j == n) {
            lastN_ = n;
            last_ = here;
            lastWide_ = uint32_t(wide);
            return here;
        }
        offset = SaturatingAdd(here.offset, int64_t(here.size) + gap_);
        firstFrame += here.frames;
    }
}

bool PacketIndex::Has(int64_t n) const {
    if (n < 0) return false;
    if (constant_) return count_ < 0 || n < count_;
    return n >= first_ && n - first_ < int64_t(sizes_.size());
}

PacketLocation PacketIndex::At(int64_t n) const {
    if (constant_) {
        // A stream of unknown length has every packet number; far ones lie beyond any source.
        return PacketLocation{SaturatingAdd(dataOffset_, SaturatingMul(n, bytesPerPacket_)),
                              bytesPerPacket_, framesPerPacket_,
                              SaturatingMul(n, framesPerPacket_)};
    }
    // From here n counts from the table's first packet, as lastN_ does. Has must be true for the
    // packet, since sizes_ is read without a bounds check.
    n -= first_;
    if (n == lastN_) return last_;
    // A block's first packet is left to Walk: it may be stored by size alone even when it does not
    // follow the packet before it, and only its block knows the offset.
    if (n == lastN_ + 1 && size_t(n) % kBlockPackets != 0) {
        // The packet after the last one asked for.
        PacketLocation next{SaturatingAdd(last_.offset, int64_t(last_.size) + gap_),
                            sizes_[size_t(n)], commonFrames_, last_.firstFrame + last_.frames};
        if (sizes_[size_t(n)] == kWide) {
            const Wide& w = wide_[lastWide_++];
            next = PacketLocation{w.offset, w.size, w.frames, next.firstFrame};
        }
        lastN_ = n;
        last_ = next;
        return next;
    }
    return Walk(size_t(n) / kBlockPackets, n);
}

int64_t PacketIndex::PacketForFrame(int64_t f, int64_t* frameInPacket) const {
    if (f < 0) f = 0;
    if (constant_) {
        if (framesPerPacket_ == 0 || count_ == 0) return -1;
        int64_t n = f / framesPerPacket_;
        // With 1024 frames a packet, frame 5000 is frame 904 of packet 4. If only 3 packets exist,
        // the answer is packet 2 with position 2952, past that packet's end.
        if (count_ > 0 && n >= count_) n = count_ - 1;
        *frameInPacket = f - n * framesPerPacket_;
        return n;
    }
    if (sizes_.empty()) return -1;
    // The last block, then the last packet in it, whose first frame is at or before f.
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), f,
                               [](int64_t frame, const Block& b) { return frame < b.firstFrame; });
    // If blocks start at frames 0, 65536 and 131072, frame 70000 makes upper_bound stop at the
    // third, and one step back gives block 1.
    const size_t b = it == blocks_.begin() ? 0 : size_t(it - blocks_.begin()) - 1;
    const int64_t end = std::min<int64_t>(int64_t((b + 1) * kBlockPackets), Count() - first_);
    int64_t n = int64_t(b * kBlockPackets);
    // Puts the cursor on the block's first packet, so each At below moves on by one without
    // another walk.
    PacketLocation at = Walk(b, n);
    while (n + 1 < end) {
        const PacketLocation next = At(first_ + n + 1);
        // An equal first frame does not stop the search, so packets of zero frames are passed over
        // in favour of the one after them.
        if (next.firstFrame > f) break;
        at = next;
        ++n;
    }
    *frameInPacket = f - at.firstFrame;
    return first_ + n;
}

int64_t PacketIndex::TotalBytes() const {
    if (constant_) return count_ > 0 ? SaturatingMul(count_, bytesPerPacket_) : 0;
    return totalBytes_;
}

int64_t PacketIndex::TotalFrames() const {
    if (constant_) return count_ > 0 ? SaturatingMul(count_, framesPerPacket_) : 0;
    return totalFrames_;
}

}  // namespace ddat

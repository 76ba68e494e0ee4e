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
    entries_.clear();
    firstFrames_.clear();
}

void PacketIndex::StartTable() {
    constant_ = false;
    complete_ = false;
    count_ = 0;
    entries_.clear();
    firstFrames_.clear();
    maxSize_ = 0;
    totalBytes_ = 0;
    totalFrames_ = 0;
}

void PacketIndex::Append(int64_t offset, uint32_t size, uint32_t frames) {
    entries_.push_back(Entry{offset, size, frames});
    firstFrames_.push_back(totalFrames_);
    maxSize_ = std::max(maxSize_, size);
    totalBytes_ += size;
    totalFrames_ += frames;
}

bool PacketIndex::Has(int64_t n) const {
    if (n < 0) return false;
    if (constant_) return count_ < 0 || n < count_;
    return n < int64_t(entries_.size());
}

PacketLocation PacketIndex::At(int64_t n) const {
    if (constant_) {
        // A stream of unknown length has every packet number; far ones lie beyond any source.
        return PacketLocation{SaturatingAdd(dataOffset_, SaturatingMul(n, bytesPerPacket_)),
                              bytesPerPacket_, framesPerPacket_,
                              SaturatingMul(n, framesPerPacket_)};
    }
    const Entry& e = entries_[size_t(n)];
    return PacketLocation{e.offset, e.size, e.frames, firstFrames_[size_t(n)]};
}

int64_t PacketIndex::PacketForFrame(int64_t f, int64_t* frameInPacket) const {
    if (f < 0) f = 0;
    if (constant_) {
        if (framesPerPacket_ == 0 || count_ == 0) return -1;
        int64_t n = f / framesPerPacket_;
        if (count_ > 0 && n >= count_) n = count_ - 1;
        *frameInPacket = f - n * framesPerPacket_;
        return n;
    }
    if (entries_.empty()) return -1;
    // The last packet whose first frame is at or before f.
    auto it = std::upper_bound(firstFrames_.begin(), firstFrames_.end(), f);
    int64_t n = int64_t(it - firstFrames_.begin()) - 1;
    if (n < 0) n = 0;
    *frameInPacket = f - firstFrames_[size_t(n)];
    return n;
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

/*
 * Steps through a Matroska segment element by element and hands out the blocks of one track. Start
 * sets the position and Next moves it on: a cluster header sets the state (offset, end, base
 * timestamp) that later blocks are read against, other elements are stepped over by their size,
 * and a block goes to ReadBlock, directly or through ReadGroup. Where the bytes make no element,
 * FindCluster scans for the next cluster id and the walk resumes there. All of them read through
 * one shared window, so the order of reads decides how long a returned block's bytes stay valid.
 */
#include "containers/mkv/MkvWalk.h"

#include <cstring>

#include "containers/mkv/Ebml.h"

namespace ddat {
namespace {

// A block larger than this is not believed (an audio frame is at most a few megabytes).
constexpr uint64_t kMaxBlock = 64 << 20;
constexpr uint32_t kSearchStep = 64 << 10;
constexpr uint8_t kClusterId[4] = {0x1F, 0x43, 0xB6, 0x75};

struct Header {
    ChunkHeader h;
    uint32_t length = 0;
};

// The element header at offset; false when there is none (the end, or bytes that are none).
OSStatus HeaderAt(ReadWindow& w, int64_t offset, Header* out, bool* ok) {
    *ok = false;
    std::span<const uint8_t> b;
    if (OSStatus st = w.Get(offset, kEbmlElements.headerBytes, &b); st != noErr) return st;
    ByteCursor c(b);
    out->h = ChunkHeader{};
    // A damaged header is no error here: ok stays false and the caller decides, Next by searching
    // on and ReadGroup by stopping.
    if (!ReadEbmlHeader(c, &out->h, &out->length) || out->h.damaged) return noErr;
    out->h.offset = offset;
    out->h.body = offset + out->length;
    *ok = true;
    return noErr;
}

}  // namespace

void MkvWalk::Start(int64_t offset) {
    // With inCluster_ cleared, no block is taken until a cluster header has been passed, so an
    // offset inside a cluster yields nothing before the next one.
    at_ = offset;
    inCluster_ = false;
    clusterOffset_ = offset;
}

OSStatus MkvWalk::Next(MkvBlockInfo* block, bool* ended) {
    *ended = false;
    const int64_t size = window_.Source().Size();
    // With neither a segment end nor a known source size, end stays negative and sets no bound on
    // the walk.
    const int64_t end = end_ >= 0 ? end_ : size;
    for (;;) {
        if (at_ < 0 || (end >= 0 && at_ >= end)) {
            *ended = true;
            return noErr;
        }
        if (inCluster_ && clusterEnd_ >= 0 && at_ >= clusterEnd_) inCluster_ = false;
        Header e;
        bool ok = false;
        if (OSStatus st = HeaderAt(window_, at_, &e, &ok); st != noErr) return st;
        if (!ok) {
            // Bytes that are no element: on at the next cluster.
            int64_t next = 0, ts = 0;
            bool found = false;
            // The search starts at at_ + 1, so a position that failed is not tried again and the
            // loop cannot stand still.
            if (OSStatus st = FindCluster(at_ + 1, end, &next, &ts, &found); st != noErr) return st;
            if (!found) {
                *ended = true;
                return noErr;
            }
            at_ = next;
            inCluster_ = false;
            continue;
        }
        const ChunkHeader& h = e.h;
        // Clamping to half the range keeps a huge declared size from overflowing the sum; -1 marks
        // an unknown size.
        const int64_t bodyEnd =
            h.sizeUnknown ? -1 : h.body + int64_t(std::min<uint64_t>(h.size, INT64_MAX / 2));
        if (h.id == ebml::kCluster) {
            inCluster_ = true;
            clusterOffset_ = h.offset;
            clusterEnd_ = bodyEnd;
            // Until this cluster's own timestamp is read, its blocks count from 0 rather than from
            // the previous cluster's time.
            clusterTs_ = 0;
            at_ = h.body;
            continue;
        }
        if (!inCluster_ || IsTopLevelId(h.id)) {
            // Cues, tags and the like between clusters; an unknown size goes to the end.
            inCluster_ = false;
            if (bodyEnd < 0) {
                *ended = true;
                return noErr;
            }
            at_ = bodyEnd;
            continue;
        }
        if (bodyEnd < 0) {
            // Only clusters may have no size: what follows is found again by its id.
            at_ = h.body;
            inCluster_ = false;
            continue;
        }
        if (size >= 0 && bodyEnd > size) {
            // Cut off by the end of the file.
            *ended = true;
            return noErr;
        }
        // The position moves on before the contents are read, so whatever comes of this element,
        // the next call begins behind it.
        at_ = bodyEnd;
        if (h.id == ebml::kTimestamp) {
            std::span<const uint8_t> b;
            uint64_t ts = 0;
            if (OSStatus st = window_.Get(h.body, uint32_t(std::min<uint64_t>(h.size, 8)), &b);
                st != noErr)
                return st;
            // The clamp leaves room to add a block's relative timestamp without overflow. An
            // overlong or unreadable value leaves clusterTs_ as it was.
            if (h.size <= 8 && EbmlUnsigned(b, &ts))
                clusterTs_ = int64_t(std::min<uint64_t>(ts, INT64_MAX / 4));
            continue;
        }
        if (h.id != ebml::kSimpleBlock && h.id != ebml::kBlockGroup) continue;
        bool ours = false;
        *block = MkvBlockInfo{};
        const OSStatus st = h.id == ebml::kSimpleBlock
                                ? ReadBlock(h.body, h.size, true, block, &ours)
                                : ReadGroup(h.body, h.size, block, &ours);
        if (st != noErr) return st;
        if (ours) return noErr;
    }
}

OSStatus MkvWalk::ReadBlock(int64_t body, uint64_t size, bool, MkvBlockInfo* block, bool* ours) {
    *ours = false;
    std::span<const uint8_t> head;
    // Sixteen bytes cover the longest head: a track number of up to 8 bytes, 2 of timestamp and 1
    // of flags. Blocks of other tracks are turned away on this alone, before their whole body is
    // asked for.
    if (OSStatus st = window_.Get(body, uint32_t(std::min<uint64_t>(size, 16)), &head); st != noErr)
        return st;
    MkvBlockHead bh;
    if (!ParseMkvBlockHead(head, &bh) || (track_ != 0 && bh.track != track_)) return noErr;
    *ours = true;
    block->track = bh.track;
    block->timestamp = clusterTs_ + bh.timestamp;
    block->bodyOffset = body;
    if (track_ == 0) return noErr;
    // The block still counts as ours, so the caller learns the time at which frames are missing.
    if (size > kMaxBlock) {
        block->damaged = true;
        return noErr;
    }
    std::span<const uint8_t> bytes;
    if (OSStatus st = window_.Get(body, uint32_t(size), &bytes); st != noErr) return st;
    if (bytes.size() < size || !ParseMkvLacing(bytes, bh, &block->frames)) {
        block->damaged = true;
        block->frames.clear();
        return noErr;
    }
    block->body = bytes;
    return noErr;
}

OSStatus MkvWalk::ReadGroup(int64_t body, uint64_t size, MkvBlockInfo* block, bool* ours) {
    *ours = false;
    // The group's children: the block, its duration, its discard padding.
    int64_t at = body;
    const int64_t end = body + int64_t(size);
    int64_t blockBody = -1;
    uint64_t blockSize = 0;
    int64_t padding = 0;
    while (at < end) {
        Header e;
        bool ok = false;
        if (OSStatus st = HeaderAt(window_, at, &e, &ok); st != noErr) return st;
        // A child that cannot be measured ends the scan, but a block found before it is still
        // delivered.
        if (!ok || e.h.sizeUnknown || e.h.size > uint64_t(end - e.h.body)) break;
        if (e.h.id == ebml::kBlock) {
            blockBody = e.h.body;
            blockSize = e.h.size;
        } else if (e.h.id == ebml::kDiscardPadding && e.h.size <= 8) {
            std::span<const uint8_t> b;
            if (OSStatus st = window_.Get(e.h.body, uint32_t(e.h.size), &b); st != noErr) return st;
            if (!EbmlSigned(b, &padding)) padding = 0;
        }
        at = e.h.body + int64_t(e.h.size);
    }
    if (blockBody < 0) return noErr;
    // The block is read last because its body points into the window: fetching another child
    // afterwards could move the window from under it.
    if (OSStatus st = ReadBlock(blockBody, blockSize, false, block, ours); st != noErr) return st;
    block->discardPadding = padding;
    return noErr;
}

OSStatus MkvWalk::FindCluster(int64_t from, int64_t limit, int64_t* offset, int64_t* timestamp,
                              bool* found) {
    *found = false;
    for (int64_t at = std::max<int64_t>(from, 0); limit < 0 || at < limit;) {
        std::span<const uint8_t> b;
        if (OSStatus st = window_.Get(at, kSearchStep, &b, kSearchStep / 4); st != noErr) return st;
        if (b.size() < 4) return noErr;
        // A candidate near the window's end is looked at again from the next window.
        const bool last = b.size() < kSearchStep / 4;
        // Short of the last window, the final 32 bytes are left for the next one, so that a
        // candidate has its first child in view. With 65536 bytes read, positions 0 to 65503 are
        // tested and the next window starts at 65504. In the last window only room for the 4-byte
        // id is kept.
        const size_t scan = last ? b.size() - 3 : b.size() - 32;
        size_t i = 0;
        for (; i < scan; ++i) {
            if (b[i] != kClusterId[0] || std::memcmp(b.data() + i, kClusterId, 4) != 0) continue;
            const int64_t candidate = at + int64_t(i);
            if (limit >= 0 && candidate >= limit) return noErr;
            // A cluster's first child is its timestamp (after a CRC-32 of the cluster).
            std::vector<uint8_t> copy(b.begin() + i, b.begin() + std::min(b.size(), i + 32));
            ByteCursor c(copy);
            ChunkHeader h, t;
            uint32_t n = 0, m = 0;
            uint64_t ts = 0;
            std::span<const uint8_t> value;
            bool child = ReadEbmlHeader(c, &h, &n) && !h.damaged && ReadEbmlHeader(c, &t, &m);
            if (child && t.id == ebml::kCrc32 && t.size == 4)
                child = c.Skip(4) && ReadEbmlHeader(c, &t, &m);
            // The four id bytes can also occur by chance inside audio data, so a match counts only
            // if a readable timestamp follows.
            if (child && t.id == ebml::kTimestamp && t.size <= 8 &&
                c.Bytes(size_t(t.size), &value) && EbmlUnsigned(value, &ts)) {
                *offset = candidate;
                *timestamp = int64_t(std::min<uint64_t>(ts, INT64_MAX / 4));
                *found = true;
                return noErr;
            }
        }
        if (last) return noErr;
        at += int64_t(i);
    }
    return noErr;
}

OSStatus MkvWalk::FindLastCluster(int64_t from, int64_t limit, int64_t* offset, bool* found) {
    *found = false;
    // Looks back in growing steps and lists every cluster from there to the limit, keeping the
    // last. With from 0 and limit 1000000, the passes start at 934464, 737856 and 0. Since each
    // pass runs up to the limit, the first one that finds anything has found the last cluster.
    for (int64_t step = kSearchStep;; step *= 4) {
        const int64_t start = std::max(from, limit - step);
        int64_t at = start, ts = 0, o = 0;
        for (bool f = true; f;) {
            if (OSStatus st = FindCluster(at, limit, &o, &ts, &f); st != noErr) return st;
            if (f) {
                *offset = o;
                *found = true;
                at = o + 4;
            }
        }
        if (*found || start <= from) return noErr;
    }
}

}  // namespace ddat

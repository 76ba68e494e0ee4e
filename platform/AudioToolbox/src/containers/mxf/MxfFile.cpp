#include "containers/mxf/MxfFile.h"

#include <algorithm>
#include <cstring>

#include "containers/mxf/MxfEssence.h"

namespace ddat {
namespace {

// A run-in before the header partition is at most this long.
constexpr size_t kMaxRunIn = 65536;
// Header metadata of more than this is not believed (it is read whole into memory).
constexpr uint64_t kMaxMetadataBytes = 64 << 20;
// Nor an index table segment of more (a local set of 2-byte lengths says far less).
constexpr uint64_t kMaxSegmentBytes = 16 << 20;
// A chain of previous partitions longer than this is no chain.
constexpr size_t kMaxPartitions = 1 << 20;

MxfUl KeyOf(const ChunkHeader& h) {
    MxfUl k;
    std::memcpy(k.data(), h.key.data(), 16);
    return k;
}

// How much a partition's metadata says: a closed one is final, a complete one has every
// property; the footer's is the latest.
int MetadataRank(const MxfPartition& p) {
    return (PartitionClosed(p.key) ? 4 : 0) + (PartitionComplete(p.key) ? 2 : 0) +
           (PartitionKind(p.key) == 0x04 ? 1 : 0);
}

}  // namespace

bool MxfFile::Open(std::span<const uint8_t> prefix, Refusal* refusal) {
    base_ = -1;
    for (size_t i = 0; i + 16 <= prefix.size() && i <= kMaxRunIn; ++i) {
        if (prefix[i] != 0x06 || !IsSmpteLabel(prefix.subspan(i))) continue;
        MxfUl key;
        std::memcpy(key.data(), prefix.data() + i, 16);
        if (ClassifyKey(key) == MxfKeyKind::kPartition && PartitionKind(key) == 0x02) {
            base_ = int64_t(i);
            break;
        }
    }
    MxfPartition header;
    OSStatus st = noErr;
    if (base_ < 0 || !ReadPartition(source_, base_, &header, &st)) {
        refusal->Set(st != noErr ? st : kAudioFileInvalidChunkError,
                     st != noErr ? "" : "no header partition pack");
        return false;
    }
    if ((st = FindPartitions(header)) != noErr) {
        refusal->status = st;
        return false;
    }
    // The metadata of the partition that says the most; the header's when no other has any.
    size_t chosen = 0;
    for (size_t i = 0; i < partitions_.size(); ++i)
        if (partitions_[i].headerBytes > 0 &&
            MetadataRank(partitions_[i]) > MetadataRank(partitions_[chosen]))
            chosen = i;
    metadataComplete_ = PartitionComplete(partitions_[chosen].key);
    const int64_t size = source_.Size();
    for (size_t i = 0; i < partitions_.size(); ++i) {
        const int64_t end = i + 1 < partitions_.size() ? partitions_[i + 1].at : size;
        if ((st = Survey(partitions_[i], end, i == chosen, refusal)) != noErr) return false;
    }
    essenceEnd_ =
        known_ && PartitionKind(partitions_.back().key) == 0x04 ? partitions_.back().at : size;
    BuildMxfStructure(metadata_, &structure_);
    return true;
}

// Every partition, from the random index pack or the footer's chain back to the header; the
// header alone when neither leads there.
OSStatus MxfFile::FindPartitions(const MxfPartition& header) {
    const int64_t size = source_.Size();
    OSStatus st = noErr;
    const std::vector<MxfRipEntry> rip = ReadRandomIndex(source_);
    if (!rip.empty() && rip.front().offset == 0) {
        for (const MxfRipEntry& e : rip) {
            MxfPartition p;
            if (e.offset > uint64_t(size - base_) ||
                !ReadPartition(source_, base_ + int64_t(e.offset), &p, &st)) {
                if (st != noErr) return st;
                partitions_.clear();
                break;
            }
            partitions_.push_back(p);
        }
        known_ = !partitions_.empty();
    }
    if (!known_ && header.footer > 0 && header.footer < uint64_t(size - base_)) {
        std::vector<MxfPartition> chain;
        uint64_t at = header.footer;
        while (chain.size() < kMaxPartitions) {
            MxfPartition p;
            if (!ReadPartition(source_, base_ + int64_t(at), &p, &st)) break;
            chain.push_back(p);
            if (at == 0) {
                known_ = true;
                break;
            }
            if (p.previous >= at) break;
            at = p.previous;
        }
        if (st != noErr) return st;
        if (known_) partitions_.assign(chain.rbegin(), chain.rend());
    }
    if (!known_) partitions_.assign(1, header);
    return noErr;
}

// Walks what follows a partition pack up to `end`: fill, header metadata (read when wanted),
// index table segments, and then the partition's essence, whose start is noted for its body.
OSStatus MxfFile::Survey(const MxfPartition& p, int64_t end, bool metadata, Refusal* refusal) {
    // A pack, its fill and the start of what follows mostly lie in one window.
    ReadAheadSource ahead(source_);
    int64_t at = p.end;
    int64_t essence = end;
    ChunkHeader h;
    OSStatus st = noErr;
    for (bool more = true; more;) {
        ChunkWalker w(ahead, kKlvTriplets, at, end);
        more = false;
        while (w.Next(&h, &st)) {
            if (h.damaged) break;
            const MxfKeyKind kind = ClassifyKey(KeyOf(h));
            if (kind == MxfKeyKind::kFill || kind == MxfKeyKind::kMetadataSet) continue;
            if (kind == MxfKeyKind::kPrimer) {
                int64_t metadataEnd = end;
                if (p.headerBytes > 0 && p.headerBytes < uint64_t(end - h.offset))
                    metadataEnd = h.offset + int64_t(p.headerBytes);
                if (metadata) {
                    if ((st = ReadMetadata(h.offset, metadataEnd, refusal)) != noErr) return st;
                    metadata = false;
                }
                // The sets are passed over at once when the pack counts them.
                if (metadataEnd < end) {
                    at = metadataEnd;
                    more = true;
                    break;
                }
                continue;
            }
            if (kind == MxfKeyKind::kIndexSegment) {
                if (h.size > kMaxSegmentBytes || w.RunsPastEnd(h) ||
                    h.body + int64_t(h.size) > end) {
                    if (indexFault_.empty())
                        indexFault_ = "an index table segment at byte " + std::to_string(h.offset) +
                                      " runs past its partition";
                    continue;
                }
                std::vector<uint8_t> value(size_t(h.size));
                uint32_t got = 0;
                if ((st = source_.Read(h.body, uint32_t(h.size), value.data(), &got)) != noErr)
                    return st;
                MxfIndexSegment s;
                std::string why;
                if (got == h.size && ParseIndexSegment({value.data(), got}, &s, &why))
                    indexes_[s.indexSid].Add(std::move(s));
                else if (indexFault_.empty())
                    indexFault_ = why;
                continue;
            }
            essence = h.offset;
            break;
        }
        if (st != noErr) return st;
    }
    if (p.at == base_) scanStart_ = essence;
    if (p.bodySid != 0 && essence < end)
        bodies_[p.bodySid].Add(MxfBody::Part{essence, end, p.bodyOffset});
    return noErr;
}

// Reads the header metadata from its primer pack up to `end` (or, the pack's count aside, up to
// the first triplet that is no metadata).
OSStatus MxfFile::ReadMetadata(int64_t primer, int64_t end, Refusal* refusal) {
    // Without a count the sets are walked to find where they stop.
    ChunkWalker w(source_, kKlvTriplets, primer, end);
    ChunkHeader h;
    OSStatus st = noErr;
    int64_t stop = primer;
    while (w.Next(&h, &st)) {
        const MxfKeyKind kind = ClassifyKey(KeyOf(h));
        if (h.damaged || (kind != MxfKeyKind::kPrimer && kind != MxfKeyKind::kMetadataSet &&
                          kind != MxfKeyKind::kFill))
            break;
        stop = std::min<int64_t>(end, w.NextOffset() < 0 ? end : w.NextOffset());
    }
    if (st != noErr) return st;
    const uint64_t bytes = uint64_t(std::max<int64_t>(0, std::min(stop, source_.Size()) - primer));
    if (bytes > kMaxMetadataBytes)
        return refusal->Set(
            kAudioFileInvalidChunkError,
            "header metadata of " + std::to_string(bytes) + " bytes is not believed");
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    uint32_t got = 0;
    if ((st = source_.Read(primer, uint32_t(bytes), raw.data(), &got)) != noErr) return st;
    raw.resize(got);
    std::string why;
    if ((st = metadata_.Parse(std::move(raw), primer, &why)) != noErr) return refusal->Set(st, why);
    return noErr;
}

const MxfBody& MxfFile::Body(uint32_t sid) const {
    static const MxfBody kNone;
    const auto it = bodies_.find(sid);
    return it == bodies_.end() ? kNone : it->second;
}

const MxfIndex& MxfFile::Index(uint32_t sid) const {
    static const MxfIndex kNone;
    const auto it = indexes_.find(sid);
    return it == indexes_.end() ? kNone : it->second;
}

}  // namespace ddat

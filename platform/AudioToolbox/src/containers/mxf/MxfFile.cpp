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
// A pack, its fill and an index table segment of a few hundred units: one read.
constexpr uint32_t kSurveyWindow = 8192;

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
    if ((st = FindPartitions(header)) != noErr ||
        (st = Pack(source_, parts_.size() - 1)) != noErr) {
        refusal->status = st;
        return false;
    }
    // A random index pack whose last partition is none lists no partitions of this file.
    if (parts_.back().pack.end == parts_.back().at && (st = ForgetPartitions(header)) != noErr) {
        refusal->status = st;
        return false;
    }
    // The footer's metadata where it has any and says more; else the header's.
    const MxfPartition& last = parts_.back().pack;
    const size_t chosen =
        parts_.size() > 1 && last.headerBytes > 0 && MetadataRank(last) > MetadataRank(header)
            ? parts_.size() - 1
            : 0;
    metadataComplete_ = PartitionComplete(parts_[chosen].pack.key);
    if ((st = Survey(chosen, true, refusal)) != noErr || (st = Survey(0)) != noErr) {
        if (refusal->status == noErr) refusal->status = st;
        return false;
    }
    scanStart_ = parts_[0].essence;
    const bool footer = known_ && PartitionKind(last.key) == 0x04;
    essenceEnd_ = footer ? parts_.back().at : source_.Size();
    BuildMxfStructure(metadata_, &structure_);
    return true;
}

// Every partition, from the random index pack or the footer's chain back to the header; the
// header alone when neither leads there.
OSStatus MxfFile::FindPartitions(const MxfPartition& header) {
    const int64_t size = source_.Size();
    OSStatus st = noErr;
    const std::vector<MxfRipEntry> rip = ReadRandomIndex(source_);
    if (!rip.empty() && rip.front().offset == 0 && rip.back().offset < uint64_t(size - base_)) {
        for (const MxfRipEntry& e : rip) {
            Part p;
            p.at = base_ + int64_t(e.offset);
            p.bodySid = e.bodySid;
            parts_.push_back(p);
        }
        known_ = true;
    }
    if (!known_ && header.footer > 0 && header.footer < uint64_t(size - base_)) {
        std::vector<Part> chain;
        uint64_t at = header.footer;
        while (chain.size() < kMaxPartitions) {
            Part p;
            if (!ReadPartition(source_, base_ + int64_t(at), &p.pack, &st)) break;
            p.at = p.pack.at;
            p.bodySid = p.pack.bodySid;
            p.packRead = true;
            chain.push_back(p);
            if (at == 0) {
                known_ = true;
                break;
            }
            if (p.pack.previous >= at) break;
            at = p.pack.previous;
        }
        if (st != noErr) return st;
        if (known_) parts_.assign(chain.rbegin(), chain.rend());
    }
    if (!known_) return ForgetPartitions(header);
    parts_[0].pack = header;
    parts_[0].packRead = true;
    return noErr;
}

OSStatus MxfFile::ForgetPartitions(const MxfPartition& header) {
    known_ = false;
    Part p;
    p.at = base_;
    p.bodySid = header.bodySid;
    p.pack = header;
    p.packRead = true;
    parts_.assign(1, p);
    return noErr;
}

OSStatus MxfFile::Pack(ByteSource& source, size_t i) {
    Part& p = parts_[i];
    if (p.packRead) return noErr;
    OSStatus st = noErr;
    if (!ReadPartition(source, p.at, &p.pack, &st)) {
        if (st != noErr) return st;
        // No pack where the index said: a partition of nothing.
        p.pack = MxfPartition{};
        p.pack.at = p.at;
        p.pack.end = p.at;
        p.pack.bodySid = p.bodySid;
    }
    p.packRead = true;
    return noErr;
}

OSStatus MxfFile::Survey(size_t i, bool metadata, Refusal* refusal) {
    Part& part = parts_[i];
    if (part.surveyed && !metadata) return noErr;
    // The pack and what follows it, in one read mostly.
    ReadAheadSource ahead(source_, kSurveyWindow);
    if (OSStatus st = Pack(ahead, i); st != noErr) return st;
    const MxfPartition& p = part.pack;
    const int64_t end = i + 1 < parts_.size() ? parts_[i + 1].at : source_.Size();
    int64_t at = p.end;
    int64_t essence = end;
    std::vector<MxfIndexSegment> segments;
    ChunkHeader h;
    OSStatus st = noErr;
    for (bool more = at < end; more;) {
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
                    if ((st = ReadMetadata(ahead, h.offset, metadataEnd, refusal)) != noErr)
                        return st;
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
                if ((st = ahead.Read(h.body, uint32_t(h.size), value.data(), &got)) != noErr)
                    return st;
                MxfIndexSegment s;
                std::string why;
                if (got == h.size && ParseIndexSegment({value.data(), got}, &s, &why))
                    segments.push_back(std::move(s));
                else if (indexFault_.empty())
                    indexFault_ = why;
                continue;
            }
            essence = h.offset;
            break;
        }
        if (st != noErr) return st;
    }
    part.essence = essence;
    part.end = end;
    part.segments = std::move(segments);
    part.surveyed = true;
    return noErr;
}

// Reads the header metadata from its primer pack up to `end` (or, the pack's count aside, up to
// the first triplet that is no metadata).
OSStatus MxfFile::ReadMetadata(ByteSource& source, int64_t primer, int64_t end, Refusal* refusal) {
    // Without a count the sets are walked to find where they stop.
    ChunkWalker w(source, kKlvTriplets, primer, end);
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

const std::vector<size_t>& MxfFile::PartsOfBody(uint32_t sid) {
    auto it = bodies_.find(sid);
    if (it != bodies_.end()) return it->second;
    std::vector<size_t>& parts = bodies_[sid];
    for (size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i].bodySid == sid) parts.push_back(i);
    return parts;
}

OSStatus MxfFile::EssenceStart(uint32_t sid, int64_t* at) {
    *at = -1;
    for (size_t i : PartsOfBody(sid)) {
        if (OSStatus st = Survey(i); st != noErr) return st;
        if (parts_[i].essence < parts_[i].end) {
            *at = parts_[i].essence;
            break;
        }
    }
    return noErr;
}

OSStatus MxfFile::StreamBytes(uint32_t sid, uint64_t* bytes) {
    *bytes = 0;
    const std::vector<size_t>& parts = PartsOfBody(sid);
    if (parts.empty()) return noErr;
    if (OSStatus st = Survey(parts.back()); st != noErr) return st;
    const Part& p = parts_[parts.back()];
    *bytes = p.pack.bodyOffset + uint64_t(std::max<int64_t>(0, p.end - p.essence));
    return noErr;
}

OSStatus MxfFile::StreamPlace(uint32_t sid, uint64_t s, int64_t* at) {
    *at = -1;
    const std::vector<size_t>& parts = PartsOfBody(sid);
    // The last partition of the body whose essence starts at or before s.
    size_t lo = 0, hi = parts.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (OSStatus st = Survey(parts[mid]); st != noErr) return st;
        if (parts_[parts[mid]].pack.bodyOffset <= s)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return noErr;
    const Part& p = parts_[parts[lo - 1]];
    const uint64_t within = s - p.pack.bodyOffset;
    if (within < uint64_t(std::max<int64_t>(0, p.end - p.essence)))
        *at = p.essence + int64_t(within);
    return noErr;
}

OSStatus MxfFile::SegmentIn(size_t i, uint32_t sid, int64_t k, const MxfIndexSegment** segment,
                            bool* any) {
    *segment = nullptr;
    *any = false;
    if (OSStatus st = Survey(i); st != noErr) return st;
    for (const MxfIndexSegment& s : parts_[i].segments) {
        if (s.indexSid != sid) continue;
        *any = true;
        if (s.Holds(k)) {
            *segment = &s;
            break;
        }
    }
    return noErr;
}

OSStatus MxfFile::Segment(uint32_t sid, int64_t k, const MxfIndexSegment** segment) {
    *segment = nullptr;
    // By halves over the partitions: segments come in the order of their units.
    size_t lo = 0, hi = parts_.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // The first partition from mid on that has segments of the index.
        size_t m = mid;
        bool any = false;
        for (; m < hi; ++m) {
            if (OSStatus st = SegmentIn(m, sid, k, segment, &any); st != noErr) return st;
            if (*segment) return noErr;
            if (any) break;
        }
        if (m == hi) {
            hi = mid;
            continue;
        }
        int64_t first = INT64_MAX;
        for (const MxfIndexSegment& s : parts_[m].segments)
            if (s.indexSid == sid) first = std::min(first, s.start);
        if (k < first)
            hi = mid;
        else
            lo = m + 1;
    }
    return noErr;
}

OSStatus MxfFile::LastSegment(uint32_t sid, const MxfIndexSegment** segment) {
    *segment = nullptr;
    for (size_t i = parts_.size(); i-- > 0;) {
        if (OSStatus st = Survey(i); st != noErr) return st;
        for (const MxfIndexSegment& s : parts_[i].segments)
            if (s.indexSid == sid && (!*segment || s.start > (*segment)->start)) *segment = &s;
        if (*segment) return noErr;
    }
    return noErr;
}

}  // namespace ddat

/*
 * Parses the local set of one index table segment and then answers, from the parsed fields, where
 * an edit unit lies in the essence stream. Parsing takes the tags in whatever order they come and
 * checks them against each other afterwards; the lookups lean on those checks and do not repeat
 * them. Locate asks Holds, which asks Units, before it computes a position or reads an entry.
 */
#include "containers/mxf/MxfIndex.h"

#include <algorithm>
#include <cstdint>

namespace ddat {
namespace {

// An entry: temporal and key-frame offsets, flags, the stream offset, then a 4-byte offset
// for each slice after the first, and 8 bytes for each position table.
constexpr uint32_t kEntryFixedBytes = 11;

}  // namespace

// On false, s may already hold part of the segment. Unknown tags are passed over, and a value too
// short for its field leaves that field as it was.
bool ParseIndexSegment(std::span<const uint8_t> value, MxfIndexSegment* s, std::string* why) {
    ByteCursor c(value);
    uint32_t sliceCount = 0, posTables = 0;
    bool haveEntries = false;
    while (c.Remaining() >= 4) {
        uint16_t tag = 0, size = 0;
        if (!c.BE16(&tag) || !c.BE16(&size)) break;
        // An entry array longer than a local length can say runs on to the end of the set.
        const bool array = tag == 0x3F0A || tag == 0x3F09;
        ByteCursor v;
        size_t take = size;
        // Sizes are 16 bits, so the array's own header counts too: 6000 entries of 11 bytes take 8
        // + 66000 = 66008 bytes, more than 65535. The peek has its own cursor, so c still stands
        // at the value. Both candidate lengths are capped at what remains, so a cut array is
        // shortened, not refused.
        if (array && c.Remaining() >= 8) {
            ByteCursor head(c.Rest());
            uint32_t count = 0, item = 0;
            if (ReadBatchHeader(head, &count, &item))
                take = size_t(std::min<uint64_t>(8 + uint64_t(count) * item, c.Remaining()));
            take = std::max<size_t>(take, std::min<size_t>(size, c.Remaining()));
        }
        if (!c.Sub(take, &v)) {
            *why =
                "index table segment: local tag of " + std::to_string(size) + " bytes past its set";
            return false;
        }
        uint64_t u64 = 0;
        uint32_t u32 = 0, num = 0, den = 0;
        uint8_t u8 = 0;
        switch (tag) {
            case 0x3F0B:
                if (v.BE32(&num) && v.BE32(&den))
                    s->editRate = MxfRational{int32_t(num), int32_t(den)};
                break;
            case 0x3F0C:
                if (v.BE64(&u64)) s->start = int64_t(u64);
                break;
            case 0x3F0D:
                if (v.BE64(&u64)) s->duration = int64_t(u64);
                break;
            case 0x3F05:
                if (v.BE32(&u32)) s->editUnitBytes = u32;
                break;
            case 0x3F06:
                if (v.BE32(&u32)) s->indexSid = u32;
                break;
            case 0x3F07:
                if (v.BE32(&u32)) s->bodySid = u32;
                break;
            case 0x3F08:
                if (v.U8(&u8)) sliceCount = u8;
                break;
            case 0x3F0E:
                if (v.U8(&u8)) posTables = u8;
                break;
            case 0x3F09: {
                uint32_t count = 0, item = 0;
                // The three fields take 6 bytes; a larger item is accepted and its surplus
                // skipped.
                if (!ReadBatchHeader(v, &count, &item) || item < 6) break;
                for (uint32_t i = 0; i < count && v.Fits(item); ++i) {
                    MxfDelta d;
                    uint8_t posTable = 0;
                    if (!v.U8(&posTable) || !v.U8(&d.slice) || !v.BE32(&d.delta) ||
                        !v.Skip(item - 6))
                        break;
                    s->deltas.push_back(d);
                }
                break;
            }
            case 0x3F0A: {
                uint32_t count = 0, item = 0;
                if (!ReadBatchHeader(v, &count, &item)) break;
                // Whole entries only, as many as the set holds.
                const uint64_t held = std::min<uint64_t>(count, item ? v.Remaining() / item : 0);
                std::span<const uint8_t> bytes;
                if (item == 0 || !v.Bytes(size_t(held * item), &bytes)) break;
                s->entryBytes = item;
                s->entries.assign(bytes.begin(), bytes.end());
                haveEntries = true;
                break;
            }
            default:
                break;
        }
    }
    s->slices = uint8_t(sliceCount);
    if (s->start < 0 || s->duration < 0) {
        *why = "index table segment of a negative start or duration";
        return false;
    }
    // Tested after the loop, since the counts may follow the entries. With 2 slices and 1 position
    // table an entry needs 11 + 8 + 8 = 27 bytes.
    if (haveEntries && s->entryBytes < kEntryFixedBytes + 4 * sliceCount + 8 * posTables) {
        *why = "index table segment whose entries of " + std::to_string(s->entryBytes) +
               " bytes do not hold their " + std::to_string(sliceCount) + " slices";
        return false;
    }
    if (!haveEntries && s->editUnitBytes == 0) {
        *why = "index table segment of neither a constant size nor entries";
        return false;
    }
    // sliceCount leaves out the first slice, so 2 allows slices 0, 1 and 2. Together with the
    // entry size test this keeps Locate's reads inside an entry.
    for (const MxfDelta& d : s->deltas)
        if (d.slice > sliceCount) {
            *why = "index table segment with a delta in slice " + std::to_string(d.slice) + " of " +
                   std::to_string(sliceCount);
            return false;
        }
    return true;
}

int64_t MxfIndexSegment::Units() const {
    // A constant size wins if entries are present too. Otherwise the smaller count holds: a
    // duration of 250 with 240 entries gives 240.
    if (editUnitBytes) return duration == 0 ? -1 : duration;
    return std::min(duration, EntryCount());
}

bool MxfIndexSegment::Holds(int64_t k) const {
    const int64_t units = Units();
    return k >= start && (units < 0 || k - start < units);
}

bool MxfIndexSegment::Locate(int64_t k, size_t j, uint64_t* unit, uint64_t* element) const {
    if (!Holds(k) || (j != SIZE_MAX && j >= deltas.size())) return false;
    const MxfDelta d = j == SIZE_MAX ? MxfDelta{} : deltas[j];
    if (editUnitBytes) {
        // A constant size counts from the stream's first unit.
        *unit = uint64_t(k) * editUnitBytes;
        *element = d.delta;
        return true;
    }
    // Holds has kept k - start below EntryCount, so the entry is whole: start 100, k 103 and
    // 15-byte entries give bytes 45 to 59.
    ByteCursor c(
        std::span<const uint8_t>(entries).subspan(size_t(k - start) * entryBytes, entryBytes));
    uint32_t slice = 0;
    if (!c.Skip(3) || !c.BE64(unit)) return false;
    // The first slice has no stored offset and counts as 0; slice 1 is read at byte 11, slice 2 at
    // byte 15.
    if (d.slice > 0 && !(c.Skip(4 * (d.slice - 1u)) && c.BE32(&slice))) return false;
    *element = uint64_t(slice) + d.delta;
    return true;
}

}  // namespace ddat

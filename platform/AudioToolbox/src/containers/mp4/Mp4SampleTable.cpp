/*
 * Turns the body of an 'stbl' box into plain vectors of durations, chunk runs, sample sizes and
 * chunk offsets. The parser clears the caller's table, then takes the boxes in turn; each count is
 * checked against the bytes left in its box before a vector is sized from it. An absent box leaves
 * its part empty and is no failure, while a box too short for its claim stops the parse with the
 * reason set. Agreement between the tables is not checked here.
 */
#include "containers/mp4/Mp4SampleTable.h"

#include <algorithm>

#include "containers/mp4/Mp4Boxes.h"

namespace ddat {
namespace {

// A table box: version and flags, `skip` bytes, the count, then entries of `entryBytes`. A
// cursor on the entries and their count, if that many fit.
bool OpenTable(const Mp4Box* box, size_t skip, size_t entryBytes, ByteCursor* c, uint32_t* n,
               std::string* why) {
    auto full = OpenFullBox(box->body);
    uint32_t count = 0;
    if (!full || !full->fields.Skip(skip) || !full->fields.BE32(&count)) {
        *why = FccText(box->type) + " box of " + std::to_string(box->body.size()) +
               " bytes is cut short";
        return false;
    }
    // Dividing the bytes left, rather than multiplying the count, keeps a huge claim from
    // overflowing: 20 bytes hold two entries of 8, so a count of 3 is refused.
    if (count > full->fields.Remaining() / entryBytes) {
        *why = FccText(box->type) + " box claims " + std::to_string(count) + " entries in " +
               std::to_string(full->fields.Remaining()) + " bytes";
        return false;
    }
    *c = full->fields;
    *n = count;
    return true;
}

bool ReadSizes(const Mp4BoxList& stbl, Mp4SampleTable* t, std::string* why) {
    ByteCursor c;
    uint32_t n = 0;
    if (const Mp4Box* stsz = stbl.Find(Fcc("stsz"))) {
        auto full = OpenFullBox(stsz->body);
        uint32_t fixed = 0, count = 0;
        if (!full || !full->fields.BE32(&fixed) || !full->fields.BE32(&count)) {
            *why = "'stsz' box is cut short";
            return false;
        }
        if (fixed != 0) {
            // Every sample the same size: only the count is given.
            t->fixedSize = fixed;
            t->fixedCount = count;
            return true;
        }
        // Opens the same box afresh, so the 4 bytes skipped are the zero size read above.
        if (!OpenTable(stsz, 4, 4, &c, &n, why)) return false;
        // The table fits (OpenTable checked): read straight from it.
        const uint8_t* p = c.Rest().data();
        t->sizes.resize(n);
        for (uint32_t i = 0; i < n; ++i) t->sizes[i] = LoadBE32(p + 4 * size_t(i));
        return true;
    }
    const Mp4Box* stz2 = stbl.Find(Fcc("stz2"));
    // With neither size box the table counts no samples.
    if (!stz2) return true;
    auto full = OpenFullBox(stz2->body);
    uint8_t bits = 0;
    uint32_t count = 0;
    // The order matters: the width is known to be 4, 8 or 16 before it divides. With 4-bit fields,
    // 2 bytes hold 4 sizes, so a count of 3 passes and 5 does not.
    if (!full || !full->fields.Skip(3) || !full->fields.U8(&bits) || !full->fields.BE32(&count) ||
        (bits != 4 && bits != 8 && bits != 16) || count > full->fields.Remaining() * 8 / bits) {
        *why = "'stz2' box is cut short or has fields of " + std::to_string(bits) + " bits";
        return false;
    }
    t->sizes.resize(count);
    const std::span<const uint8_t> p = full->fields.Rest();
    for (uint32_t i = 0; i < count; ++i) {
        if (bits == 16)
            t->sizes[i] = LoadBE16(p.data() + 2 * size_t(i));
        else if (bits == 8)
            t->sizes[i] = p[i];
        else
            t->sizes[i] = (i % 2 == 0) ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
    }
    return true;
}

}  // namespace

uint64_t Mp4SampleTable::TimedSamples() const {
    // The sum is 64 bits wide because the 32-bit counts of several runs can together exceed 32
    // bits.
    uint64_t timed = 0;
    for (const Delta& d : durations) timed += d.count;
    return timed;
}

// The smallest of three limits wins: with samples of 100 bytes, 50 claimed, 20 timed and a source
// of 1000 bytes, 10 are listed. fixedSize must not be zero, as it divides.
void Mp4SampleTable::ExpandFixedSizes(int64_t sourceSize) {
    constexpr uint64_t kUnknownSourceSamples = uint64_t(1) << 22;
    const uint64_t room =
        sourceSize >= 0 ? uint64_t(sourceSize) / fixedSize : kUnknownSourceSamples;
    sizes.assign(size_t(std::min({fixedCount, TimedSamples(), room})), fixedSize);
    // Without this, an empty list would make SampleCount fall back to the old claim.
    fixedCount = 0;
}

bool ParseMp4SampleTable(std::span<const uint8_t> stblBody, Mp4SampleTable* t, std::string* why) {
    *t = Mp4SampleTable{};
    const Mp4BoxList stbl(stblBody);
    ByteCursor c;
    uint32_t n = 0;
    if (const Mp4Box* stts = stbl.Find(Fcc("stts"))) {
        if (!OpenTable(stts, 0, 8, &c, &n, why)) return false;
        t->durations.resize(n);
        for (auto& d : t->durations) (void)(c.BE32(&d.count) && c.BE32(&d.delta));
    }
    if (const Mp4Box* stsc = stbl.Find(Fcc("stsc"))) {
        if (!OpenTable(stsc, 0, 12, &c, &n, why)) return false;
        t->chunkRuns.resize(n);
        // The sample description index is not needed.
        for (auto& r : t->chunkRuns)
            (void)(c.BE32(&r.firstChunk) && c.BE32(&r.samplesPerChunk) && c.Skip(4));
    }
    if (!ReadSizes(stbl, t, why)) return false;
    // Chunk offsets of 32 bits ('stco') or 64 ('co64').
    const Mp4Box* stco = stbl.Find(Fcc("stco"));
    // When both boxes are present, 'stco' is used.
    const Mp4Box* co64 = stco ? nullptr : stbl.Find(Fcc("co64"));
    if (stco || co64) {
        const bool wide = !stco;
        if (!OpenTable(wide ? co64 : stco, 0, wide ? 8 : 4, &c, &n, why)) return false;
        t->chunkOffsets.resize(n);
        for (auto& offset : t->chunkOffsets) {
            uint32_t narrow = 0;
            if (wide)
                (void)c.BE64(&offset);
            else if (c.BE32(&narrow))
                offset = narrow;
        }
    }
    return true;
}

}  // namespace ddat

/*
 * Looks for the first track with a 'tmcd' handler whose tables can be read, and turns its first
 * sample into a start timecode. The sample description supplies the rate and flags, the chunk
 * table supplies a file offset, and four bytes read there from the source are the frame count. A
 * track that fails at one of these steps is passed over for the next, and the result is empty when
 * none is left.
 */
#include "containers/mp4/Mp4Timecode.h"

#include "containers/mp4/Mp4Boxes.h"
#include "core/ByteCursor.h"

namespace ddat {
namespace {

constexpr uint32_t kTmcdDropFrame = 1;

struct TimecodeEntry {
    uint32_t flags = 0;
    uint32_t timescale = 0;
    uint32_t frameDuration = 0;
    uint8_t framesPerSecond = 0;
};

// The 'tmcd' entry of 'stsd': version and flags, the count, then the entry's size and type,
// six reserved bytes, the data reference, four reserved, and its own fields.
bool ParseTimecodeEntry(std::span<const uint8_t> stsd, TimecodeEntry* e) {
    auto full = OpenFullBox(stsd);
    if (!full) return false;
    ByteCursor& c = full->fields;
    uint32_t count = 0, size = 0, type = 0;
    // The reads run in file order and stop at the first failure, which may leave *e partly filled:
    // its fields count only when this returns true. Of several entries, the first alone is looked
    // at.
    return c.BE32(&count) && count > 0 && c.BE32(&size) && c.FourCC(&type) && type == Fcc("tmcd") &&
           c.Skip(6 + 2 + 4) && c.BE32(&e->flags) && c.BE32(&e->timescale) &&
           c.BE32(&e->frameDuration) && c.U8(&e->framesPerSecond);
}

// Where the track's first sample lies: its first chunk ('stco' or 'co64').
bool FirstChunk(std::span<const uint8_t> stbl, uint64_t* offset) {
    // 'co64' is tried only when there is no 'stco'; an 'stco' that is present but empty or cut
    // short ends the search.
    for (const uint32_t type : {Fcc("stco"), Fcc("co64")}) {
        const auto box = Mp4Child(stbl, type);
        if (!box) continue;
        auto full = OpenFullBox(box->body);
        if (!full) return false;
        ByteCursor& c = full->fields;
        uint32_t count = 0;
        if (!c.BE32(&count) || count == 0) return false;
        if (type == Fcc("co64")) return c.BE64(offset);
        uint32_t o = 0;
        if (!c.BE32(&o)) return false;
        *offset = o;
        return true;
    }
    return false;
}

}  // namespace

std::optional<StartTimecode> FindMp4Timecode(std::span<const uint8_t> moov, ByteSource& source) {
    for (const Mp4Box& trak : Mp4Children(moov)) {
        if (trak.type != Fcc("trak")) continue;
        static constexpr uint32_t kHdlr[] = {Fcc("mdia"), Fcc("hdlr")};
        const auto hdlr = Mp4Find(trak.body, kHdlr);
        if (!hdlr || Mp4HandlerType(hdlr->body) != Fcc("tmcd")) continue;
        static constexpr uint32_t kStbl[] = {Fcc("mdia"), Fcc("minf"), Fcc("stbl")};
        const auto stbl = Mp4Find(trak.body, kStbl);
        if (!stbl) continue;
        const auto stsd = Mp4Child(stbl->body, Fcc("stsd"));
        TimecodeEntry e;
        // A rate of 0 frames says nothing a host could use.
        if (!stsd || !ParseTimecodeEntry(stsd->body, &e) || e.timescale == 0 ||
            e.frameDuration == 0 || e.framesPerSecond == 0)
            continue;
        uint64_t offset = 0;
        uint8_t count[4];
        uint32_t got = 0;
        // A 'co64' offset is unsigned 64-bit, so it is bounded before the cast could turn it
        // negative. The byte count is checked too, since a read may succeed with fewer bytes at
        // the end of the source.
        if (!FirstChunk(stbl->body, &offset) || offset > uint64_t(INT64_MAX) ||
            source.Read(int64_t(offset), sizeof count, count, &got) != noErr || got != 4)
            continue;
        StartTimecode t =
            TimecodeOfFrames(LoadBE32(count), e.framesPerSecond, (e.flags & kTmcdDropFrame) != 0);
        // The exact rate is kept as a fraction beside the whole number the timecode counts in:
        // 30000 over 1001 is about 29.97 where framesPerSecond says 30.
        t.rateNumerator = e.timescale;
        t.rateDenominator = e.frameDuration;
        return t;
    }
    return std::nullopt;
}

}  // namespace ddat

#include "containers/mp4/Mp4Fragments.h"

#include <algorithm>

#include "containers/mp4/Mp4Boxes.h"

namespace ddat {
namespace {

// 'tfhd' flags.
constexpr uint32_t kBaseDataOffset = 0x1;
constexpr uint32_t kSampleDescription = 0x2;
constexpr uint32_t kDefaultDuration = 0x8;
constexpr uint32_t kDefaultSize = 0x10;
constexpr uint32_t kDefaultFlags = 0x20;
constexpr uint32_t kDefaultBaseIsMoof = 0x20000;
// 'trun' flags.
constexpr uint32_t kDataOffset = 0x1;
constexpr uint32_t kFirstSampleFlags = 0x4;
constexpr uint32_t kSampleDuration = 0x100;
constexpr uint32_t kSampleSize = 0x200;
constexpr uint32_t kSampleFlags = 0x400;
constexpr uint32_t kCompositionOffset = 0x800;

// No run is believed to hold more samples than this.
constexpr uint32_t kMaxRunSamples = 1u << 24;
// Samples the table may hold when the source's size is unknown.
constexpr uint64_t kMaxSamplesOfUnknownSource = uint64_t(1) << 22;

void AddDuration(Mp4SampleTable* t, uint32_t delta) {
    if (!t->durations.empty() && t->durations.back().delta == delta)
        ++t->durations.back().count;
    else
        t->durations.push_back({1, delta});
}

// One 'trun': its samples become one chunk at `*dataAt`, which moves past them. A run that
// claims more than the file holds from there keeps the samples that fit (a file cut short),
// and the table never holds more samples than the file has bytes, however many runs claim.
bool AppendRun(std::span<const uint8_t> trun, int64_t base, int64_t* dataAt, uint32_t duration,
               uint32_t size, int64_t sourceSize, Mp4SampleTable* t) {
    auto full = OpenFullBox(trun);
    uint32_t count = 0;
    if (!full || !full->fields.BE32(&count)) return false;
    ByteCursor& c = full->fields;
    const uint32_t flags = full->flags;
    if (flags & kDataOffset) {
        uint32_t offset = 0;
        if (!c.BE32(&offset)) return false;
        *dataAt = base + int32_t(offset);
    }
    if ((flags & kFirstSampleFlags) && !c.Skip(4)) return false;
    const size_t record =
        4 * ((flags & kSampleDuration ? 1 : 0) + (flags & kSampleSize ? 1 : 0) +
             (flags & kSampleFlags ? 1 : 0) + (flags & kCompositionOffset ? 1 : 0));
    if (count > kMaxRunSamples) return false;
    if (record ? !c.Fits(size_t(count) * record)
               : sourceSize >= 0 &&
                     uint64_t(count) * std::max<uint32_t>(size, 1) > uint64_t(sourceSize))
        return false;
    if (count == 0) return true;
    if (*dataAt < 0) return false;
    // Every sample takes at least a byte of the file.
    const uint64_t held = uint64_t(t->sizes.size());
    const uint64_t room =
        sourceSize < 0 ? UINT64_MAX : uint64_t(std::max<int64_t>(sourceSize - *dataAt, 0));
    const uint64_t tableRoom = sourceSize < 0 ? kMaxSamplesOfUnknownSource : uint64_t(sourceSize);
    if (held >= tableRoom) return true;
    uint64_t bytes = 0, occupied = 0;
    uint32_t kept = 0;
    for (; kept < count && held + kept < tableRoom; ++kept) {
        uint32_t d = duration, s = size;
        // The records fit: checked above.
        if (flags & kSampleDuration) (void)c.BE32(&d);
        if (flags & kSampleSize) (void)c.BE32(&s);
        if (flags & kSampleFlags) (void)c.Skip(4);
        if (flags & kCompositionOffset) (void)c.Skip(4);
        occupied += std::max<uint32_t>(s, 1);
        if (occupied > room) break;
        t->sizes.push_back(s);
        AddDuration(t, d);
        bytes += s;
    }
    if (kept > 0) {
        const uint32_t chunk = uint32_t(t->chunkOffsets.size() + 1);
        t->chunkOffsets.push_back(uint64_t(*dataAt));
        if (t->chunkRuns.empty() || t->chunkRuns.back().samplesPerChunk != kept)
            t->chunkRuns.push_back({chunk, kept});
    }
    // A run cut short leaves nothing of the file for the runs after it.
    *dataAt = kept < count && sourceSize >= 0 ? sourceSize : *dataAt + int64_t(bytes);
    return true;
}

}  // namespace

uint32_t Mp4TrackId(std::span<const uint8_t> trak) {
    const auto tkhd = Mp4Child(trak, Fcc("tkhd"));
    return tkhd ? ParseMp4TrackHeader(tkhd->body).id : 0;
}

Mp4TrackDefaults FindMp4TrackDefaults(std::span<const uint8_t> mvex, uint32_t trackId) {
    for (const Mp4Box& b : Mp4BoxList(mvex)) {
        if (b.type != Fcc("trex")) continue;
        // Track ID, sample description index, duration, size, flags.
        auto full = OpenFullBox(b.body);
        uint32_t id = 0, duration = 0, size = 0;
        if (!full || !full->fields.BE32(&id) || !full->fields.Skip(4) ||
            !full->fields.BE32(&duration) || !full->fields.BE32(&size))
            continue;
        if (id == trackId) return {trackId, duration, size};
    }
    return {trackId, 0, 0};
}

bool AppendMp4Fragment(std::span<const uint8_t> moof, int64_t moofOffset,
                       const Mp4TrackDefaults& defaults, int64_t sourceSize,
                       Mp4SampleTable* table) {
    // Without an explicit base, a track fragment's data follows the previous one's, the
    // first one's the start of the 'moof'.
    int64_t previousEnd = moofOffset;
    for (const Mp4Box& traf : Mp4BoxList(moof)) {
        if (traf.type != Fcc("traf")) continue;
        const Mp4BoxList parts(traf.body);
        const Mp4Box* tfhd = parts.Find(Fcc("tfhd"));
        if (!tfhd) return false;
        auto full = OpenFullBox(tfhd->body);
        uint32_t id = 0;
        if (!full || !full->fields.BE32(&id)) return false;
        ByteCursor& c = full->fields;
        const uint32_t flags = full->flags;
        if (id != defaults.trackId) continue;
        int64_t base = (flags & kDefaultBaseIsMoof) ? moofOffset : previousEnd;
        uint32_t duration = defaults.duration, size = defaults.size;
        if (flags & kBaseDataOffset) {
            uint64_t b = 0;
            if (!c.BE64(&b) || b > uint64_t(INT64_MAX / 2)) return false;
            base = int64_t(b);
        }
        if ((flags & kSampleDescription) && !c.Skip(4)) return false;
        if ((flags & kDefaultDuration) && !c.BE32(&duration)) return false;
        if ((flags & kDefaultSize) && !c.BE32(&size)) return false;
        if ((flags & kDefaultFlags) && !c.Skip(4)) return false;
        int64_t dataAt = base;
        // Samples of one size in the movie box are listed one by one from here on.
        if (table->sizes.empty() && table->fixedCount > 0) table->ExpandFixedSizes(sourceSize);
        for (const Mp4Box& trun : parts) {
            if (trun.type != Fcc("trun")) continue;
            if (!AppendRun(trun.body, base, &dataAt, duration, size, sourceSize, table))
                return false;
        }
        previousEnd = dataAt;
    }
    return true;
}

}  // namespace ddat

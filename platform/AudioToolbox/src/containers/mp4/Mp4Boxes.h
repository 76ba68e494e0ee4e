// ISO base media and QuickTime boxes held in memory: the children of a box, read once with
// the ISO box policy of the chunk walker, full boxes' version and flags, and the small boxes of
// a track's header an audio reader needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ByteCursor.h"

namespace ddat {

struct Mp4Box {
    uint32_t type = 0;
    std::span<const uint8_t> body;  // after the header
    bool cut = false;               // it claims more than what holds it; body is what is there
};

// The child boxes of `data`, in order, each header read once. A box that runs past the end
// is cut off there and ends the list (a damaged or truncated file keeps what precedes it); so
// does a header whose size is less than its own length or cut short. Fewer than 8 bytes left
// at the end are padding.
class Mp4BoxList {
public:
    Mp4BoxList() = default;
    explicit Mp4BoxList(std::span<const uint8_t> data);

    // The first child of `type`, or null.
    const Mp4Box* Find(uint32_t type) const;
    // Whether the list ended at a box cut off by the end of the data, or at a broken header.
    bool Cut() const { return cut_; }

    size_t size() const { return boxes_.size(); }
    bool empty() const { return boxes_.empty(); }
    const Mp4Box& operator[](size_t i) const { return boxes_[i]; }
    auto begin() const { return boxes_.begin(); }
    auto end() const { return boxes_.end(); }

private:
    std::vector<Mp4Box> boxes_;
    bool cut_ = false;
};

inline Mp4BoxList Mp4Children(std::span<const uint8_t> data) {
    return Mp4BoxList(data);
}
// The first child of `type`, or nothing.
std::optional<Mp4Box> Mp4Child(std::span<const uint8_t> data, uint32_t type);
// The first box found by following `path` (child types, outermost first).
std::optional<Mp4Box> Mp4Find(std::span<const uint8_t> data, std::span<const uint32_t> path);

// A full box: its version and flags, read here for every kind, and a cursor on its fields.
struct Mp4FullBox {
    uint8_t version = 0;
    uint32_t flags = 0;
    ByteCursor fields;
};
// Nothing for a body too short for the version and flags.
std::optional<Mp4FullBox> OpenFullBox(std::span<const uint8_t> body);

// One edit of an edit list, in the movie's and the media's timescales.
struct Mp4Edit {
    uint64_t duration = 0;  // movie timescale
    int64_t mediaTime = 0;  // media timescale; -1: an empty edit
};
bool ParseMp4EditList(std::span<const uint8_t> elst, std::vector<Mp4Edit>* edits);
// The movie-timescale ticks of the empty edits before the first edit that shows media: how
// long the track waits on the movie's timeline.
int64_t Mp4EmptyEditsBefore(std::span<const uint8_t> elst);
// The movie-timescale ticks of the edits that show media: how long the track plays; -1 when
// it has no edit list.
int64_t Mp4EditedDuration(std::span<const uint8_t> elst);

// 'mdhd' or 'mvhd': the timescale and duration.
bool ParseMp4Header(std::span<const uint8_t> box, uint32_t* timescale, uint64_t* duration);
// The handler type of 'hdlr' ('soun' for audio).
uint32_t Mp4HandlerType(std::span<const uint8_t> hdlr);

// What 'tkhd' says of a track: its ID and whether it is enabled (a track without one is).
struct Mp4TrackHeader {
    uint32_t id = 0;
    bool enabled = true;
};
Mp4TrackHeader ParseMp4TrackHeader(std::span<const uint8_t> tkhd);

// The language of 'mdhd' as its three ISO 639-2/T letters (from the packed letters, or from a
// QuickTime file's classic language code); empty when unset ("und") or unreadable.
std::string Mp4Language(std::span<const uint8_t> mdhd);
// A track's name from its 'udta' ('name', or '©nam' with its text box); empty when none.
std::string Mp4TrackName(std::span<const uint8_t> udta);

// The iTunSMPB text of moov/udta/meta/ilst: priming, padding and valid frames.
struct ITunesGapless {
    uint32_t priming = 0;
    uint32_t padding = 0;
    uint64_t validFrames = 0;
};
std::optional<ITunesGapless> FindITunesGapless(std::span<const uint8_t> moov);

}  // namespace ddat

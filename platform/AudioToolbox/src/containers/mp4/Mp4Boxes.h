// ISO base media boxes held in memory: walking children and the parts of a track's sample
// table an audio reader needs.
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
};

// A box header: the size and type, and a 64-bit size after them when the size is 1.
struct Mp4BoxHeader {
    uint64_t size = 0;  // as claimed, the header included; 0: up to the end of what holds it
    uint32_t type = 0;
    uint32_t bytes = 8;  // of the header: 8 or 16
};
// Reads one header at the cursor; false when it does not fit.
[[nodiscard]] bool ReadMp4BoxHeader(ByteCursor& c, Mp4BoxHeader* h);

// The child boxes of `data`, in order. A box that runs past the end is cut off there and
// ends the list (a damaged or truncated file keeps what precedes it).
std::vector<Mp4Box> Mp4Children(std::span<const uint8_t> data);
// The first child of `type`, or nothing.
std::optional<Mp4Box> Mp4Child(std::span<const uint8_t> data, uint32_t type);
// The first box found by following `path` (child types, outermost first).
std::optional<Mp4Box> Mp4Find(std::span<const uint8_t> data, std::span<const uint32_t> path);

// One edit of an edit list, in the movie's and the media's timescales.
struct Mp4Edit {
    uint64_t duration = 0;  // movie timescale
    int64_t mediaTime = 0;  // media timescale; -1: an empty edit
};

// The audio sample entry of 'stsd' and what its child boxes say.
struct Mp4SampleEntry {
    uint32_t type = 0;  // 'mp4a', 'alac', 'ac-3', 'ec-3', '.mp3', 'samr', 'sawb', 'fLaC' ...
    uint32_t channels = 0;
    double sampleRate = 0;          // as the entry gives it (16.16 or, in version 2, f64)
    std::span<const uint8_t> esds;  // 'esds' contents (after version and flags)
    std::span<const uint8_t> alac;  // 'alac' box contents (after version and flags)
    std::span<const uint8_t> dfla;  // 'dfLa' box contents, version and flags included
    std::span<const uint8_t> chan;  // 'chan' contents (after version and flags)
};

struct Mp4SampleTable {
    std::vector<uint32_t> sizes;  // per sample
    std::vector<uint64_t> chunkOffsets;
    struct Run {
        uint32_t firstChunk;  // 1-based
        uint32_t samplesPerChunk;
    };
    std::vector<Run> chunkRuns;  // 'stsc'
    struct Delta {
        uint32_t count;
        uint32_t delta;
    };
    std::vector<Delta> durations;  // 'stts'
};

// Parsers of single boxes; false for a box too short for what it claims.
bool ParseMp4SampleEntry(std::span<const uint8_t> stsd, Mp4SampleEntry* entry);
// sourceSize (-1: unknown) bounds how many samples of a fixed size the table may claim.
bool ParseMp4SampleTable(std::span<const uint8_t> stbl, int64_t sourceSize, Mp4SampleTable* table);
bool ParseMp4EditList(std::span<const uint8_t> elst, std::vector<Mp4Edit>* edits);
// 'mdhd' or 'mvhd': the timescale and duration.
bool ParseMp4Header(std::span<const uint8_t> box, uint32_t* timescale, uint64_t* duration);
// The handler type of 'hdlr' ('soun' for audio).
uint32_t Mp4HandlerType(std::span<const uint8_t> hdlr);
// What 'tkhd' says of a track: whether it is enabled (a track without one is).
struct Mp4TrackHeader {
    bool enabled = true;
};
Mp4TrackHeader ParseMp4TrackHeader(std::span<const uint8_t> trak);
// The language of 'mdhd' as its three ISO 639-2/T letters; empty when unset ("und") or
// unreadable.
std::string Mp4Language(std::span<const uint8_t> mdhd);
// The movie-timescale ticks of the empty edits before the first edit that shows media: how
// long the track waits on the movie's timeline.
int64_t Mp4EmptyEditsBefore(std::span<const uint8_t> trak);
// The movie-timescale ticks of the edits that show media: how long the track plays; -1 when
// it has no edit list.
int64_t Mp4EditedDuration(std::span<const uint8_t> trak);

// The iTunSMPB text of moov/udta/meta/ilst: priming, padding and valid frames.
struct ITunesGapless {
    uint32_t priming = 0;
    uint32_t padding = 0;
    uint64_t validFrames = 0;
};
std::optional<ITunesGapless> FindITunesGapless(std::span<const uint8_t> moov);

}  // namespace ddat

// Fragmented MP4 (as cameras, screen recorders and DASH segments write): the track's samples
// live in movie fragments ('moof') after the movie box, described by 'tfhd' and 'trun' with
// the defaults of 'trex'. They are gathered into one sample table, each run a chunk.
#pragma once

#include <cstdint>
#include <span>

#include "containers/mp4/Mp4SampleTable.h"

namespace ddat {

struct Mp4TrackDefaults {
    uint32_t trackId = 0;
    uint32_t duration = 0;
    uint32_t size = 0;
};

// The track ID of a 'trak' (from its 'tkhd'), or 0.
uint32_t Mp4TrackId(std::span<const uint8_t> trak);

// The defaults 'mvex' gives for the track (zeros when it has no 'trex' for it).
Mp4TrackDefaults FindMp4TrackDefaults(std::span<const uint8_t> mvex, uint32_t trackId);

// Appends to `table` the samples of the track in the 'moof' body `moof`, whose box starts
// at file offset `moofOffset`. sourceSize (-1: unknown) bounds the runs: a run keeps the
// samples that lie in the file, and the table holds no more samples than the file has bytes.
// False for a fragment too short for what it claims.
bool AppendMp4Fragment(std::span<const uint8_t> moof, int64_t moofOffset,
                       const Mp4TrackDefaults& defaults, int64_t sourceSize, Mp4SampleTable* table);

}  // namespace ddat

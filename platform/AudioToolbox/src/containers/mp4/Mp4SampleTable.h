// A track's sample table ('stbl'): sample sizes, chunks and their offsets, sample durations.
// Counts are claims: nothing is allocated from one beyond what the box's own bytes hold.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ddat {

struct Mp4SampleTable {
    // 'stsz' or 'stz2': a size per sample, or (sizes empty) one size for every sample.
    std::vector<uint32_t> sizes;
    uint32_t fixedSize = 0;
    uint64_t fixedCount = 0;             // the samples of that size the box claims
    std::vector<uint64_t> chunkOffsets;  // 'stco' or 'co64'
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

    uint64_t SampleCount() const { return sizes.empty() ? fixedCount : sizes.size(); }
    uint32_t SizeOf(uint64_t sample) const {
        return sizes.empty() ? fixedSize : sizes[size_t(sample)];
    }
    // Samples the durations count.
    uint64_t TimedSamples() const;
    // Lists samples of one size one by one (as many as the durations count and a source of
    // sourceSize bytes, -1: unknown, holds), so that more can follow with their own sizes.
    void ExpandFixedSizes(int64_t sourceSize);
};

// Parses the tables of `stbl`. False for a box too short for what it claims, with the box
// named in *why.
bool ParseMp4SampleTable(std::span<const uint8_t> stbl, Mp4SampleTable* table, std::string* why);

}  // namespace ddat

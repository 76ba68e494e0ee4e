// Walks a Matroska segment's clusters block by block, from any cluster on: the blocks of one
// track, with their timestamps and frames. Clusters of unknown size (a live recording's) end
// where the next top-level element begins; a block cut off by the end of the file ends the
// walk, so a recording that stopped short keeps every whole block. Clusters can also be found
// by their id alone, where nothing indexes them.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/mkv/MkvBlocks.h"
#include "containers/shared/ReadWindow.h"

namespace ddat {

struct MkvBlockInfo {
    uint64_t track = 0;
    int64_t timestamp = 0;       // of its first frame, in the segment's timestamp units
    int64_t discardPadding = 0;  // ns of its end not to be played
    bool damaged = false;        // its lacing does not fit it: its frames are lost
    int64_t bodyOffset = 0;
    std::vector<MkvFrame> frames;   // offsets from bodyOffset
    std::span<const uint8_t> body;  // valid until the walk moves on
};

class MkvWalk {
public:
    // The blocks of `track`; of every track when it is 0 (their headers only: no frames).
    MkvWalk(ByteSource& source, uint64_t track, int64_t segmentEnd)
        : window_(source, 64 << 10), track_(track), end_(segmentEnd) {}

    // Walks on from the element (a cluster) at offset.
    void Start(int64_t offset);
    // The next block of the track; *ended at the end of the segment or of the whole blocks.
    OSStatus Next(MkvBlockInfo* block, bool* ended);
    // Where the walk stands: the cluster it is in.
    int64_t ClusterOffset() const { return clusterOffset_; }

    // The first cluster whose id lies at or after `from` and before `limit`, with its
    // timestamp (its first child); false when there is none.
    OSStatus FindCluster(int64_t from, int64_t limit, int64_t* offset, int64_t* timestamp,
                         bool* found);
    // The last such cluster before `limit`, looking back no further than `from`.
    OSStatus FindLastCluster(int64_t from, int64_t limit, int64_t* offset, bool* found);

private:
    OSStatus ReadBlock(int64_t body, uint64_t size, bool simple, MkvBlockInfo* block, bool* ours);
    OSStatus ReadGroup(int64_t body, uint64_t size, MkvBlockInfo* block, bool* ours);

    ReadWindow window_;
    uint64_t track_;
    int64_t end_;  // -1: the end of the source
    int64_t at_ = 0;
    bool inCluster_ = false;
    int64_t clusterEnd_ = -1;  // -1: unknown size
    int64_t clusterOffset_ = -1;
    int64_t clusterTs_ = 0;
};

}  // namespace ddat

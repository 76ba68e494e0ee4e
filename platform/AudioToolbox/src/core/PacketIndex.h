// Where each packet of a stream lies and how many frames it holds.
//
// Two shapes: constant (every packet the same byte size and frame count, laid end to end from
// a data offset: linear PCM, companded audio, CBR codecs) and a table (one entry per packet:
// CAF 'pakt', MP4 sample tables, frame scans of elementary streams). A reader that scans as
// it goes appends entries and calls MarkComplete when the stream has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ddat {

struct PacketLocation {
    int64_t offset = 0;      // byte offset in the source
    uint32_t size = 0;       // bytes
    uint32_t frames = 0;     // frames the packet decodes to
    int64_t firstFrame = 0;  // frame number of its first frame in the stream
};

class PacketIndex {
public:
    // count < 0: not known yet (a sequential stream whose length the header does not give).
    void SetConstant(int64_t dataOffset, uint32_t bytesPerPacket, uint32_t framesPerPacket,
                     int64_t count);
    // Starts an empty table; entries follow with Append. A table may start at a later packet
    // (firstPacket, whose first frame is firstFrame): a reader that locates packets on demand
    // keeps only the stretch it reads.
    void StartTable(int64_t firstPacket = 0, int64_t firstFrame = 0);
    void Reserve(size_t entries);
    void Append(int64_t offset, uint32_t size, uint32_t frames);
    // Appends `count` packets laid end to end from `offset`, each of `frames` frames (a chunk
    // of a sample table), as that many Appends would, in one pass.
    void AppendRun(int64_t offset, const uint32_t* sizes, size_t count, uint32_t frames);
    void MarkComplete() { complete_ = true; }

    bool IsConstant() const { return constant_; }
    // True when every packet is in the index (a constant index with a known count).
    bool IsComplete() const { return complete_; }
    // Packets known so far (the number after the last one known); for a complete index, all of
    // them. A constant index of unknown length gives -1.
    int64_t Count() const { return constant_ ? count_ : first_ + int64_t(sizes_.size()); }
    // The first packet the table holds (0 unless it was started later).
    int64_t FirstPacket() const { return constant_ ? 0 : first_; }
    // Whether packet n can be located (any n >= 0 for a constant index of unknown length).
    bool Has(int64_t n) const;
    PacketLocation At(int64_t n) const;

    // The packet that holds frame f (clamped to the last known packet); *frameInPacket gets f's
    // position inside it. Returns -1 when the index is empty.
    int64_t PacketForFrame(int64_t f, int64_t* frameInPacket) const;

    uint32_t BytesPerPacket() const { return constant_ ? bytesPerPacket_ : 0; }
    uint32_t FramesPerPacket() const { return constant_ ? framesPerPacket_ : 0; }
    uint32_t MaxPacketSize() const { return constant_ ? bytesPerPacket_ : maxSize_; }
    // Sums over the packets the index holds (for a constant index with unknown count: 0).
    int64_t TotalBytes() const;
    int64_t TotalFrames() const;

private:
    // The table keeps two bytes a packet, so that the index of a long recording stays small:
    // packets are grouped in blocks whose first packet's place is stored whole, and a packet
    // that starts where the one before it ended (after the common gap, for packets between
    // headers), has the common frame count and fits a 16-bit size is stored by its size alone.
    // Any other packet is kept whole in wide_.
    static constexpr size_t kBlockPackets = 64;
    static constexpr uint16_t kWide = 0xFFFF;
    static constexpr int64_t kMaxGap = 64;
    struct Block {
        int64_t offset;      // where the block's first packet starts
        int64_t firstFrame;  // its first frame
        uint32_t wideStart;  // the first entry of wide_ at or after the block's first packet
    };
    struct Wide {
        int64_t offset;
        uint32_t size;
        uint32_t frames;
    };
    // Walks block b from its first packet to packet n (counted from the table's first).
    PacketLocation Walk(size_t b, int64_t n) const;

    bool constant_ = true;
    bool complete_ = true;
    int64_t dataOffset_ = 0;
    uint32_t bytesPerPacket_ = 0;
    uint32_t framesPerPacket_ = 0;
    int64_t count_ = 0;
    int64_t first_ = 0;            // the table's first packet
    int64_t firstFrame_ = 0;       // and its first frame
    std::vector<uint16_t> sizes_;  // one per packet; kWide for a packet kept in wide_
    std::vector<Block> blocks_;
    std::vector<Wide> wide_;
    uint32_t commonFrames_ = 0;  // the first packet's frame count
    int64_t nextOffset_ = 0;     // where the last packet ended
    uint32_t gap_ = 0;           // bytes between the first two packets
    uint32_t maxSize_ = 0;
    int64_t totalBytes_ = 0;
    int64_t totalFrames_ = 0;
    // The last location asked for: reads go through a table packet by packet, so the next
    // one is found from it without walking its block again.
    mutable int64_t lastN_ = -1;
    mutable PacketLocation last_{};
    mutable uint32_t lastWide_ = 0;  // wide_ entries before packet lastN_ + 1
};

}  // namespace ddat

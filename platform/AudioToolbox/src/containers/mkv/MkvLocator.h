// Where the packets (the frames of blocks) of one Matroska track lie. Blocks carry
// timestamps, not packet numbers, so the index holds a stretch of the track: from its start,
// or from a cluster found through the Cues, or by bisection over the clusters' ids where
// there are none (a live recording), for a seek. Frames are numbered exactly: a stretch
// starts where its first block's timestamp falls on the grid every packet length of the
// codec is a multiple of (checked at open against the frames counted at the start and the
// end), and goes on by each packet's length from its first bytes. Where the timestamps do not
// bear that out, every block is indexed at open instead.
//
// Linear PCM is indexed by frames (one packet a frame, as the converter takes it); its
// blocks are kept apart.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/mkv/MkvWalk.h"
#include "containers/shared/PacketFrames.h"
#include "core/PacketLocator.h"

namespace ddat {

struct MkvCue {
    int64_t offset = 0;     // of the cluster
    int64_t timestamp = 0;  // at or after the cluster's own
};

struct MkvTrackLayout {
    uint64_t track = 0;
    int64_t firstCluster = 0;
    int64_t segmentEnd = -1;   // -1: the end of the source
    double nsPerTick = 1e6;    // TimestampScale
    double rate = 0;           // of the frames counted ('dfmt')
    std::vector<MkvCue> cues;  // in order of time
    PacketFrames frames;
    bool vorbis = false;         // a packet's length needs the one before
    uint32_t bytesPerFrame = 0;  // linear PCM
    uint32_t nominalFrames = 1;  // a usual packet's
    uint32_t sizeBound = 0;      // no packet is larger (0: the index's largest)
    // Header stripping: the bytes every frame starts with that the blocks leave out; a packet
    // is read with them before its bytes.
    std::vector<uint8_t> strippedHeader;
};

// A stripped header longer than this is not believed (they hold a frame's sync bytes).
constexpr size_t kMaxStrippedHeader = 256;

class MkvLocator final : public PacketLocator {
public:
    MkvLocator(ByteSource& source, MkvTrackLayout layout);

    // Measures the track: how its timestamps number its frames, and its length. 'chk?' when
    // it has no whole block.
    OSStatus Open();
    // Frames after the end of the last packet that it says not to play (DiscardPadding).
    int64_t EndTrim() const { return endTrim_; }
    const MkvTrackLayout& Layout() const { return layout_; }
    // The track's last packet, as the open found it.
    const PacketLocation& LastPacket() const { return lastPacket_; }
    bool Timed() const { return timed_; }

    int64_t PacketCount() const override;
    int64_t FrameCount() const override { return totalFrames_; }
    int64_t ByteCount() const override;
    bool LengthKnown() const override { return true; }
    uint32_t SizeBound() const override { return layout_.sizeBound; }
    OSStatus PrepareSeek(int64_t frame, int64_t* prerollPackets) override;
    OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                         AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                         void* buffer) override;

protected:
    OSStatus Cover(int64_t first, int64_t last) override;

private:
    PacketIndex& Table() { return layout_.bytesPerFrame ? blocks_ : index_; }
    const PacketIndex& Table() const { return layout_.bytesPerFrame ? blocks_ : index_; }
    void StartStretch(int64_t cluster, bool fromStart);
    OSStatus NextBlock();
    uint32_t FrameLength(const MkvBlockInfo& b, const MkvFrame& f);
    OSStatus ReadWithHeader(int64_t startPacket, uint32_t* ioNumBytes,
                            AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                            void* buffer);
    void Append(int64_t offset, uint32_t size, uint32_t frames);
    int64_t TimestampFrames(int64_t timestamp) const;
    int64_t Snap(int64_t timestamp) const;
    int64_t StretchEnd() const;
    bool StretchEmpty() const { return Table().Count() == Table().FirstPacket(); }
    OSStatus Calibrate();
    OSStatus MeasureEnd(bool* ok);
    OSStatus LocateAll();
    OSStatus Relocate(int64_t frame);
    OSStatus FindLanding(int64_t timestamp, int64_t* cluster);
    OSStatus ReadPcm(int64_t frame, uint32_t frames, uint8_t* out, uint32_t* got);

    MkvTrackLayout layout_;
    MkvWalk walk_;
    PacketIndex blocks_;  // linear PCM: the blocks of the stretch
    ReadWindow data_;     // for the packets read
    bool timed_ = false;  // the timestamps number the frames
    bool whole_ = false;  // every packet is in the index
    double p0_ = 0;       // frames of the timeline before the track's first
    uint32_t grid_ = 1;
    int64_t totalFrames_ = 0;
    int64_t endTrim_ = 0;
    // The stretch.
    bool ended_ = false;
    bool fromStart_ = true;
    bool skipFirst_ = false;  // Vorbis: the first block only tells the one after it
    int64_t lastPadding_ = 0;
    PacketLocation lastPacket_;
    int64_t offGrid_ = 0;  // blocks whose timestamps disagree with the frames counted
    // The open's look at the start: each block's timestamp and first frame.
    struct Sample {
        int64_t timestamp;
        int64_t frame;
    };
    std::vector<Sample>* samples_ = nullptr;
    std::vector<uint32_t> lengths_;   // of the packets the open saw
    std::vector<uint8_t> wholeHead_;  // a frame's first bytes with the stripped header
    std::vector<uint8_t> stripped_;   // packets as the blocks hold them, before the header
};

}  // namespace ddat

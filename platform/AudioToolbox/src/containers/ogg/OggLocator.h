// Where the packets of one logical Ogg stream lie. Pages carry no packet numbers, only the
// granule position (the frame count) at the end of their last whole packet, so the index holds
// a stretch of packets: from the stream's start, or from a page found by bisection over the
// granule positions for a seek. Frame numbers are exact: each stretch starts where a page's
// granule position says, and every packet's length comes from its first bytes. Packets that
// lie across pages are put together from their parts; a page whose CRC fails stands in the
// index as a damaged packet of the frames it took, which decode as silence.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "containers/ogg/OggPage.h"
#include "containers/shared/PacketFrames.h"
#include "core/PacketLocator.h"

namespace ddat {

// What the open found of the stream.
struct OggStreamLayout {
    uint32_t serial = 0;
    int64_t firstAudioPage = 0;  // the page its first audio packet starts on
    uint32_t skipPieces = 0;     // packet parts on that page before it
    int64_t dataEnd = -1;        // where its pages end (-1: the end of the source)
    int64_t startGranule = 0;    // the granule position frame 0 is at (in the link read)
    int64_t firstGranule = 0;    // that of the first link: where its first packet starts
    int64_t totalFrames = 0;     // frames of every packet, decoded
    uint32_t nominalFrames = 1;  // a usual packet's, for packet numbers away from the start
    uint32_t sizeBound = 0;      // no packet is larger
    int64_t maxGapFrames = 0;    // a granule position further ahead is a jump
    int64_t endTrim = 0;         // frames of the last packets that the last page cuts off
    PacketFrames frames;         // measures packets
};

// The next link of a chained file, to be read on as the same stream.
struct OggLink {
    uint32_t serial = 0;
    int64_t firstAudioPage = 0;
    uint32_t skipPieces = 0;
};
// Finds the link whose first page is at or after the offset; false when none follows that
// the stream can go on into.
using OggChain = std::function<bool(int64_t, OggLink*)>;

class OggLocator final : public PacketLocator {
public:
    OggLocator(ByteSource& source, OggStreamLayout layout);

    // Indexes the start of the stream up to its first granule position, which anchors the
    // frame numbers (layout().startGranule).
    OSStatus Begin();
    // Indexes every packet (a stream whose granule positions cannot be trusted).
    OSStatus LocateAll();
    const OggStreamLayout& Layout() const { return layout_; }
    OggStreamLayout& Layout() { return layout_; }
    // The frames the packets located so far end at.
    int64_t StretchEnd() const;

    int64_t PacketCount() const override;
    int64_t FrameCount() const override { return layout_.totalFrames; }
    int64_t ByteCount() const override;
    bool LengthKnown() const override { return true; }
    uint32_t SizeBound() const override { return layout_.sizeBound; }
    OSStatus PrepareSeek(int64_t frame, int64_t* prerollPackets) override;
    OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                         AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                         void* buffer) override;

    // Starts the stretch at the packet after the last whole one on `landing` (at pageOffset,
    // skipping `skip` packet parts), whose first frame is firstFrame; at the stream's first
    // audio packet when landing is null.
    void StartStretch(int64_t pageOffset, uint32_t skip, int64_t firstFrame,
                      const OggPage* landing);
    // A chained file: the stream goes on into the links chain finds (read whole).
    void SetChain(OggChain chain) { chain_ = std::move(chain); }
    // Reads on to the end of the stream.
    OSStatus ReadToEnd() {
        while (!ended_)
            if (OSStatus st = NextPage(); st != noErr) return st;
        return noErr;
    }

protected:
    OSStatus Cover(int64_t first, int64_t last) override;

private:
    struct Pending {
        std::vector<OggPiece> pieces;
        uint32_t size = 0;
        uint32_t frames = 0;
        bool damaged = false;
    };

    OSStatus NextPage();
    void Lose();
    void Finish();
    // linkEnd: the page ends its link (the stream's end when last).
    void Settle(int64_t granule, bool linkEnd, bool last);
    void Flush();
    OSStatus FindGranulePage(int64_t from, int64_t limit, OggPage* page, bool* found);
    // The last page of the stream with a granule position at or before `frame`'s, found by
    // bisection; *found is false when the frame comes before every such page.
    OSStatus FindPage(int64_t frame, OggPage* page, bool* found);
    OSStatus Relocate(int64_t frame);
    OSStatus ReadBytes(int64_t offset, uint32_t size, uint8_t* out, uint32_t* got);

    OggStreamLayout layout_;
    ReadWindow pages_;  // for the pages walked
    ReadWindow data_;   // for the packets read
    // The stretch being located.
    int64_t nextPage_ = 0;
    uint32_t skip_ = 0;
    bool ended_ = false;
    bool fromStart_ = true;
    bool anchored_ = true;
    int links_ = 0;             // the links of a chain gone on to
    bool damagedRun_ = false;   // a page was lost since the last settled one
    bool firstUnsure_ = false;  // the first packet's length is an estimate (Vorbis)
    Pending assembling_;
    bool assemblingValid_ = false;
    std::vector<Pending> pending_;  // packets since the last page with a granule position
    int64_t pendingStart_ = 0;      // the first frame of pending_[0]
    std::map<int64_t, std::vector<OggPiece>> pieces_;  // packets over several pages
    OggChain chain_;
};

}  // namespace ddat

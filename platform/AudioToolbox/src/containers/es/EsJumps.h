// How an elementary-stream file whose header gives its exact length reaches a packet far from
// the stretch its index holds, without scanning from the start: by frame number (FLAC), by
// arithmetic (MPEG audio at a constant bit rate, AC-3 at its mean rate, E-AC-3 packets of one
// size), or not at all (MPEG audio whose info frame counts the frames: the index grows
// forward). The file's locator (EsFileReader.cpp) keeps one of these, or none when it has
// scanned the stream whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "containers/es/FlacFrames.h"
#include "core/ByteSource.h"
#include "core/PacketIndex.h"
#include "formats/EsScanner.h"

namespace ddat {

class EsJump {
public:
    virtual ~EsJump() = default;

    // The stream's packets and frames, as its header gives them.
    int64_t Packets() const { return packets_; }
    int64_t Frames() const { return frames_; }

    // Where a scan for packet n starts: n itself or a packet a little before it; nothing when
    // this layout cannot jump (the index then grows forward).
    virtual std::optional<FlacLanding> Find(ByteSource& source, int64_t n) const = 0;
    // Whether packet n, found at `offset` by a scan, lies where the layout puts it. A packet
    // off an arithmetic layout (a run of another rate whose bytes add up to whole mean
    // packets) means the stream must be scanned whole after all.
    virtual bool OnLayout(int64_t /*n*/, int64_t /*offset*/) const { return true; }
    // Where that scan starts: the first packet.
    virtual int64_t First() const = 0;
    // No packet is larger (0: the stream's bound).
    virtual uint32_t LargestPacket() const { return 0; }
    // Layer III: the most earlier frames a frame's main data can reach back into at this
    // layout (-1: what the scan has seen).
    virtual int64_t ReservoirFrames() const { return -1; }
    // The frames of all the audio packets, where the layout knows them at open (the LAME
    // header's padding is counted from them); -1 otherwise.
    virtual int64_t AudioFrames() const { return -1; }
    // Whether a seek learns what the packets before it need as the index grows towards it
    // (layer III's bit reservoir, when every frame up to the target has been scanned).
    virtual bool GrowsForward() const { return false; }

protected:
    int64_t packets_ = 0;
    int64_t frames_ = 0;
};

// What a layout is chosen from: the stream as the scanner describes it, the first packets in
// the index, and where the audio ends.
struct EsOpening {
    ByteSource& source;
    const EsStreamInfo& es;
    const PacketIndex& index;
    int64_t end;
};

// FLAC of fixed block size whose STREAMINFO gives the length and whose last frame is there,
// whole: frames are located by number.
std::unique_ptr<EsJump> ChooseFlacJump(const EsOpening& o);
// MPEG audio at a constant bit rate (no info frame, or one named "Info") whose frames lie
// where the arithmetic puts them: at the start, in the middle and at the end, where the last
// ends the stream; its count agrees with the info frame's.
std::unique_ptr<EsJump> ChooseMpegCbrJump(const EsOpening& o);
// MPEG audio whose info frame counts the frames, and whose byte count the file bears out.
std::unique_ptr<EsJump> ChooseForward(const EsOpening& o);
// AC-3 at its mean rate, E-AC-3 of one packet size.
std::unique_ptr<EsJump> ChooseAc3Jump(const EsOpening& o);

}  // namespace ddat

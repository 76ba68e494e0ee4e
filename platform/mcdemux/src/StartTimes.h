// Where an audio stream starts on the 90 kHz clock: the PTS of the first frame its bufstream
// receives. Packets before the stream's first PTS still reach it, and their frames play
// before the frame that PTS belongs to.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include "FrameHeader.h"

namespace mcdemux {

class StartTimes {
public:
    explicit StartTimes(Syntax syntax = Syntax::None, bool audio = false)
        : lead_(syntax), audio_(audio) {}

    // A packet of the start, in order, until the one with the stream's first PTS.
    void Take(const AVPacket& packet);
    // Audio: the PTS of the first frame served, or -1 when unknown (no first PTS, or frames of
    // unknown length before it). rate: the stream's, where its frames do not say.
    int64_t FirstFrame(int64_t first_pts, uint32_t rate) const;

private:
    FrameWalker lead_;
    FrameCount lead_count_;  // frames served before the one the first PTS belongs to
    bool audio_;
};

}  // namespace mcdemux

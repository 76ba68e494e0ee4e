// The 90 kHz clock of the MPEG-2 systems layer, and a stream's timestamps followed against
// the samples of its frames: one timestamp out of line with them is a bad one, and two that
// agree with each other are a real jump.
#pragma once

#include <cstdint>

namespace mcdemux {

// Timestamps are 33-bit counts of a 90 kHz clock.
constexpr int64_t kPtsMask = (int64_t(1) << 33) - 1;
// A timestamp this far or more "ahead" of another lies behind it, the count having wrapped.
constexpr int64_t kPtsHalfRange = int64_t(1) << 32;

// Samples at rate from one timestamp to another: negative when the second lies behind.
int64_t PtsSamples(int64_t from, int64_t to, uint32_t rate);

class ClockFollower {
public:
    // The stream's rate (0: none known, nothing is followed) and the samples of its frames.
    void SetRate(uint32_t rate, uint32_t frame_samples);
    // A timestamp and the position, in samples, of the frame it belongs to. One that agrees
    // with the timestamp followed so far, or confirms the one held aside, is followed from
    // now on; any other is held aside. restart: the samples since the last one are no
    // measure (data was lost), and it is followed as it is. True when it is followed.
    bool Follow(int64_t pts, int64_t at, bool restart = false);
    void Reset();

    bool following() const { return pts_ >= 0; }
    // The timestamp followed, and its position.
    int64_t pts() const { return pts_; }
    int64_t at() const { return at_; }
    // Samples by which pts lies ahead of position at, by the timestamp followed (negative:
    // behind it). Only while following().
    int64_t Ahead(int64_t pts, int64_t at) const { return at_ + PtsSamples(pts_, pts, rate_) - at; }
    // How far a timestamp may be from where its frame is, in samples: half a frame, and at
    // least 10 ms (muxers' timestamps jitter by a few).
    int64_t tolerance() const;

private:
    uint32_t rate_ = 0;
    uint32_t frame_ = 0;
    int64_t pts_ = -1, at_ = 0;
    int64_t candidate_pts_ = -1, candidate_at_ = 0;
};

}  // namespace mcdemux

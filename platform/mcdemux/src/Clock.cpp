/*
 * Follow compares each timestamp with where the samples since the last followed one would put it.
 * A mismatch is parked as a candidate, and the next mismatch is accepted if it fits that
 * candidate; otherwise it replaces it. SetRate must come first, as a zero rate follows nothing.
 */
#include "Clock.h"

#include <cmath>
#include <cstdlib>

namespace mcdemux {

int64_t PtsSamples(int64_t from, int64_t to, uint32_t rate) {
    int64_t d = (to - from) & kPtsMask;
    // Maps the masked difference to a signed one. From 90 ticks before the wrap to 90 after it, d
    // is 180, or 96 samples at 48000; the other way round gives -96.
    if (d >= kPtsHalfRange) d -= kPtsMask + 1;
    return std::llround(double(d) * rate / 90000.0);
}

void ClockFollower::SetRate(uint32_t rate, uint32_t frame_samples) {
    rate_ = rate;
    frame_ = frame_samples;
}

void ClockFollower::Reset() {
    pts_ = candidate_pts_ = -1;
    at_ = candidate_at_ = 0;
}

int64_t ClockFollower::tolerance() const {
    const int64_t half = frame_ / 2, floor = rate_ / 100;
    return half > floor ? half : floor;
}

bool ClockFollower::Follow(int64_t pts, int64_t at, bool restart) {
    if (rate_ == 0 || pts < 0) return false;
    if (pts_ >= 0 && !restart && std::llabs(Ahead(pts, at)) > tolerance()) {
        const bool confirmed =
            candidate_pts_ >= 0 &&
            std::llabs(candidate_at_ + PtsSamples(candidate_pts_, pts, rate_) - at) <= tolerance();
        if (!confirmed) {
            candidate_pts_ = pts;
            candidate_at_ = at;
            return false;
        }
    }
    pts_ = pts;
    at_ = at;
    candidate_pts_ = -1;
    return true;
}

}  // namespace mcdemux

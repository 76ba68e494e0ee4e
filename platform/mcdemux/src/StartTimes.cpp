/*
 * Counts the audio frames that begin before the one the first PTS belongs to, then steps back from
 * that PTS by their length.
 */
#include "StartTimes.h"

#include "Clock.h"

namespace mcdemux {

void StartTimes::Take(const AVPacket& packet) {
    if (!audio_ || packet.size <= 0) return;
    FrameCount before, within;
    lead_.Feed(packet.data, size_t(packet.size), &before, &within);
    lead_count_ += before;
    // A PTS belongs to the first frame that begins in its PES.
    if (packet.pts == AV_NOPTS_VALUE) lead_count_ += within;
}

int64_t StartTimes::FirstFrame(int64_t first_pts, uint32_t rate) const {
    if (!audio_ || first_pts < 0) return -1;
    if (lead_count_.frames == 0) return first_pts;
    if (lead_.rate()) rate = lead_.rate();
    if (rate == 0 || lead_count_.samples == 0) return -1;
    // Rounded to the nearest tick: 1152 samples at 48000 Hz give 2160.
    const int64_t ticks = int64_t((lead_count_.samples * 90000 + rate / 2) / rate);
    return (first_pts - ticks) & kPtsMask;
}

}  // namespace mcdemux

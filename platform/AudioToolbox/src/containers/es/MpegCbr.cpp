#include "containers/es/MpegCbr.h"

#include <algorithm>
#include <cmath>

namespace ddat {
namespace {

// Bytes per slot-count unit: frame bytes are slotFactor * bitRate / sampleRate (+ padding).
uint32_t SlotFactor(const MpegHeader& h) {
    if (h.layer == 1) return 48;
    return h.layer == 3 && h.version != MpegVersion::kMpeg1 ? 72 : 144;
}

// How far a frame may lie from its mean place: one padding slot.
int64_t Slack(const MpegHeader& h) {
    return h.layer == 1 ? 4 : 1;
}

int64_t MeanPlace(const MpegCbrLayout& l, int64_t n) {
    return l.first + int64_t(uint64_t(n) * l.num / l.den);
}

// A frame of this stream at p, with the first frame's bit rate.
bool Matches(const MpegCbrLayout& l, const uint8_t* p, MpegHeader* h) {
    return ParseMpegHeader(p, *h) && h->layer == l.header.layer && h->version == l.header.version &&
           h->sampleRate == l.header.sampleRate && h->bitRate == l.header.bitRate;
}

}  // namespace

bool MakeMpegCbrLayout(const MpegHeader& h, int64_t first, int64_t end, MpegCbrLayout* out) {
    if (h.bitRate == 0 || h.sampleRate == 0 || end <= first) return false;
    MpegCbrLayout l;
    l.header = h;
    l.first = first;
    l.end = end;
    l.num = uint64_t(SlotFactor(h)) * h.bitRate;
    l.den = h.sampleRate;
    const double frames = double(end - first) * double(l.den) / double(l.num);
    l.frames = std::llround(frames);
    if (l.frames <= 0) return false;
    // The frames end where their mean says, within the padding's slack.
    const double place = double(first) + double(l.frames) * double(l.num) / double(l.den);
    if (std::fabs(place - double(end)) > double(Slack(h))) return false;
    *out = l;
    return true;
}

bool FindMpegCbrFrame(ByteSource& source, const MpegCbrLayout& l, int64_t n, int64_t* offset) {
    if (n < 0 || n >= l.frames) return false;
    const int64_t slack = Slack(l.header);
    const int64_t mean = MeanPlace(l, n);
    const int64_t from = std::max(l.first, mean - slack);
    const uint32_t frameBytes = uint32_t(l.num / l.den) + uint32_t(slack);
    uint8_t buf[2 * 2048 + 16];
    const uint32_t want = uint32_t(std::min<int64_t>(int64_t(sizeof buf), l.end - from));
    uint32_t got = 0;
    if (frameBytes > 2048 || source.Read(from, want, buf, &got) != noErr) return false;
    for (const int d : {0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5}) {
        if (d < -slack - 1 || d > slack + 1) continue;
        const int64_t at = mean + d;
        if (at < from || at + int64_t(kMpegHeaderSize) > from + int64_t(got)) continue;
        const uint8_t* p = buf + (at - from);
        MpegHeader h;
        if (!Matches(l, p, &h)) continue;
        const int64_t next = at + int64_t(h.frameBytes);
        if (n + 1 == l.frames) {
            if (next != l.end) continue;
        } else {
            MpegHeader g;
            if (next + int64_t(kMpegHeaderSize) > from + int64_t(got) ||
                !Matches(l, buf + (next - from), &g))
                continue;
        }
        *offset = at;
        return true;
    }
    return false;
}

uint32_t MpegCbrLargestFrame(const MpegCbrLayout& l) {
    return uint32_t(l.num / l.den + (l.num % l.den != 0 ? uint64_t(Slack(l.header)) : 0));
}

uint32_t MpegCbrReservoirFrames(const MpegCbrLayout& l) {
    if (l.header.layer != 3) return 0;
    MpegHeader h = l.header;
    h.frameBytes = uint32_t(l.num / l.den);
    const uint32_t perFrame = std::max<uint32_t>(Layer3MainDataBytes(h), 1);
    const uint32_t maxBegin = h.version == MpegVersion::kMpeg1 ? 511 : 255;
    return (maxBegin + perFrame - 1) / perFrame;
}

}  // namespace ddat

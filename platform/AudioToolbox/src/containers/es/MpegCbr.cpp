#include "containers/es/MpegCbr.h"

#include <algorithm>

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

}  // namespace

bool MakeMpegCbrLayout(const MpegHeader& h, int64_t first, int64_t end, MpegCbrLayout* out) {
    if (h.bitRate == 0 || h.sampleRate == 0) return false;
    out->header = h;
    return MakeFrameArithmetic(first, end, uint64_t(SlotFactor(h)) * h.bitRate, h.sampleRate,
                               Slack(h), &out->at);
}

bool FindMpegCbrFrame(ByteSource& source, const MpegCbrLayout& l, int64_t n, int64_t* offset) {
    // A frame of this stream, with the first frame's bit rate.
    const MpegHeader& first = l.header;
    auto test = [&first](const uint8_t* p, size_t avail) -> uint32_t {
        MpegHeader h;
        if (avail < kMpegHeaderSize || !ParseMpegHeader(p, h) || h.layer != first.layer ||
            h.version != first.version || h.sampleRate != first.sampleRate ||
            h.bitRate != first.bitRate)
            return 0;
        return h.frameBytes;
    };
    return FindArithmeticFrame(source, l.at, test, n, offset);
}

uint32_t MpegCbrLargestFrame(const MpegCbrLayout& l) {
    return uint32_t(l.at.num / l.at.den + (l.at.num % l.at.den != 0 ? uint64_t(l.at.slack) : 0));
}

uint32_t MpegCbrReservoirFrames(const MpegCbrLayout& l) {
    if (l.header.layer != 3) return 0;
    MpegHeader h = l.header;
    h.frameBytes = uint32_t(l.at.num / l.at.den);
    const uint32_t perFrame = std::max<uint32_t>(Layer3MainDataBytes(h), 1);
    const uint32_t maxBegin = h.version == MpegVersion::kMpeg1 ? 511 : 255;
    return (maxBegin + perFrame - 1) / perFrame;
}

}  // namespace ddat

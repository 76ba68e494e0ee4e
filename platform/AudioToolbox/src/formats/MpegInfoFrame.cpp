/*
 * Recognises a Xing, Info or VBRI tag in a stream's first frame and turns its LAME extension into
 * counts of frames to trim. ParseMpegInfoFrame needs a header already parsed by ParseMpegHeader,
 * and its result feeds LameGapless. The tag's own counts are optional, so each has a flag that
 * says whether it was read.
 */
#include "formats/MpegInfoFrame.h"

#include <algorithm>
#include <cstring>

#include "core/Bytes.h"

namespace ddat {
namespace {

bool ParseLame(const uint8_t* p, size_t avail, MpegInfoFrame& out) {
    // The last field read occupies bytes 21 to 23, hence 24 bytes.
    if (avail < 24) return false;
    const bool known = std::memcmp(p, "LAME", 4) == 0 || std::memcmp(p, "Lavf", 4) == 0 ||
                       std::memcmp(p, "Lavc", 4) == 0 || std::memcmp(p, "L3.99", 5) == 0;
    if (!known) return false;
    std::memcpy(out.encoder, p, 9);
    out.encoder[9] = 0;
    // Two 12-bit values share three bytes: 0x240480 is a delay of 576 and a padding of 1152.
    const uint32_t v = LoadBE24(p + 21);
    out.encoderDelay = v >> 12;
    out.encoderPadding = v & 0xFFF;
    out.hasLame = true;
    return true;
}

}  // namespace

bool ParseMpegInfoFrame(const uint8_t* frame, size_t size, const MpegHeader& h,
                        MpegInfoFrame& out) {
    out = MpegInfoFrame{};
    if (h.layer != 3) return false;
    if (size > h.frameBytes) size = h.frameBytes;

    // Xing/Info sits right after the side information (the CRC, if any, is not counted).
    const size_t xingAt = kMpegHeaderSize + Layer3SideInfoBytes(h);
    if (size >= xingAt + 8) {
        const uint8_t* x = frame + xingAt;
        const bool xing = std::memcmp(x, "Xing", 4) == 0;
        const bool info = std::memcmp(x, "Info", 4) == 0;
        if (xing || info) {
            out.kind = xing ? MpegInfoFrame::Kind::kXing : MpegInfoFrame::Kind::kInfo;
            const uint32_t flags = LoadBE32(x + 4);
            size_t at = xingAt + 8;
            if (flags & 1) {
                // A tag cut short still marks an info frame, so the result is true with the fields
                // read so far.
                if (size < at + 4) return true;
                out.hasFrames = true;
                out.frames = LoadBE32(frame + at);
                at += 4;
            }
            if (flags & 2) {
                if (size < at + 4) return true;
                out.hasBytes = true;
                out.bytes = LoadBE32(frame + at);
                at += 4;
            }
            if (flags & 4) at += 100;  // seek table
            if (flags & 8) at += 4;    // quality
            // The extension is optional: a refusal leaves hasLame false and the tag still counts.
            // The skips above are unchecked, so this test keeps size - at from wrapping.
            if (size > at) ParseLame(frame + at, size - at, out);
            return true;
        }
    }

    // VBRI sits 32 bytes after the header, whatever the mode.
    const size_t vbriAt = kMpegHeaderSize + 32;
    if (size >= vbriAt + 18 && std::memcmp(frame + vbriAt, "VBRI", 4) == 0) {
        const uint8_t* v = frame + vbriAt;
        out.kind = MpegInfoFrame::Kind::kVbri;
        out.hasBytes = true;
        out.bytes = LoadBE32(v + 10);
        out.hasFrames = true;
        out.frames = LoadBE32(v + 14);
        return true;
    }
    return false;
}

bool LameGapless(const MpegInfoFrame& m, unsigned layer, uint32_t framesPerPacket,
                 int64_t audioFrames, MpegGapless* out) {
    if (!m.hasLame || layer != 3) return false;
    const int64_t counted = m.hasFrames ? int64_t(m.frames) * framesPerPacket : -1;
    if (audioFrames < 0) {
        if (counted < 0) return false;
        audioFrames = counted;
    }
    const int64_t priming = int64_t(m.encoderDelay) + kMpegLayer3DecoderDelay;
    // Without a count in the tag, the stream is taken as complete and the padding is removed.
    const bool whole = counted < 0 || audioFrames >= counted;
    int64_t valid = audioFrames - int64_t(m.encoderDelay) - (whole ? int64_t(m.encoderPadding) : 0);
    // For 115200 decoded frames, delay 576 and padding 1152, priming is 1105, valid 113472 and
    // remainder 623. Padding below 529 would make valid reach past the end, so it is capped at
    // what follows the priming; a stream shorter than the priming gives 0.
    valid = std::clamp<int64_t>(valid, 0, std::max<int64_t>(0, audioFrames - priming));
    out->valid = valid;
    out->priming = int32_t(priming);
    out->remainder = int32_t(std::max<int64_t>(0, audioFrames - priming - valid));
    return true;
}

}  // namespace ddat

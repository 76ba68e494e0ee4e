// The info frame some encoders put first in an MPEG audio stream: Xing/Info with an optional
// LAME extension, or VBRI. It decodes to silence and is not an audio packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/MpegAudio.h"

namespace ddat {

struct MpegInfoFrame {
    enum class Kind : uint8_t { kNone, kXing, kInfo, kVbri };
    Kind kind = Kind::kNone;
    bool hasFrames = false;
    uint32_t frames = 0;  // audio frames after the info frame
    bool hasBytes = false;
    uint32_t bytes = 0;           // stream bytes, info frame included
    bool hasLame = false;         // LAME extension with encoder delay and padding
    uint32_t encoderDelay = 0;    // frames the encoder added at the start
    uint32_t encoderPadding = 0;  // frames the encoder added at the end
    char encoder[10] = {};        // encoder version text of the LAME extension
};

// Decoder delay of layer III (one granule minus the overlap, plus one): added to the LAME
// encoder delay to give the frames to drop at the start.
constexpr uint32_t kMpegLayer3DecoderDelay = 529;

// Gapless trimming from a LAME extension, in frames.
struct MpegGapless {
    int64_t valid = 0;
    int32_t priming = 0;
    int32_t remainder = 0;
};

// The encoder's delay plus the decoder's own come first; the padding, less the decoder's
// delay, last, but only when the stream holds every frame the tag counts: a file cut short
// keeps every frame it has. `audioFrames` is what the stream decodes to (-1: not known yet,
// the tag's count is taken). False without a LAME extension on layer III.
bool LameGapless(const MpegInfoFrame& m, unsigned layer, uint32_t framesPerPacket,
                 int64_t audioFrames, MpegGapless* out);

// Looks for an info frame in the first frame of a stream (`frame` holds h.frameBytes bytes or
// fewer). Returns false when the frame is an ordinary audio frame.
bool ParseMpegInfoFrame(const uint8_t* frame, size_t size, const MpegHeader& h, MpegInfoFrame& out);

}  // namespace ddat

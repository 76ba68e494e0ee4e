// Stream-format codes from libavformat's codec guess and the stream's first frame.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
}

#include <mcdemux/mcdemux.h>

#include "FrameHeader.h"

namespace mcdemux {

struct StreamCode {
    uint32_t format = 0;
    uint8_t kind = 0;
    Syntax syntax = Syntax::None;
    FrameInfo frame;  // from the first frame, when one was found
};

// codec and media type as libavformat sees the stream; stream_type is the PMT's (TS, else 0);
// first holds the start of the stream's first packet (may be empty).
StreamCode ClassifyStream(AVCodecID codec, AVMediaType type, uint32_t stream_type,
                          const uint8_t* first, size_t first_size);

// The frame syntax for a format code (for following frames in later packets).
Syntax SyntaxOf(uint32_t format);

// Audio whose frames' headers give their sizes: served frame by frame on its timeline, and
// counted for its length.
inline bool IsFramedAudio(uint8_t kind, Syntax syntax) {
    return kind == MP2DMUX_KIND_AUDIO && HeaderSize(syntax) > 0;
}

}  // namespace mcdemux

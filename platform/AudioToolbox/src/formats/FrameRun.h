// Finding where an elementary stream's frames begin in bytes that may start with junk (a
// stream cut out of a longer one, a damaged or unusual tag, frames that do not decode): the
// first run of frames that chain, each header's length leading to the next header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/EsScanner.h"

namespace ddat {

// How far into a stream, after its leading tags, a run of frames is looked for.
constexpr size_t kFrameRunSearchBytes = 1 << 20;

struct FrameRun {
    bool found = false;
    size_t offset = 0;    // of the run's first frame in the bytes searched
    uint32_t frames = 0;  // frames in the run, up to the number asked for
    bool toEnd = false;   // the run's last frame ends exactly where the bytes end
};

// The first run of at least `need` frames of `kind` (MPEG audio, ADTS or AC-3) that chain
// with the same stream parameters in data[0, size). When `whole`, the bytes are the whole
// stream and a shorter run that ends exactly at their end counts too (toEnd). Frames that
// run past `size` end a run. Looks at no more than kFrameRunSearchBytes.
FrameRun FindFrameRun(EsKind kind, const uint8_t* data, size_t size, bool whole, uint32_t need);

}  // namespace ddat

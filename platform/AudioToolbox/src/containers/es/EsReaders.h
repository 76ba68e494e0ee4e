// The two readers of elementary streams: one for files, indexed at open or on demand, and one
// for streams that can only be read forward, framed as they arrive.
#pragma once

#include <memory>
#include <span>

#include "containers/shared/Container.h"
#include "formats/EsScanner.h"

namespace ddat {

// Where in a file the stream lies.
struct EsRange {
    int64_t start = 0;             // its first frame (bytes before it, tags and junk, are skipped)
    int64_t end = -1;              // -1: the end of the file, trailing ID3v1/APE tags left out
    AudioFileTypeID fileType = 0;  // the file type to report (a stream inside WAVE); 0: its own
};

// A file (trailing ID3v1/APE tags left out), whose packets can be read in any order. Where
// the header gives the exact length (FLAC's STREAMINFO, an MPEG info frame's count, a constant
// bit rate or frame size) the index is built on demand, around what is read; otherwise every
// frame header is scanned at open.
std::unique_ptr<Container> OpenEsFile(ByteSource& source, EsKind kind, const EsRange& range,
                                      Refusal* refusal);

// A sequential stream: described from the open's prefix; after the open the bytes are read
// again from the start, strictly forward, and framed on the way.
std::unique_ptr<Container> OpenEsStream(ByteSource& source, std::span<const uint8_t> prefix,
                                        EsKind kind, bool whole, Refusal* refusal);

}  // namespace ddat

// The two readers of elementary streams: one for files, indexed by one scan at open, and one
// for streams that can only be read forward, framed as they arrive.
#pragma once

#include <memory>
#include <span>

#include "core/ContainerReader.h"
#include "formats/EsScanner.h"

namespace ddat {

// Where in a file the stream lies.
struct EsRange {
    int64_t start = 0;             // its first frame (bytes before it, tags and junk, are skipped)
    int64_t end = -1;              // -1: the end of the file, trailing ID3v1/APE tags left out
    AudioFileTypeID fileType = 0;  // the file type to report (a stream inside WAVE); 0: its own
};

// A file: every frame header is scanned at open, so the index is complete and packets can be
// read in any order.
std::unique_ptr<ContainerReader> OpenEsFile(ByteSource& source, EsKind kind, const EsRange& range,
                                            OSStatus* status, std::string* reason);

// A sequential stream: described from the open's prefix; after the open the bytes are read
// again from the start, strictly forward, and framed on the way.
std::unique_ptr<ContainerReader> OpenEsStream(ByteSource& source, std::span<const uint8_t> prefix,
                                              EsKind kind, bool whole, OSStatus* status,
                                              std::string* reason);

}  // namespace ddat

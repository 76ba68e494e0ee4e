// The two readers of elementary streams: one for files, indexed by one scan at open, and one
// for streams that can only be read forward, framed as they arrive.
#pragma once

#include <memory>
#include <span>

#include "core/ContainerReader.h"
#include "formats/EsScanner.h"

namespace ddat {

// A file: every frame header is scanned at open (trailing ID3v1/APE tags left out), so the
// index is complete and packets can be read in any order.
std::unique_ptr<ContainerReader> OpenEsFile(ByteSource& source, EsKind kind, OSStatus* status,
                                            std::string* reason);

// A sequential stream: described from the open's prefix; after the open the bytes are read
// again from the start, strictly forward, and framed on the way.
std::unique_ptr<ContainerReader> OpenEsStream(ByteSource& source, std::span<const uint8_t> prefix,
                                              EsKind kind, bool whole, OSStatus* status,
                                              std::string* reason);

}  // namespace ddat

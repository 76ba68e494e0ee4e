// Reads a source through a window of its bytes, for parsers that walk many small headers in
// order (Ogg pages, Matroska elements) and would otherwise ask the source for each of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/ByteSource.h"

namespace ddat {

class ReadWindow {
public:
    explicit ReadWindow(ByteSource& source, uint32_t size = 128 << 10)
        : source_(source), size_(size) {}

    // Bytes [offset, offset + n) as far as the source holds them (fewer at its end; none
    // before 0). The span stays valid until the next call. A caller that can do with fewer
    // (a search going on from where the bytes end) names the least it needs: the window
    // serves that much without reading again.
    OSStatus Get(int64_t offset, uint32_t n, std::span<const uint8_t>* out, uint32_t least = 0);

    ByteSource& Source() { return source_; }

private:
    ByteSource& source_;
    uint32_t size_;
    std::vector<uint8_t> bytes_;
    int64_t at_ = -1;     // offset of bytes_[0]
    bool atEnd_ = false;  // the window reaches the end of the source
};

}  // namespace ddat

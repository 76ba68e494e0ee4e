/*
 * Serves small forward reads from one buffered stretch of the source, and refills it from the
 * requested offset when what it holds falls short.
 */
#include "containers/shared/ReadWindow.h"

#include <algorithm>

namespace ddat {

OSStatus ReadWindow::Get(int64_t offset, uint32_t n, std::span<const uint8_t>* out,
                         uint32_t least) {
    *out = {};
    if (offset < 0) return noErr;
    if (least == 0 || least > n) least = n;
    if (at_ >= 0 && offset >= at_ && offset - at_ <= int64_t(bytes_.size())) {
        const size_t from = size_t(offset - at_);
        // Within the window, or the window ends where the source does.
        if (bytes_.size() - from >= least || atEnd_) {
            *out = std::span<const uint8_t>(bytes_).subspan(from);
            if (out->size() > n) *out = out->first(n);
            return noErr;
        }
    }
    const uint32_t want = std::max(size_, n);
    bytes_.resize(want);
    uint32_t got = 0;
    if (OSStatus st = source_.Read(offset, want, bytes_.data(), &got); st != noErr) {
        // The failed read may have overwritten the buffer, so the old window is given up; a
        // negative at_ makes the next call read afresh.
        at_ = -1;
        bytes_.clear();
        return st;
    }
    atEnd_ = got < want;
    bytes_.resize(got);
    at_ = offset;
    *out = std::span<const uint8_t>(bytes_).first(std::min<size_t>(got, n));
    return noErr;
}

}  // namespace ddat

/*
 * Collects stream bytes in one buffer, scans them in batches and hands out one packet a call.
 * base_ is the stream offset of the buffer's first byte, so each erase moves it by as much.
 * Callers feed, then call Next until it returns false.
 */
#include "formats/EsFramer.h"

namespace ddat {

void EsFramer::Feed(const uint8_t* data, size_t size) {
    if (size == 0) return;
    // Drop what no packet handed out can still point to.
    if (next_ >= ready_.size() && consumed_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        base_ += static_cast<int64_t>(consumed_);
        consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
    scannedAtEnd_ = false;
}

bool EsFramer::Next(EsPacket& packet, const uint8_t*& bytes) {
    if (next_ >= ready_.size()) {
        ready_.clear();
        next_ = 0;
        if (consumed_ > 0) {
            buffer_.erase(buffer_.begin(),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
            base_ += static_cast<int64_t>(consumed_);
            consumed_ = 0;
        }
        if (scannedAtEnd_) return false;
        consumed_ = scanner_.Scan(buffer_.data(), buffer_.size(), end_, ready_);
        // A scan with the end known is final: later calls return false without scanning the same
        // tail again, until Feed adds bytes.
        if (end_) scannedAtEnd_ = true;
        if (ready_.empty()) return false;
    }
    packet = ready_[next_++];
    bytes = buffer_.data() + (packet.offset - base_);
    return true;
}

}  // namespace ddat

// Framing of a sequential elementary stream: bytes are fed in order as they arrive and whole
// packets come out, without ever going back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/EsScanner.h"

namespace ddat {

class EsFramer {
public:
    explicit EsFramer(EsKind kind) : scanner_(kind) {}

    // Appends the next bytes of the stream.
    void Feed(const uint8_t* data, size_t size);
    // No more bytes will come: the remaining bytes are framed as they are.
    void EndOfStream() { end_ = true; }

    // The next whole packet and its bytes, which stay valid until the next call of Feed or
    // Next. False when more bytes are needed (or, after EndOfStream, when none are left).
    bool Next(EsPacket& packet, const uint8_t*& bytes);

    // Bytes fed but not yet handed out in packets or skipped.
    size_t Buffered() const { return buffer_.size() - consumed_; }

private:
    EsScanner scanner_;
    std::vector<uint8_t> buffer_;  // stream bytes from offset base_
    int64_t base_ = 0;
    size_t consumed_ = 0;  // bytes of buffer_ the scanner is done with
    std::vector<EsPacket> ready_;
    size_t next_ = 0;
    bool end_ = false;
    bool scannedAtEnd_ = false;
};

}  // namespace ddat

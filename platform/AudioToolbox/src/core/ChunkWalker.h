// Walks the chunks of a RIFF-like container (WAVE, AIFF, CAF): an id, a size, the body, and
// maybe a pad byte, one after another. The kinds differ only in the widths, the byte order of
// the size and the padding; the walker takes those as a ChunkFormat. A size is a claim: the
// walker never allocates by it, it only moves past it, and RunsPastEnd says whether the
// source holds it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/ByteCursor.h"
#include "core/ByteSource.h"

namespace ddat {

struct ChunkFormat {
    uint8_t idBytes;    // 1 to 4, read big-endian as in Fcc
    uint8_t sizeBytes;  // 4 or 8
    bool bigEndianSize;
    bool padToEven;  // an odd-sized body is followed by a pad byte
};

constexpr ChunkFormat kRiffChunks{4, 4, false, true};
constexpr ChunkFormat kIffChunks{4, 4, true, true};
constexpr ChunkFormat kCafChunks{4, 8, true, false};

struct ChunkHeader {
    uint32_t id = 0;
    uint64_t size = 0;   // as the header claims it
    int64_t offset = 0;  // of the header
    int64_t body = 0;    // of the body
};

class ChunkWalker {
public:
    // Walks from start up to end (-1: as far as there are whole headers).
    ChunkWalker(ByteSource& source, ChunkFormat format, int64_t start, int64_t end = -1)
        : source_(source), format_(format), next_(start), end_(end) {}

    // Reads the next header into *h. False at the end: no whole header left before the end or
    // in the source, a previous size that leads past the 64-bit range, or a failed read
    // (*status then holds it; otherwise noErr).
    [[nodiscard]] bool Next(ChunkHeader* h, OSStatus* status) {
        *status = noErr;
        const int64_t headerBytes = format_.idBytes + format_.sizeBytes;
        if (next_ < 0 || (end_ >= 0 && next_ > end_ - headerBytes)) return false;
        uint8_t raw[12];
        uint32_t got = 0;
        if (OSStatus st = source_.Read(next_, uint32_t(headerBytes), raw, &got); st != noErr) {
            *status = st;
            return false;
        }
        ByteCursor c({raw, got});
        uint32_t id = 0;
        for (uint8_t i = 0; i < format_.idBytes; ++i) {
            uint8_t b = 0;
            if (!c.U8(&b)) return false;
            id = (id << 8) | b;
        }
        uint64_t size = 0;
        if (!ReadSize(c, &size)) return false;
        *h = ChunkHeader{id, size, next_, next_ + headerBytes};
        current_ = *h;
        SetBodySize(size);
        return true;
    }

    // The current chunk really holds size bytes (a WAVE data chunk sized by 'ds64'); the walk
    // goes on after them.
    void SetBodySize(uint64_t size) {
        const int64_t body = current_.body;
        if (size > uint64_t(INT64_MAX - body)) {
            next_ = -1;
            return;
        }
        int64_t next = body + int64_t(size);
        if (format_.padToEven && (next & 1)) next = next == INT64_MAX ? -1 : next + 1;
        next_ = next;
    }

    // Whether the body of h claims more than the source holds (false when its size is unknown).
    bool RunsPastEnd(const ChunkHeader& h) const {
        const int64_t size = source_.Size();
        return size >= 0 && (h.body > size || h.size > uint64_t(size - h.body));
    }

    // Reads the first min(h.size, capacity) bytes of the body; *got is what came.
    OSStatus ReadHead(const ChunkHeader& h, uint32_t capacity, uint8_t* out, uint32_t* got) {
        const uint32_t want = uint32_t(std::min<uint64_t>(h.size, capacity));
        return source_.Read(h.body, want, out, got);
    }

    // Where the walk goes on (-1: nowhere).
    int64_t NextOffset() const { return next_; }

private:
    bool ReadSize(ByteCursor& c, uint64_t* size) const {
        if (format_.sizeBytes == 8) return format_.bigEndianSize ? c.BE64(size) : c.LE64(size);
        uint32_t v = 0;
        if (!(format_.bigEndianSize ? c.BE32(&v) : c.LE32(&v))) return false;
        *size = v;
        return true;
    }

    ByteSource& source_;
    ChunkFormat format_;
    ChunkHeader current_;
    int64_t next_;
    int64_t end_;
};

}  // namespace ddat

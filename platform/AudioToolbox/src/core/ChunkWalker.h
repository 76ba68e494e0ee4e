// Walks the chunks of a container made of them: a header (an id and a size), the body, maybe
// padding, one after another. The kinds differ only in how a header is read and how bodies
// are aligned, which a ChunkPolicy gives: RIFF, IFF and CAF chunks, Wave64's GUID chunks
// (sizes that count their header, 8-byte alignment), ISO boxes (32/64-bit sizes, a size of 0
// running to the end); EBML elements and KLV triplets have policies beside their readers. A
// size is a claim: the walker never allocates by it, it only moves past it, and RunsPastEnd
// says whether the source holds it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/ByteCursor.h"
#include "core/ByteSource.h"

namespace ddat {

struct ChunkHeader {
    uint32_t id = 0;                // a four-character code, an EBML id
    std::array<uint8_t, 16> key{};  // a GUID or KLV key; zeros where the id is short
    uint64_t size = 0;              // of the body, as the header claims it
    bool sizeUnknown = false;       // the body runs to the end of what holds it
    bool damaged = false;           // a size less than the header's own: the walk ends there
    int64_t offset = 0;             // of the header
    int64_t body = 0;               // of the body
};

struct ChunkPolicy {
    // Bytes enough for any header of the kind; at most kMaxChunkHeader.
    uint8_t headerBytes;
    // Reads one header from its first bytes: the id, the body's size (or that it is
    // unknown) and the header's own length. False when the bytes hold no header.
    bool (*read)(ByteCursor& c, ChunkHeader* h, uint32_t* length);
    // Bodies end on a multiple of this (1: no padding; 2: a pad byte after an odd body).
    uint8_t alignment;
};

constexpr uint32_t kMaxChunkHeader = 32;

namespace chunk_policies {
template <bool kBigEndian, int kSizeBytes>
bool ReadFourCcChunk(ByteCursor& c, ChunkHeader* h, uint32_t* length) {
    uint64_t size = 0;
    if constexpr (kSizeBytes == 8) {
        if (!c.FourCC(&h->id) || !(kBigEndian ? c.BE64(&size) : c.LE64(&size))) return false;
    } else {
        uint32_t s = 0;
        if (!c.FourCC(&h->id) || !(kBigEndian ? c.BE32(&s) : c.LE32(&s))) return false;
        size = s;
    }
    h->size = size;
    *length = 4 + kSizeBytes;
    return true;
}
bool ReadW64Chunk(ByteCursor& c, ChunkHeader* h, uint32_t* length);
bool ReadIsoBox(ByteCursor& c, ChunkHeader* h, uint32_t* length);
}  // namespace chunk_policies

constexpr ChunkPolicy kRiffChunks{8, chunk_policies::ReadFourCcChunk<false, 4>, 2};
constexpr ChunkPolicy kIffChunks{8, chunk_policies::ReadFourCcChunk<true, 4>, 2};
constexpr ChunkPolicy kCafChunks{12, chunk_policies::ReadFourCcChunk<true, 8>, 1};
// Wave64: a GUID (its first four bytes, the chunk's letters, as the id) and a little-endian
// 64-bit size that counts the 24-byte header.
constexpr ChunkPolicy kW64Chunks{24, chunk_policies::ReadW64Chunk, 8};
// ISO boxes: a 32-bit size (1: a 64-bit one follows the type; 0: to the end) and a type; a
// 'uuid' box's extended type as the key.
constexpr ChunkPolicy kIsoBoxes{32, chunk_policies::ReadIsoBox, 1};

class ChunkWalker {
public:
    // Walks from start up to end (-1: as far as there are whole headers).
    ChunkWalker(ByteSource& source, ChunkPolicy policy, int64_t start, int64_t end = -1)
        : source_(source), policy_(policy), next_(start), end_(end) {}

    // Reads the next header into *h. False at the end: no whole header left before the end or
    // in the source, a header the policy does not read, a previous size that leads past the
    // 64-bit range, or a failed read (*status then holds it; otherwise noErr). A body of
    // unknown size runs to the end, where the walk then stands.
    [[nodiscard]] bool Next(ChunkHeader* h, OSStatus* status) {
        *status = noErr;
        if (next_ < 0 || (end_ >= 0 && next_ >= end_)) return false;
        uint32_t want = policy_.headerBytes;
        if (end_ >= 0) want = uint32_t(std::min<int64_t>(want, end_ - next_));
        uint8_t raw[kMaxChunkHeader];
        uint32_t got = 0;
        if (OSStatus st = source_.Read(next_, want, raw, &got); st != noErr) {
            *status = st;
            return false;
        }
        ByteCursor c({raw, got});
        ChunkHeader header;
        uint32_t length = 0;
        if (!policy_.read(c, &header, &length) || length > got) return false;
        header.offset = next_;
        header.body = next_ + length;
        *h = header;
        current_ = header;
        if (header.damaged) {
            next_ = -1;
            return true;
        }
        if (header.sizeUnknown) {
            next_ = end_;
            return true;
        }
        SetBodySize(header.size);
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
        const int64_t align = policy_.alignment;
        if (align > 1 && next % align != 0) {
            const int64_t pad = align - next % align;
            next = next > INT64_MAX - pad ? -1 : next + pad;
        }
        next_ = next;
    }

    // Whether the body of h claims more than the source holds (false when its size is unknown).
    bool RunsPastEnd(const ChunkHeader& h) const {
        const int64_t size = source_.Size();
        if (size < 0 || h.sizeUnknown) return false;
        return h.body > size || h.size > uint64_t(size - h.body);
    }

    // Reads the first min(h.size, capacity) bytes of the body; *got is what came.
    OSStatus ReadHead(const ChunkHeader& h, uint32_t capacity, uint8_t* out, uint32_t* got) {
        const uint32_t want = uint32_t(std::min<uint64_t>(h.size, capacity));
        return source_.Read(h.body, want, out, got);
    }

    // Where the walk goes on (-1: nowhere).
    int64_t NextOffset() const { return next_; }

private:
    ByteSource& source_;
    ChunkPolicy policy_;
    ChunkHeader current_;
    int64_t next_;
    int64_t end_;
};

}  // namespace ddat

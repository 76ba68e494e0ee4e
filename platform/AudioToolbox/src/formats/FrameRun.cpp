/*
 * Looks through a buffer for the first place where enough frames of one kind follow one another.
 * ParseAt hands each candidate to the header parser for that kind and reduces the answer to a
 * length and a signature. FindFrameRun then hops from header to header by those lengths for as
 * long as the signature holds. Nothing is kept between calls.
 */
#include "formats/FrameRun.h"

#include <algorithm>
#include <cstring>

#include "formats/Ac3.h"
#include "formats/Adts.h"
#include "formats/MpegAudio.h"
#include "formats/MpegInfoFrame.h"

namespace ddat {
namespace {

struct Header {
    uint32_t bytes = 0;
    uint32_t signature = 0;  // what stays fixed across the stream's frames
    bool info = false;       // an MPEG audio info frame, which only a stream's first can be
};

bool ParseAt(EsKind kind, const uint8_t* p, size_t avail, Header& h) {
    switch (kind) {
        case EsKind::kMpegAudio: {
            MpegHeader m;
            if (avail < kMpegHeaderSize || !ParseMpegHeader(p, m)) return false;
            MpegInfoFrame info;
            // The info check is limited to this frame's bytes, so the next frame cannot be
            // mistaken for part of the tag.
            h = Header{m.frameBytes, MpegStreamSignature(p),
                       m.layer == 3 &&
                           ParseMpegInfoFrame(p, std::min<size_t>(avail, m.frameBytes), m, info)};
            return true;
        }
        case EsKind::kAdts: {
            AdtsHeader a;
            if (avail < kAdtsHeaderSize || !ParseAdtsHeader(p, a)) return false;
            h = Header{a.frameBytes, AdtsStreamSignature(p)};
            return true;
        }
        case EsKind::kAc3: {
            Ac3Header a;
            if (!ParseAc3Header(p, avail, a)) return false;
            // The sample rate alone is the signature here, so a change of bit rate or channels
            // does not end a run.
            h = Header{a.frameBytes, a.sampleRate};
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

FrameRun FindFrameRun(EsKind kind, const uint8_t* data, size_t size, bool whole, uint32_t need) {
    FrameRun run;
    // Once the range is cut, its end is not the stream's end, so a short run reaching it must not
    // count.
    if (size > kFrameRunSearchBytes) {
        size = kFrameRunSearchBytes;
        whole = false;
    }
    const uint8_t sync = kind == EsKind::kAc3 ? 0x0B : 0xFF;
    need = std::max(need, 1u);
    for (size_t at = 0; at < size; ++at) {
        const void* q = std::memchr(data + at, sync, size - at);
        if (!q) break;
        at = static_cast<size_t>(static_cast<const uint8_t*>(q) - data);
        Header first;
        // A false sync or a frame that does not fit costs one byte: the search resumes right after
        // it.
        if (!ParseAt(kind, data + at, size - at, first) || first.bytes > size - at) continue;
        uint32_t frames = 1;
        size_t next = at + first.bytes;
        Header h;
        bool infoLater = false;
        while (frames < need && next < size && ParseAt(kind, data + next, size - next, h) &&
               h.signature == first.signature && h.bytes <= size - next) {
            // Junk that happens to chain into an info frame: the stream starts there.
            if (h.info) {
                infoLater = true;
                break;
            }
            ++frames;
            next += h.bytes;
        }
        if (infoLater) {
            // The loop's own increment lands on the info frame: with next at 500, at becomes 499,
            // then 500. It can head the new run because the flag is not tested on a first frame.
            at = next - 1;
            continue;
        }
        const bool toEnd = whole && next == size;
        if (frames >= need || toEnd) {
            run.found = true;
            run.offset = at;
            run.frames = frames;
            run.toEnd = toEnd;
            return run;
        }
    }
    return run;
}

}  // namespace ddat

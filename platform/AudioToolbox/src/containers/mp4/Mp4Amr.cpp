/*
 * Breaks MP4 samples that hold several AMR frames into one packet per frame. A first pass over the
 * index alone decides whether that is needed; the second reads the samples through a sliding
 * window and sizes each frame by its first byte. The new index replaces the caller's only at the
 * end, so a failed read leaves the old one intact.
 */
#include "containers/mp4/Mp4Amr.h"

#include <algorithm>
#include <vector>

namespace ddat {
namespace {

// Samples are read in stretches of about this many bytes (they lie end to end in chunks).
constexpr uint32_t kReadBytes = 64 << 10;

}  // namespace

OSStatus SplitAmrSamples(ByteSource& source, AmrKind kind, PacketIndex* index) {
    const uint32_t frames = AmrFramesPerPacket(kind);
    const int64_t count = index->Count();
    bool single = true;
    for (int64_t n = 0; n < count && single; ++n) {
        const PacketLocation p = index->At(n);
        single = p.size <= AmrMaxFrameBytes(kind) && p.frames == frames;
    }
    if (single) return noErr;

    PacketIndex split;
    split.StartTable();
    std::vector<uint8_t> window;
    int64_t windowAt = 0;
    for (int64_t n = 0; n < count; ++n) {
        const PacketLocation p = index->At(n);
        if (p.size == 0) {
            split.Append(p.offset, 0, p.frames);  // a gap the decoder fills with silence
            continue;
        }
        if (p.offset < windowAt || p.offset + p.size > windowAt + int64_t(window.size())) {
            // A sample larger than the usual stretch still has to fit whole.
            window.resize(std::max(kReadBytes, p.size));
            uint32_t got = 0;
            // An error is passed over if this sample arrived complete.
            if (OSStatus st = source.Read(p.offset, uint32_t(window.size()), window.data(), &got);
                st != noErr && got < p.size)
                return st;
            window.resize(got);
            windowAt = p.offset;
            // The index holds only samples within the source.
            if (got < p.size) return kAudioFileEndOfFileError;
        }
        const uint8_t* bytes = window.data() + (p.offset - windowAt);
        uint32_t at = 0;
        while (at < p.size) {
            const uint32_t frame = AmrFrameBytes(kind, bytes[at]);
            // A frame length of 0 would never advance the loop. In a 70-byte sample of 32-byte
            // frames, the 6 bytes from 64 on become one packet.
            if (frame == 0 || frame > p.size - at) {
                split.Append(p.offset + at, p.size - at, frames);
                break;
            }
            split.Append(p.offset + at, frame, frames);
            at += frame;
        }
    }
    split.MarkComplete();
    *index = std::move(split);
    return noErr;
}

}  // namespace ddat

// What each framing of an elementary stream brings to the scanner's one loop (EsScanner.cpp):
// the bytes a header needs, a header's first byte, and the steps that are its own (header
// parse, what two frames in a row must share, the stream's signature, the packet a frame
// makes, the description from the first packet). One record each for MPEG audio, ADTS, AC-3
// and E-AC-3, LOAS and AMR (EsFramings.cpp); FLAC, whose frames say nothing of their length,
// keeps a scanner of its own (its record only describes). Internal to the scanner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/EsScanner.h"

namespace ddat {

struct EsScanner::Framing {
    size_t probeBytes;  // bytes a frame header needs
    uint8_t sync;       // a header's first byte; 0: a frame may start at any byte (AMR)
    bool magic;         // a magic line follows the leading tags (AMR)
    // A frame cut short at the end of the stream that follows the one before still decodes
    // from what is there (the decoder conceals the missing tail).
    bool cutFrameDecodes;

    // The frame at p; false when none of this stream starts there.
    bool (*probe)(const EsScanner& s, const uint8_t* p, size_t avail, Frame& f);
    // Out of sync, a frame counts only when the next follows: whether g at b does follow f
    // at a (both of one rate and channels, for a stream found again where it changes them).
    bool (*follows)(const EsScanner& s, const uint8_t* a, const Frame& f, const uint8_t* b,
                    size_t availB, const Frame& g);
    // The first frame sets what the stream keeps.
    void (*lock)(EsScanner& s, const uint8_t* p, const Frame& f);
    // The packet (or none) a frame makes.
    void (*accept)(EsScanner& s, const uint8_t* p, int64_t offset, const Frame& f,
                   std::vector<EsPacket>& out);
    // The stream's description, from its first packet.
    void (*describe)(EsScanner& s);
    // Frames in sync taken straight from their headers, from `at` on; null: none. Returns
    // where the run stopped.
    size_t (*run)(EsScanner& s, const uint8_t* data, size_t size, size_t at, int64_t base,
                  std::vector<EsPacket>& out);

    // The record of a kind (FLAC's has its description only); null for kNone.
    static const Framing* For(EsKind kind);
    static const Framing& Mpeg();
    static const Framing& Adts();
    static const Framing& Ac3();
    static const Framing& Loas();
    static const Framing& Amr();
    static const Framing& Flac();
    // The steps, shared by the records that need them.
    static bool FollowsAlways(const EsScanner&, const uint8_t*, const Frame&, const uint8_t*,
                              size_t, const Frame&) {
        return true;
    }
    static void LockNothing(EsScanner&, const uint8_t*, const Frame&) {}
};

}  // namespace ddat

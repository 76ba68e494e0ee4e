// AC-3 and E-AC-3 sync frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ddat {

struct Ac3Header {
    bool enhanced = false;  // E-AC-3 (bsid 11 to 16)
    uint8_t bsid = 0;
    uint8_t streamType = 0;   // E-AC-3 strmtyp: 0 independent, 1 dependent, 2 converted AC-3
    uint8_t substreamId = 0;  // E-AC-3 substreamid
    uint8_t fscod = 0;
    uint8_t frmsizecod = 0;  // AC-3 only
    uint8_t acmod = 0;
    bool lfe = false;
    uint32_t sampleRate = 0;
    uint32_t frameBytes = 0;
    uint32_t samplesPerFrame = 0;  // 1536 for AC-3; 256 x blocks for E-AC-3
    uint8_t channels = 0;          // of this frame alone, LFE included
    uint32_t bitRate = 0;          // AC-3 only (bits per second)
    uint32_t channelMask = 0;      // Ac3Channel bits this frame carries
};

// Channel positions, as bits of Ac3Header::channelMask.
enum Ac3Channel : uint32_t {
    kAc3L = 1u << 0,
    kAc3C = 1u << 1,
    kAc3R = 1u << 2,
    kAc3Ls = 1u << 3,
    kAc3Rs = 1u << 4,
    kAc3Lfe = 1u << 5,
    kAc3Lc = 1u << 6,
    kAc3Rc = 1u << 7,
    kAc3Lrs = 1u << 8,
    kAc3Rrs = 1u << 9,
    kAc3Cs = 1u << 10,
    kAc3Ts = 1u << 11,
    kAc3Lsd = 1u << 12,
    kAc3Rsd = 1u << 13,
    kAc3Lw = 1u << 14,
    kAc3Rw = 1u << 15,
    kAc3Lvh = 1u << 16,
    kAc3Rvh = 1u << 17,
    kAc3Cvh = 1u << 18,
    kAc3Lts = 1u << 19,
    kAc3Rts = 1u << 20,
    kAc3Lfe2 = 1u << 21,
};

// Bytes needed to parse a header, dependent substream channel map included.
constexpr size_t kAc3HeaderProbeSize = 16;

// Parses the sync frame header at `p` (kAc3HeaderProbeSize bytes, or fewer at the end of data:
// missing bytes read as zero).
bool ParseAc3Header(const uint8_t* p, size_t avail, Ac3Header& h);

}  // namespace ddat

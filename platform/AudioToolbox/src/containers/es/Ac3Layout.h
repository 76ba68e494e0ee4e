// AC-3 and E-AC-3 located by arithmetic. AC-3's frames keep the mean rate: of one size at 48
// and 32 kHz, at 44.1 kHz alternating between the two sizes of a frame size code (the odd one
// a word longer), so that frame n starts within a word or two of first + n * mean. E-AC-3
// packets (an independent frame and its dependent ones) are laid out so when all have one
// size.
#pragma once

#include "containers/es/FrameArithmetic.h"
#include "core/PacketIndex.h"
#include "formats/Ac3.h"

namespace ddat {

struct Ac3Layout {
    Ac3Header header;  // of the first frame
    FrameArithmetic at;
};

// The layout of a stream whose first packets are in `index`, when they lie where the
// arithmetic puts them, and so do the middle packet and the last (which ends at `end`).
bool MakeAc3Layout(ByteSource& source, const PacketIndex& index, int64_t end, Ac3Layout* out);

// Where packet n starts: a packet of this stream near its mean place, followed by the next.
bool FindAc3Packet(ByteSource& source, const Ac3Layout& layout, int64_t n, int64_t* offset);

// The largest packet: the mean rounded up to a whole word.
uint32_t Ac3LargestPacket(const Ac3Layout& layout);

}  // namespace ddat

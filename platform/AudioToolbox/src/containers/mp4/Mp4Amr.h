// AMR in 3GP: phones write several frames to a sample (5 or 10). Each frame becomes a packet
// of its own, as in a raw .amr stream, so that the decoder takes one frame at a time and a
// seek can land on any frame.
#pragma once

#include "core/ByteSource.h"
#include "core/PacketIndex.h"
#include "formats/Amr.h"

namespace ddat {

// Replaces the samples of `index` (complete, read from `source`) by their frames, each of
// the kind's frame length; the frame types give the sizes. Bytes of a sample that are no
// whole frame (damage) stay one packet of one frame's length, which the decoder conceals.
// An index of single frames is left as it is, unread. A failed read returns its status.
OSStatus SplitAmrSamples(ByteSource& source, AmrKind kind, PacketIndex* index);

}  // namespace ddat

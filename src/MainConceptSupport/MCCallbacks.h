// What the MPEG-2 demux library calls back into for memory and messages: one record for the
// whole process, filled the first time it is asked for.
#pragma once

#include <mcdemux/mcdemux.h>

namespace MainConceptSupport {

// Memory from the host's recycling allocator (blocks with a 16-byte size header); messages to
// the host's trace facility under "MCCallback".
const mp2dmux_callbacks* GetCallbackRecord();

}  // namespace MainConceptSupport

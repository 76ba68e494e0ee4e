// The demuxer settings record given to the MPEG-2 demux library: message level and the
// external file I/O entries, which forward to the MCExternalCBBase named by the context.
#pragma once

#include <mcdemux/mcdemux.h>

#include "AVCHDUtils/MCExternalCBBase.h"

namespace MainConceptSupport {

// Message level 2 and the five forwarding entries; external I/O off, no context.
void InitializeDemuxSettings(mp2dmux_settings& settings);

// Turns external I/O on through io (its GetSize is the container size), or off for null.
void SetExternalIO(mp2dmux_settings& settings, AVCHDUtils::MCExternalCBBase* io);

}  // namespace MainConceptSupport

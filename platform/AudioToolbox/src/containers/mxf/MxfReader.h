// MXF files ('mxf '): OP1a and OP-Atom, their sound tracks of PCM (BWF and AES3, frame- or
// clip-wrapped; D-10's AES3 elements) as the container's tracks, the material package's
// sound tracks in order; located through the index table segments, or by walking the body
// where there are none (a file still being written, or cut short). The timecode component's
// start is the file's start timecode.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kMxfKind;

}  // namespace ddat

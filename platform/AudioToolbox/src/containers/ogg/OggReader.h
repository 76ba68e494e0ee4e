// Ogg files (.ogg, .oga, .opus): the first logical stream of Vorbis, Opus or FLAC audio, its
// length exact from the granule positions, located by bisection over its pages; chained
// streams read as one timeline while the codec's configuration stays the same.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kOggKind;

}  // namespace ddat

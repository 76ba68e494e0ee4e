// A-law and µ-law (G.711) to 16-bit linear PCM.
#pragma once

#include <memory>

#include "core/Decoder.h"

namespace ddat {

std::unique_ptr<Decoder> MakeG711Decoder(const AudioStreamBasicDescription& asbd, OSStatus* status);

}  // namespace ddat

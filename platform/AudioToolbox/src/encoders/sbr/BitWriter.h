// The SBR and parametric stereo data are written with the formats layer's bit writer.
#pragma once

#include "formats/BitWriter.h"

namespace ddat::sbr {

using ddat::BitWriter;

}  // namespace ddat::sbr

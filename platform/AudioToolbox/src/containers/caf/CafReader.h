// CAF files: 'desc', 'data' (also of unknown size, -1), 'pakt', 'kuki' and 'chan'.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kCafKind;

}  // namespace ddat

// Elementary streams read as files: MPEG audio ('MPG1' 'MPG2' 'MPG3'), ADTS ('adts'), AC-3 and
// E-AC-3 ('ac-3'), AMR ('amrf'), FLAC ('flac') and LATM in LOAS ('loas'). Recognised by
// content, strictly (several whole frames in a row from the start); the type hints the
// demuxers pass ('.mp1', '.mp2', 'aac ', 'ac-3', 'ec-3', 'samr') are accepted as file types
// of this kind.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kElementaryStreamKind;

}  // namespace ddat

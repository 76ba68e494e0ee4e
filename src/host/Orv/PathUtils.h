// Temporary directory and path separator of the host system.
#pragma once

#include "host/HostExport.h"
#include "host/moxcore/String.h"

namespace Orv::PathUtils {

// The system's temporary directory, without a trailing separator: TMPDIR when it is set and
// not empty, else /tmp.
MOX_API moxcore::UTF16String GetTempDirectory();
// What goes between a directory and a name: "/".
MOX_API moxcore::UTF16String GetPathSeparator();

}  // namespace Orv::PathUtils

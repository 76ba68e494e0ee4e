/*
 * Takes the temporary directory from the environment, converts it to UTF-16 and strips trailing
 * slashes, though a lone "/" stays.
 */
#include "host/Orv/PathUtils.h"

#include <cstdlib>

namespace Orv::PathUtils {

moxcore::UTF16String GetTempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    moxcore::UTF16String dir = moxcore::string::UTF8to16(tmp && *tmp ? tmp : "/tmp");
    while (dir.size() > 1 && dir.back() == u'/') dir.pop_back();
    return dir;
}

moxcore::UTF16String GetPathSeparator() {
    return u"/";
}

}  // namespace Orv::PathUtils

#include "Input.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/Orv/PathUtils.h"
#include "host/moxcore/String.h"

namespace divarado {

InputCopy::~InputCopy() {
    if (!mPath.empty()) unlink(mPath.c_str());
}

bool InputCopy::Make(const std::string& extension, std::string& why) {
    if (isatty(STDIN_FILENO)) {
        why = "standard input is a terminal; redirect a file into it (< FILE)";
        return false;
    }
    const std::string suffix = extension.empty() ? "" : "." + extension;
    std::string name = moxcore::string::UTF16toStdString(Orv::PathUtils::GetTempDirectory() +
                                                         Orv::PathUtils::GetPathSeparator()) +
                       "divarado-stdin-XXXXXX" + suffix;
    int fd = -1;
    {
        SignalsHeld held;
        fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
        if (fd >= 0) {
            mPath = name;
            mOnSignal.Set(name);
        }
    }
    if (fd < 0) {
        why = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        bool ok = got > 0;
        for (ssize_t at = 0; ok && at < got;) {
            const ssize_t put = write(fd, buffer + at, static_cast<std::size_t>(got - at));
            ok = put > 0;
            at += put;
        }
        if (!ok) {
            why = std::string("cannot copy standard input: ") + std::strerror(errno);
            close(fd);
            return false;
        }
    }
    if (close(fd) != 0) {
        why = std::string("cannot copy standard input: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool IsExtension(const std::string& text) {
    if (text.empty() || text.size() > 8) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace divarado

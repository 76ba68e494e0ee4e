/*
 * Stages encoded output so that an existing regular file is replaced only by a finished one.
 * Prepare picks the target and a staging name, after which the bytes come through OpenStream and
 * Write or from an encoder writing the staging file itself. Commit then renames that file over the
 * target, while a device or pipe is written directly or gets a copy. The destructor deletes a
 * staging file that was not committed.
 */
#include "EncodedOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "host/Orv/PathUtils.h"
#include "host/moxcore/String.h"

namespace divarado {

EncodedOutput::~EncodedOutput() {
    if (mStream && mStream != stdout) std::fclose(mStream);
    if (!mCommitted && !mTemp.empty()) std::remove(mTemp.c_str());
}

bool EncodedOutput::Prepare() {
    if (mPath == "-") return true;
    const std::string suffix = ".divarado-" + std::to_string(getpid());
    struct stat existing {};
    const bool exists = stat(mPath.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or pipe is written as it is; the encoder's own file waits in the temporary
        // directory.
        mInPlace = true;
        mTarget = mPath;
        mTemp = moxcore::string::UTF16toStdString(Orv::PathUtils::GetTempDirectory() +
                                                  Orv::PathUtils::GetPathSeparator()) +
                "divarado-encode" + suffix + ".aac";
        return true;
    }
    if (exists) {
        // Resolving links makes the later rename replace the file a link points to and not the
        // link itself.
        char* resolved = realpath(mPath.c_str(), nullptr);
        if (!resolved) return false;
        mTarget = resolved;
        std::free(resolved);
        mHasMode = true;
        mMode = existing.st_mode & 07777;
    } else {
        mTarget = mPath;
    }
    // Staying in the target's directory keeps the rename on one file system. With process 412,
    // /a/x.aac is staged as /a/x.aac.divarado-412.
    mTemp = mTarget + suffix;
    return true;
}

bool EncodedOutput::OpenStream() {
    if (mPath == "-") {
        mStream = stdout;
        return true;
    }
    if (mInPlace) {
        mStream = std::fopen(mTarget.c_str(), "wb");
        mTemp.clear();  // nothing of ours to clean up
    } else {
        mStream = std::fopen(mTemp.c_str(), "wb");
    }
    return mStream != nullptr;
}

bool EncodedOutput::Write(const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, mStream) == size;
}

bool EncodedOutput::Commit() {
    if (mStream == stdout) return std::fflush(stdout) == 0;
    if (mStream) {
        // Buffered bytes may fail to reach the disk only at closing, so this must succeed before
        // the rename.
        const bool closed = std::fclose(mStream) == 0;
        mStream = nullptr;
        if (!closed) return false;
        if (mInPlace) return mCommitted = true;
    }
    if (mInPlace) {
        // Copy the encoder's file into the device or pipe.
        std::FILE* from = std::fopen(mTemp.c_str(), "rb");
        std::FILE* to = from ? std::fopen(mTarget.c_str(), "wb") : nullptr;
        bool ok = from && to;
        char buffer[1 << 16];
        for (std::size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, from)) > 0;)
            ok = std::fwrite(buffer, 1, n, to) == n;
        ok = ok && !std::ferror(from);
        if (from) std::fclose(from);
        if (to) ok = std::fclose(to) == 0 && ok;
        return ok;  // the destructor removes the encoder's file
    }
    // The staging file is new, so the replaced file's permissions are carried over before it takes
    // that name.
    if (mHasMode) chmod(mTemp.c_str(), mMode);
    mCommitted = std::rename(mTemp.c_str(), mTarget.c_str()) == 0;
    return mCommitted;
}

}  // namespace divarado

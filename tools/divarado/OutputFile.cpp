/*
 * Writes a command's result so that a regular target file changes only once the output is
 * complete. Prepare chooses the route and creates a temporary file beside the target; the data
 * then comes through Open and Write, or from a writer that is given a path; Commit renames the
 * file over the target. Devices and pipes are written directly, and '-' goes to standard output.
 * Without a successful Commit the destructor removes the temporary file.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/Orv/PathUtils.h"
#include "host/moxcore/String.h"

namespace divarado {

namespace {

// "out/a.wav" gives "out", "/a.wav" gives "/" and "a.wav" gives ".".
std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

OutputFile::~OutputFile() {
    if (mStream && mStream != stdout) std::fclose(mStream);
    if (!mCommitted && !mTemp.empty()) std::remove(mTemp.c_str());
}

bool OutputFile::Prepare(std::string& why) {
    if (mPath == "-") return true;
    // The process id keeps two runs writing to the same target from sharing a temporary file.
    const std::string suffix = ".divarado-" + std::to_string(getpid());
    struct stat existing {};
    const bool exists = stat(mPath.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        why = "is a folder";
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or pipe is written as it is; a path writer's file waits in the temporary
        // directory.
        mInPlace = true;
        mTarget = mPath;
        mTemp = moxcore::string::UTF16toStdString(Orv::PathUtils::GetTempDirectory() +
                                                  Orv::PathUtils::GetPathSeparator()) +
                "divarado-out" + suffix;
        mTempOnSignal.Set(mTemp);
        return true;
    }
    if (exists) {
        // Follows symbolic links, so that the rename replaces the file a link leads to and not the
        // link. It also puts the temporary file in that file's folder, as rename cannot cross file
        // systems.
        char* resolved = realpath(mPath.c_str(), nullptr);
        if (!resolved) {
            why = std::strerror(errno);
            return false;
        }
        mTarget = resolved;
        std::free(resolved);
        mHasMode = true;
        // Drops the file type and keeps the permission bits: 0100644 becomes 0644.
        mMode = existing.st_mode & 07777;
    } else {
        mTarget = mPath;
    }
    const std::string temp = mTarget + suffix;
    mTempOnSignal.Set(temp);
    // Creating the file now shows an unwritable folder before any work is done.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved because the stat below may overwrite errno.
        const int error = errno;
        struct stat folder {};
        if (error == ENOENT && stat(Folder(mTarget).c_str(), &folder) != 0)
            why = "no folder " + Folder(mTarget);
        else
            why = std::strerror(error) + std::string(" (in ") + Folder(mTarget) + ")";
        mTempOnSignal.Clear();
        return false;
    }
    close(fd);
    // Set only after success, so the destructor does not try to remove a file that was never
    // created.
    mTemp = temp;
    return true;
}

bool OutputFile::Open() {
    if (mPath == "-") {
        mStream = stdout;
        return true;
    }
    if (mInPlace) {
        mStream = std::fopen(mTarget.c_str(), "wb");
        mTemp.clear();  // nothing of ours to clean up
        mTempOnSignal.Clear();
    } else {
        mStream = std::fopen(mTemp.c_str(), "wb");
    }
    return mStream != nullptr;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, mStream) == size;
}

bool OutputFile::Commit() {
    if (mStream == stdout) return std::fflush(stdout) == 0;
    if (mStream) {
        // fclose writes out what is still buffered, so a full disk may show only here; the target
        // is then untouched. The stream is gone even on failure, hence the null that keeps the
        // destructor from closing it again.
        const bool closed = std::fclose(mStream) == 0;
        mStream = nullptr;
        if (!closed) return false;
        if (mInPlace) return mCommitted = true;
    }
    // Reached in place only when Open was not called, so the data lies in the file at mTemp.
    if (mInPlace) {
        // Copy the path writer's file into the device or pipe.
        std::FILE* from = std::fopen(mTemp.c_str(), "rb");
        std::FILE* to = from ? std::fopen(mTarget.c_str(), "wb") : nullptr;
        bool ok = from && to;
        char buffer[1 << 16];
        for (std::size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, from)) > 0;)
            ok = std::fwrite(buffer, 1, n, to) == n;
        ok = ok && !std::ferror(from);
        if (from) std::fclose(from);
        // fclose stands before ok so that it runs after a failed copy too.
        if (to) ok = std::fclose(to) == 0 && ok;
        return ok;  // the destructor removes the writer's file
    }
    // Done before the rename, so the target never appears with other permissions than it had.
    if (mHasMode) chmod(mTemp.c_str(), mMode);
    mCommitted = std::rename(mTemp.c_str(), mTarget.c_str()) == 0;
    if (mCommitted) mTempOnSignal.Clear();
    return mCommitted;
}

}  // namespace divarado

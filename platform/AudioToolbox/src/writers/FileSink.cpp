/*
 * Writes a file through a descriptor at explicit offsets: Append extends the file in whole units
 * and WriteAt overwrites fields already written. The sink tracks its own end in size_ and
 * remembers the first failed append, after which further appends are refused. Close reports a late
 * error, and Discard removes what was created.
 */
#include "writers/FileSink.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <AudioToolbox/AudioFile.h>

namespace ddat {

OSStatus StatusForErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return kAudio_FileNotFoundError;
        case EACCES:
        case EPERM:
        case EROFS:
            return kAudioFilePermissionsError;
        case EEXIST:
            return kFileExistsError;
        case EISDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kAudio_BadFilePathError;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return dskFulErr;
        case EMFILE:
        case ENFILE:
            return kAudio_TooManyFilesOpenError;
        case ENOMEM:
            return kAudio_MemFullError;
        default:
            return kAudioFileUnspecifiedError;
    }
}

OSStatus FileSink::Create(const char* path, bool erase, std::unique_ptr<FileSink>* out) {
    // Without erase, an existing file is left untouched and the call fails with kFileExistsError.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (erase ? O_TRUNC : O_EXCL);
    const int fd = ::open(path, flags, 0644);
    if (fd < 0) return StatusForErrno(errno);
    out->reset(new FileSink(fd, path));
    return noErr;
}

FileSink::FileSink(int fd, const char* path) : fd_(fd) {
    // A private copy of the path, as Discard needs it long after Create returns.
    const size_t n = std::strlen(path) + 1;
    path_.reset(new char[n]);
    std::memcpy(path_.get(), path, n);
}

FileSink::~FileSink() {
    // An error is lost here; call Close first to learn of it.
    if (fd_ >= 0) ::close(fd_);
}

OSStatus FileSink::Append(const void* data, size_t size) {
    if (failure_ != noErr) return failure_;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, p + done, size - done, off_t(size_ + done));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a full disk; retrying it could loop forever.
        if (n <= 0) {
            failure_ = n < 0 ? StatusForErrno(errno) : dskFulErr;
            // Back to the end of the last whole unit (shrinking needs no room). Should that
            // fail, the sizes the header gets still end before the partial unit.
            if (done > 0 && ::ftruncate(fd_, off_t(size_)) != 0) {
            }
            return failure_;
        }
        done += size_t(n);
    }
    // Moves only once the whole unit is written, so a failed append leaves the end where it was.
    size_ += size;
    return noErr;
}

// Neither checks failure_ nor moves size_, so a header can still be completed after an append has
// failed.
OSStatus FileSink::WriteAt(uint64_t offset, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, p + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? StatusForErrno(errno) : dskFulErr;
        done += size_t(n);
    }
    return noErr;
}

OSStatus FileSink::Close() {
    if (fd_ < 0) return noErr;
    const int r = ::close(fd_);
    // Cleared even when close fails, so that neither a second Close nor the destructor closes a
    // number that may by then belong to another file.
    fd_ = -1;
    return r == 0 ? noErr : StatusForErrno(errno);
}

void FileSink::Discard() {
    // Only a plain file is removed: the path may name a device or a pipe the caller opened.
    struct stat st {};
    // Checked through the descriptor, so it must come before Close; once the sink is closed,
    // Discard removes nothing.
    const bool plain = fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    Close();
    if (plain) ::unlink(path_.get());
}

}  // namespace ddat

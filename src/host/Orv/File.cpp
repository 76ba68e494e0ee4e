#include "host/Orv/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "host/moxcore/String.h"

namespace Orv {

namespace {

Result FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return kResult_NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return kResult_AccessDenied;
        case EEXIST:
            return kResult_AlreadyExists;
        case EISDIR:
            return kResult_IsDirectory;
        case EINVAL:
        case ENAMETOOLONG:
            return kResult_InvalidArgument;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return kResult_NoSpace;
        case EMFILE:
        case ENFILE:
            return kResult_TooManyOpenFiles;
        case EIO:
            return kResult_IOError;
        default:
            return kResult_Failed;
    }
}

std::string NativePath(std::u16string_view path) {
    return moxcore::string::UTF16toStdString(path);
}

int OpenFlags(std::uint32_t access, std::uint32_t disposition, bool& ok) {
    ok = true;
    int flags = O_CLOEXEC;
    switch (access & kAccess_ReadWrite) {
        case kAccess_Read:
            flags |= O_RDONLY;
            break;
        case kAccess_Write:
            flags |= O_WRONLY;
            break;
        case kAccess_ReadWrite:
            flags |= O_RDWR;
            break;
        default:
            ok = false;
    }
    switch (disposition) {
        case kDisposition_CreateNew:
            flags |= O_CREAT | O_EXCL;
            break;
        case kDisposition_CreateAlways:
            flags |= O_CREAT | O_TRUNC;
            break;
        case kDisposition_OpenAlways:
            flags |= O_CREAT;
            break;
        case kDisposition_OpenExisting:
            break;
        case kDisposition_TruncateExisting:
            flags |= O_TRUNC;
            break;
        default:
            ok = false;
    }
    // Creating or truncating needs write access.
    if ((flags & (O_CREAT | O_TRUNC)) && !(access & kAccess_Write)) ok = false;
    return flags;
}

}  // namespace

File::~File() {
    Close();
}

File::File(File&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        mFd = std::exchange(other.mFd, -1);
    }
    return *this;
}

Result File::Open(std::u16string_view path, std::uint32_t access, File& out, bool sequential) {
    return out.Create(path, access, kShare_Read, kDisposition_OpenExisting, kAttribute_Normal,
                      sequential);
}

Result File::Create(std::u16string_view path, std::uint32_t access, std::uint32_t /*shareMode*/,
                    std::uint32_t disposition, std::uint32_t /*attributes*/, bool sequential) {
    Close();
    bool ok = false;
    const int flags = OpenFlags(access, disposition, ok);
    if (!ok || path.empty()) return kResult_InvalidArgument;
    const std::string native = NativePath(path);
    if (native.find('\0') != std::string::npos) return kResult_InvalidArgument;

    // Non-blocking while we look at what the path is: opening a FIFO must not hang.
    int fd;
    do {
        fd = ::open(native.c_str(), flags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FromErrno(errno);

    // Only regular files: directories, devices and pipes are refused.
    struct stat st;
    Result refused = kResult_OK;
    if (::fstat(fd, &st) != 0)
        refused = FromErrno(errno);
    else if (S_ISDIR(st.st_mode))
        refused = kResult_IsDirectory;
    else if (!S_ISREG(st.st_mode))
        refused = kResult_InvalidArgument;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refused = FromErrno(errno);
    if (refused != kResult_OK) {
        ::close(fd);
        return refused;
    }
    if (sequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    mFd = fd;
    return kResult_OK;
}

Result File::Close() {
    if (mFd < 0) return kResult_OK;
    const int fd = std::exchange(mFd, -1);
    // The descriptor is gone even when close reports an error; never retry it.
    return ::close(fd) == 0 || errno == EINTR ? kResult_OK : FromErrno(errno);
}

Result File::Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead) {
    bytesRead = 0;
    if (mFd < 0) return kResult_NotOpen;
    if (count && !buffer) return kResult_InvalidArgument;
    auto* out = static_cast<char*>(buffer);
    while (bytesRead < count) {
        const ssize_t n = ::read(mFd, out + bytesRead, count - bytesRead);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno);
        }
        if (n == 0) break;  // end of file
        bytesRead += static_cast<std::uint32_t>(n);
    }
    return kResult_OK;
}

Result File::Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    if (mFd < 0) return kResult_NotOpen;
    if (count && !buffer) return kResult_InvalidArgument;
    const auto* in = static_cast<const char*>(buffer);
    while (bytesWritten < count) {
        const ssize_t n = ::write(mFd, in + bytesWritten, count - bytesWritten);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FromErrno(errno);
        }
        bytesWritten += static_cast<std::uint32_t>(n);
    }
    return kResult_OK;
}

Result File::SetFilePointer(std::int64_t offset, int method) {
    if (mFd < 0) return kResult_NotOpen;
    int whence;
    switch (method) {
        case kSeek_Begin:
            whence = SEEK_SET;
            break;
        case kSeek_Current:
            whence = SEEK_CUR;
            break;
        case kSeek_End:
            whence = SEEK_END;
            break;
        default:
            return kResult_InvalidArgument;
    }
    static_assert(sizeof(off_t) == 8, "64-bit file offsets");
    return ::lseek(mFd, static_cast<off_t>(offset), whence) < 0 ? FromErrno(errno) : kResult_OK;
}

std::int64_t File::GetFilePointer() const {
    if (mFd < 0) return -1;
    return ::lseek(mFd, 0, SEEK_CUR);
}

std::uint64_t File::SizeOnDisk() const {
    struct stat st;
    if (mFd < 0 || ::fstat(mFd, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

Result File::Flush() {
    if (mFd < 0) return kResult_NotOpen;
    return ::fsync(mFd) == 0 ? kResult_OK : FromErrno(errno);
}

Result File::SizeOnDisk(std::u16string_view path, std::uint64_t& size) {
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) != 0) return FromErrno(errno);
    if (S_ISDIR(st.st_mode)) return kResult_IsDirectory;
    size = static_cast<std::uint64_t>(st.st_size);
    return kResult_OK;
}

Result File::Delete(std::u16string_view path) {
    if (path.empty()) return kResult_InvalidArgument;
    return ::unlink(NativePath(path).c_str()) == 0 ? kResult_OK : FromErrno(errno);
}

bool File::Exists(std::u16string_view path) {
    struct stat st;
    return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace Orv

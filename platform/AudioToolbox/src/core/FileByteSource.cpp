// A file opened by path and read with positioned 64-bit reads.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ByteSource.h"

namespace ddat {
namespace {

class FileByteSource final : public ByteSource {
public:
    FileByteSource(int fd, int64_t size) : fd_(fd), size_(size) {}
    ~FileByteSource() override { ::close(fd_); }

    OSStatus Read(int64_t offset, uint32_t size, void* buffer, uint32_t* got) override {
        *got = 0;
        if (offset < 0) return kAudioFilePositionError;
        auto* out = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        // The kernel copies into a buffer that is not aligned to a cache line about three
        // times slower: a large read first fills up to the next line on its own.
        const auto misaligned = uint32_t(reinterpret_cast<uintptr_t>(out) % kCacheLine);
        if (misaligned != 0 && size >= kAlignedReadBytes) {
            const uint32_t head = kCacheLine - misaligned;
            if (OSStatus st = ReadAll(offset, head, out, &done); st != noErr || done < head) {
                *got = done;
                return st;
            }
        }
        OSStatus st = ReadAll(offset + done, size - done, out + done, got);
        *got += done;
        return st;
    }

    int64_t Size() const override { return size_; }
    bool IsSequential() const override { return false; }

private:
    static constexpr uint32_t kCacheLine = 64;
    static constexpr uint32_t kAlignedReadBytes = 16 * 1024;

    OSStatus ReadAll(int64_t offset, uint32_t size, uint8_t* out, uint32_t* got) {
        uint32_t done = 0;
        while (done < size) {
            ssize_t n = ::pread(fd_, out + done, size - done, offset + done);
            if (n < 0) {
                if (errno == EINTR) continue;
                *got = done;
                return kIOError;
            }
            if (n == 0) break;
            done += uint32_t(n);
        }
        *got = done;
        return noErr;
    }

    int fd_;
    int64_t size_;
};

OSStatus StatusForErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EISDIR:
            return kAudio_FileNotFoundError;
        case EACCES:
        case EPERM:
            return kAudioFilePermissionsError;
        default:
            return kIOError;
    }
}

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, OSStatus* status) {
    // Non-blocking so that a FIFO cannot stall the open; it is refused below anyway.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *status = StatusForErrno(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *status = StatusForErrno(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *status = S_ISDIR(st.st_mode) ? OSStatus(kAudio_FileNotFoundError)
                                      : OSStatus(kAudioFileUnsupportedFileTypeError);
        ::close(fd);
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *status = noErr;
    return std::make_unique<FileByteSource>(fd, int64_t(st.st_size));
}

}  // namespace ddat

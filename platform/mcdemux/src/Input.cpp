/*
 * Serves the container's bytes from either a file descriptor or the caller's I/O entries, behind
 * one Read and Seek. Both open methods first close what was open, then set size_ and put the
 * position at the start. Reads are cut at size_, whatever the source holds beyond it. Close
 * releases whichever source is in use and can be repeated.
 */
#include "Input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace mcdemux {

namespace {

// UTF-8 to UTF-16 for the second form of the open entry; bad sequences become U+FFFD.
bool ToUtf16(const char* text, uint16_t* out, size_t capacity) {
    size_t n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        uint32_t c = *s++;
        // The lead byte tells how many continuation bytes follow, and the mask below strips its
        // length bits: E2 82 AC has two and gives 0x20AC.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && c < 0xC0) c = 0xFFFD;
        if (extra) c &= 0x3F >> extra;
        for (int i = 0; i < extra; ++i) {
            // The terminating zero fails this test too, so a cut sequence cannot carry s past the
            // end of the text. The offending byte is not consumed and starts the next character.
            if ((*s & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (*s++ & 0x3F);
        }
        if (c > 0x10FFFF) c = 0xFFFD;
        // Leaves room for a surrogate pair and the terminator, whichever form this character
        // takes.
        if (n + 2 >= capacity) return false;
        if (c >= 0x10000) {
            // U+1F600 becomes 0xF600, which splits into D83D and DE00.
            c -= 0x10000;
            out[n++] = uint16_t(0xD800 + (c >> 10));
            out[n++] = uint16_t(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = uint16_t(c);
        }
    }
    out[n] = 0;
    return true;
}

}  // namespace

bool Input::OpenPath(const char* path) {
    Close();
    if (!path || !*path) return false;
    // Non-blocking while we look at what the path is: a FIFO without a writer must not hang
    // the open. Only regular files are read; pipes, devices and directories are refused.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    fd_ = fd;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0 || st.st_size < 0) {
        Close();
        return false;
    }
    size_ = st.st_size;
    position_ = 0;
    failed_ = false;
    return true;
}

// Keeps a pointer to settings, not a copy, so the record must outlive the open source. The size
// has to come with it, as it is not asked of the entries.
bool Input::OpenExternal(const mp2dmux_settings& settings, const char* path) {
    Close();
    if (!settings.io_read || !settings.io_seek) return false;
    if (settings.container_size <= 0) return false;
    int64_t handle = -1;
    const char* p = path ? path : "";
    // The 8-bit entry wins when both are given.
    if (settings.io_open) {
        handle = settings.io_open(settings.io_context, p);
    } else if (settings.io_open_utf16) {
        uint16_t wide[4096];
        if (!ToUtf16(p, wide, sizeof wide / sizeof wide[0])) return false;
        handle = settings.io_open_utf16(settings.io_context, wide);
    } else {
        return false;
    }
    if (handle < 0) return false;
    // Set before the first seek so that Close hands the handle back if that seek fails.
    external_ = &settings;
    handle_ = handle;
    size_ = settings.container_size;
    position_ = 0;
    failed_ = false;
    if (settings.io_seek(settings.io_context, handle_, 0) != 0) {
        Close();
        return false;
    }
    return true;
}

Input::~Input() {
    Close();
}

void Input::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (external_ && external_->io_close) external_->io_close(external_->io_context, handle_);
    external_ = nullptr;
    handle_ = -1;
}

int64_t Input::Read(uint8_t* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Never past the size we were told: a source may hold more (or garbage) beyond it.
    if (position_ >= size_) return 0;
    if (count > size_ - position_) count = size_ - position_;
    int64_t got = 0;
    if (fd_ >= 0) {
        while (got < count) {
            ssize_t n = ::read(fd_, buffer + got, size_t(count - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed_ = true;
                return -1;
            }
            if (n == 0) break;
            got += n;
        }
    } else if (external_) {
        while (got < count) {
            // The entry counts in 32 bits, so larger requests go out in pieces of at most 1 GiB.
            uint32_t want = uint32_t(std::min<int64_t>(count - got, 1 << 30));
            uint32_t n = external_->io_read(external_->io_context, handle_, buffer + got, want);
            // Zero ends the read whether the source is at its end or has failed; failed_ is set
            // only for files.
            if (n == 0) break;
            if (n > want) n = want;  // a misbehaving entry must not make us run past the buffer
            got += n;
        }
    } else {
        return -1;
    }
    position_ += got;
    return got;
}

// A position past the end is not refused here; Read then returns 0. On failure position_ stays as
// it was.
bool Input::Seek(int64_t position) {
    if (position < 0) return false;
    if (fd_ >= 0) {
        if (lseek(fd_, off_t(position), SEEK_SET) < 0) return false;
    } else if (external_) {
        if (external_->io_seek(external_->io_context, handle_, position) != 0) return false;
    } else {
        return false;
    }
    position_ = position;
    return true;
}

}  // namespace mcdemux

// The one open of an AVI parser's file. The path is opened only through Orv::File, which
// refuses anything but a regular file before it can block (a FIFO without a writer would stall
// an ordinary open for ever); libavformat reads the same descriptor through an I/O context of
// its own and never opens the path itself.
#pragma once

#include <cstdint>

#include "host/Orv/File.h"
#include "host/moxcore/String.h"
#include "host/moxcore/Threads.h"

struct AVIOContext;

class FFMPEGFileInput {
public:
    FFMPEGFileInput() = default;
    ~FFMPEGFileInput();
    FFMPEGFileInput(const FFMPEGFileInput&) = delete;
    FFMPEGFileInput& operator=(const FFMPEGFileInput&) = delete;

    // False when the path is not a readable regular file. Safe to call again.
    bool Open(const moxcore::UTF16String& path);
    bool IsOpen() const { return mFile.IsOpen(); }
    // For libavformat: a context reading from the start, at a position of its own apart from
    // ReadAt's; it replaces the one made before. Null when none can be made.
    AVIOContext* NewContext();
    // Up to size bytes at offset into dest: the count read, 0 at the end, -1 on a failure.
    std::int64_t ReadAt(std::int64_t offset, void* dest, std::uint32_t size);
    // The file's size now.
    std::uint64_t Size();

private:
    static int ReadForContext(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t SeekForContext(void* opaque, std::int64_t offset, int whence);
    void FreeContext();

    Orv::File mFile;
    moxcore::threads::RecursiveMutex mMutex{"FFMPEGFileInput::file"};
    AVIOContext* mContext = nullptr;
    std::int64_t mContextPosition = 0;
};

// The host's file handle on POSIX: 64-bit offsets, so files over 4 GiB work.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/HostExport.h"

namespace Orv {

// Results: 0 success, negative failure.
using Result = std::int32_t;
enum : Result {
    kResult_OK = 0,
    kResult_Failed = -1,
    kResult_NotFound = -2,
    kResult_AccessDenied = -3,
    kResult_AlreadyExists = -4,
    kResult_IsDirectory = -5,
    kResult_NotOpen = -6,
    kResult_InvalidArgument = -7,
    kResult_IOError = -8,
    kResult_NoSpace = -9,
    kResult_TooManyOpenFiles = -10,
};
inline bool Failed(Result r) {
    return r < 0;
}

// Access flags (may be combined).
enum : std::uint32_t {
    kAccess_Read = 1,
    kAccess_Write = 2,
    kAccess_ReadWrite = kAccess_Read | kAccess_Write,
};
// Share modes (advisory on POSIX: other handles are never kept out).
enum : std::uint32_t {
    kShare_Read = 1,
    kShare_Write = 2,
    kShare_Delete = 4,
};
// What Create does with the path.
enum : std::uint32_t {
    kDisposition_CreateNew = 1,          // create; fail if it exists
    kDisposition_CreateAlways = 2,       // create, or truncate what exists
    kDisposition_OpenAlways = 4,         // open, or create when missing
    kDisposition_OpenExisting = 8,       // open; fail if missing
    kDisposition_TruncateExisting = 16,  // open and truncate; fail if missing
};
// Attributes of a created file.
enum : std::uint32_t {
    kAttribute_Normal = 1,
};
// SetFilePointer origins.
enum : int {
    kSeek_Begin = 0,
    kSeek_Current = 1,
    kSeek_End = 2,
};

class MOX_API File {
public:
    File() = default;
    ~File();  // closes an open handle
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens an existing file into out (closing what out held): access kAccess_Read for a
    // read-only open. sequential hints that reads go front to back.
    static Result Open(std::u16string_view path, std::uint32_t access, File& out, bool sequential);
    // Opens or creates as disposition says; read-only with access kAccess_Read and
    // disposition kDisposition_OpenExisting. New files get mode 0666 less the umask. Only
    // regular files open: directories, devices and pipes are refused.
    Result Create(std::u16string_view path, std::uint32_t access, std::uint32_t shareMode,
                  std::uint32_t disposition, std::uint32_t attributes, bool sequential);

    bool IsOpen() const { return mFd >= 0; }
    Result Close();

    // Reads up to count bytes at the file pointer; fewer only at the end of the file.
    Result Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead);
    // Writes count bytes at the file pointer.
    Result Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten);
    // Moves the file pointer; a position before the start fails.
    Result SetFilePointer(std::int64_t offset, int method = kSeek_Begin);
    // The file pointer, or -1 when not open.
    std::int64_t GetFilePointer() const;
    // Size of the open file in bytes (0 when not open).
    std::uint64_t SizeOnDisk() const;
    Result Flush();

    // Size of the file at path.
    static Result SizeOnDisk(std::u16string_view path, std::uint64_t& size);
    static Result Delete(std::u16string_view path);
    static bool Exists(std::u16string_view path);

private:
    int mFd = -1;
};

}  // namespace Orv

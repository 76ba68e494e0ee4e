// Where a container's bytes come from: a file opened by path, or the caller's read and
// get-size callbacks. Container readers see only this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <AudioToolbox/AudioFile.h>

namespace ddat {

// A read the operating system refused (not the end of the data).
constexpr OSStatus kIOError = -36;

// Bytes the open may look at to recognise and parse a container. A callback stream is read
// at most this far before the open ends.
constexpr uint32_t kOpenPrefixBytes = 64 * 1024;

// File bytes mapped read-only into memory, unmapped when the view goes.
class MappedBytes {
public:
    MappedBytes() = default;
    MappedBytes(void* base, size_t length, size_t skip) : base_(base), length_(length), skip_(skip) {}
    MappedBytes(MappedBytes&& o) noexcept { *this = std::move(o); }
    MappedBytes& operator=(MappedBytes&& o) noexcept;
    ~MappedBytes();

    const uint8_t* data() const { return base_ ? static_cast<const uint8_t*>(base_) + skip_ : nullptr; }

private:
    void* base_ = nullptr;
    size_t length_ = 0;
    size_t skip_ = 0;  // from the page boundary to the first byte asked for
};

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to size bytes from offset into buffer and stores the count in *got. Fewer bytes
    // than asked mean the end of the data; a non-zero status is a failed read.
    virtual OSStatus Read(int64_t offset, uint32_t size, void* buffer, uint32_t* got) = 0;

    // Total size in bytes, or -1 when the source cannot tell. For a callback stream this is
    // only the caller's estimate.
    virtual int64_t Size() const = 0;

    // True when reads after the open must move forward only (a callback stream: its producer
    // may be unable to go back).
    virtual bool IsSequential() const = 0;

    // Bytes [offset, offset + size) mapped into memory, for a scan that reads them all once
    // without copying them; an empty view where the source cannot map (callbacks) or the
    // range lies past its end.
    virtual MappedBytes Map(int64_t /*offset*/, size_t /*size*/) { return {}; }

    // Called once when the open is done. A sequential source forgets the bytes it held for
    // the open: its producer rewinds, so the next read starts at byte 0 again.
    virtual void EndOpen() {}
};

// Opens path read-only. On failure returns null with -43 (missing, or a directory), 'prm?'
// (not readable), 'typ?' (not a regular file) or kIOError in *status.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, OSStatus* status);

// A stream read through the caller's procedures (clientData is passed through unchanged).
// During the open it serves reads from one prefix of up to kOpenPrefixBytes read at
// position 0; after EndOpen it reads strictly forward, skipping gaps by reading them, and
// refuses reads behind its position with -40. A short read or -39 from the read procedure is
// the end of the data.
std::unique_ptr<ByteSource> MakeCallbackSource(void* clientData, AudioFile_ReadProc readProc,
                                               AudioFile_GetSizeProc getSizeProc);

}  // namespace ddat

// Where a container's bytes come from: a file opened by path, or the caller's read and
// get-size callbacks. Container readers see only this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <AudioToolbox/AudioFile.h>

namespace ddat {

// A read the operating system refused (not the end of the data).
constexpr OSStatus kIOError = -36;

// Bytes the open may look at to recognise and parse a container. A callback stream is read
// at most this far before the open ends.
constexpr uint32_t kOpenPrefixBytes = 64 * 1024;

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

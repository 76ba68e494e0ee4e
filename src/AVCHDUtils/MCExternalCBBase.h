// The file I/O the MPEG-2 demux library can be given instead of opening the container itself:
// the demuxer's settings entries forward every open, seek, read and close to one of these.
#pragma once

#include <cstdint>

namespace AVCHDUtils {

class MCExternalCBBase {
public:
    virtual ~MCExternalCBBase() {}

    // Size of the whole stream in bytes.
    virtual std::int64_t GetSize() { return 0; }
    // A new handle, or -1 when the stream cannot be opened.
    virtual std::int64_t OpenHandle() { return 0; }
    virtual void CloseHandle(std::int64_t /*handle*/) {}
    // Sets the handle's absolute read position.
    virtual void SeekHandle(std::int64_t /*handle*/, std::int64_t /*position*/) {}
    // Reads from the handle's position and moves it on; returns the bytes read.
    virtual std::uint32_t ReadHandle(std::int64_t /*handle*/, void* /*buffer*/,
                                     std::uint32_t /*count*/) {
        return 0;
    }
};

}  // namespace AVCHDUtils

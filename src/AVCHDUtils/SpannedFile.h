// Several files (the clips of one recording, in playback order) read as one continuous byte
// stream through the external file I/O of the MPEG-2 demux library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <boost/shared_ptr.hpp>

#include "AVCHDUtils/MCExternalCBBase.h"
#include "host/Orv/File.h"
#include "host/moxcore/String.h"
#include "host/moxcore/Threads.h"

namespace AVCHDUtils {

class SpannedFile : public MCExternalCBBase {
public:
    explicit SpannedFile(const moxcore::Vector<moxcore::UTF16String>& paths);
    ~SpannedFile() override;
    SpannedFile(const SpannedFile&) = delete;
    SpannedFile& operator=(const SpannedFile&) = delete;

    std::int64_t GetSize() override { return mTotalSize; }
    // The first handle opens every file of the sequence; -1 when one of them cannot be opened.
    std::int64_t OpenHandle() override;
    // The last handle closes them all again.
    void CloseHandle(std::int64_t handle) override;
    // No range check: a position past the end stays, and reads there return 0.
    void SeekHandle(std::int64_t handle, std::int64_t position) override;
    std::uint32_t ReadHandle(std::int64_t handle, void* buffer, std::uint32_t count) override;

private:
    struct FileState {
        moxcore::UTF16String path;
        std::uint64_t size = 0;
        std::unique_ptr<Orv::File> file;  // null while closed
    };
    template <class V>
    using Map = std::map<std::int64_t, V, std::less<std::int64_t>,
                         moxcore::allocator::RecyclingAllocator<std::pair<const std::int64_t, V>>>;

    void CloseAll();
    // Reads from the one file that holds stream byte position; 0 past the end or on failure.
    std::uint32_t ReadAt(std::int64_t position, void* buffer, std::uint32_t count);

    Map<boost::shared_ptr<FileState>> mFiles;  // by start offset within the stream
    std::int64_t mTotalSize = 0;
    Map<std::int64_t> mHandles;  // handle -> read position
    std::int64_t mNextHandle = 1;
    moxcore::threads::RecursiveMutex mLock;
};

}  // namespace AVCHDUtils

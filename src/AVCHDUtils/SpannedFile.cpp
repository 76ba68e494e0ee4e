#include "AVCHDUtils/SpannedFile.h"

#include <algorithm>
#include <iterator>

namespace AVCHDUtils {

SpannedFile::SpannedFile(const moxcore::Vector<moxcore::UTF16String>& paths) {
    std::int64_t offset = 0;
    for (const moxcore::UTF16String& path : paths) {
        auto state = boost::shared_ptr<FileState>(new FileState);
        state->path = path;
        std::uint64_t size = 0;
        if (!Orv::Failed(Orv::File::SizeOnDisk(path, size))) state->size = size;
        // An empty file starts where the next one does; the next one takes its place.
        mFiles[offset] = state;
        offset += static_cast<std::int64_t>(state->size);
    }
    mTotalSize = offset;
}

SpannedFile::~SpannedFile() {
    CloseAll();
}

void SpannedFile::CloseAll() {
    for (auto& entry : mFiles) entry.second->file.reset();
}

std::int64_t SpannedFile::OpenHandle() {
    moxcore::threads::ScopedLock lock(mLock, "SpannedFile::OpenHandle");
    if (mHandles.empty()) {
        for (auto& entry : mFiles) {
            auto file = std::make_unique<Orv::File>();
            if (Orv::Failed(file->Create(entry.second->path, Orv::kAccess_Read, Orv::kShare_Read,
                                         Orv::kDisposition_OpenExisting, Orv::kAttribute_Normal,
                                         false))) {
                CloseAll();
                return -1;
            }
            entry.second->file = std::move(file);
        }
    }
    const std::int64_t handle = mNextHandle++;
    mHandles[handle] = 0;
    return handle;
}

void SpannedFile::CloseHandle(std::int64_t handle) {
    moxcore::threads::ScopedLock lock(mLock, "SpannedFile::CloseHandle");
    mHandles.erase(handle);
    if (mHandles.empty()) CloseAll();
}

void SpannedFile::SeekHandle(std::int64_t handle, std::int64_t position) {
    moxcore::threads::ScopedLock lock(mLock, "SpannedFile::SeekHandle");
    if (handle <= 0) return;
    auto it = mHandles.find(handle);
    if (it != mHandles.end()) it->second = position;
}

std::uint32_t SpannedFile::ReadHandle(std::int64_t handle, void* buffer, std::uint32_t count) {
    moxcore::threads::ScopedLock lock(mLock, "SpannedFile::ReadHandle");
    std::uint32_t total = 0;
    if (handle <= 0) return 0;
    auto it = mHandles.find(handle);
    if (it == mHandles.end()) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (total < count) {
        // One file per pass: a request that spans k files takes k passes.
        const std::uint32_t n = ReadAt(it->second, out + total, count - total);
        if (n == 0) break;
        total += n;
        it->second += n;
    }
    return total;
}

std::uint32_t SpannedFile::ReadAt(std::int64_t position, void* buffer, std::uint32_t count) {
    if (mFiles.empty()) return 0;
    // The file whose start is the last one at or before the position (the first file for a
    // position before every start).
    auto it = mFiles.upper_bound(position);
    if (it != mFiles.begin()) it = std::prev(it);
    const FileState& state = *it->second;
    const std::uint64_t local = static_cast<std::uint64_t>(position - it->first);
    if (!state.file || !state.file->IsOpen() || local >= state.size) return 0;
    if (Orv::Failed(state.file->SetFilePointer(static_cast<std::int64_t>(local), Orv::kSeek_Begin)))
        return 0;
    // Never past the size the file had when the sequence was laid out: bytes a growing file
    // gained belong to no stream position.
    const std::uint32_t wanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(count, state.size - local));
    std::uint32_t got = 0;
    if (Orv::Failed(state.file->Read(buffer, wanted, got))) return 0;
    return got;
}

}  // namespace AVCHDUtils

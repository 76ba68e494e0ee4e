/*
 * Gives libavformat and direct readers access to one open file. Open must succeed before
 * NewContext can return a context, whose read and seek callbacks come back to this object through
 * the opaque pointer. The context's position is kept in mContextPosition and every read seeks
 * first, so the two kinds of reader do not disturb each other.
 */
#include "Utilities/FFMPEGUtils/Src/FFMPEGFileInput.h"

#include <cstdio>
#include <limits>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int kContextBufferSize = 32768;

}  // namespace

FFMPEGFileInput::~FFMPEGFileInput() {
    FreeContext();
}

void FFMPEGFileInput::FreeContext() {
    if (!mContext) return;
    // The buffer is freed through the context because libavformat may have replaced the one first
    // allocated, and avio_context_free does not free it.
    av_freep(&mContext->buffer);
    avio_context_free(&mContext);
}

bool FFMPEGFileInput::Open(const moxcore::UTF16String& path) {
    moxcore::threads::ScopedLock lock(mMutex, "FFMPEGFileInput::Open");
    // A file already open is kept and the path is then ignored.
    return mFile.IsOpen() || !Orv::Failed(mFile.Create(path, Orv::kAccess_Read, Orv::kShare_Read,
                                                       Orv::kDisposition_OpenExisting,
                                                       Orv::kAttribute_Normal, false));
}

AVIOContext* FFMPEGFileInput::NewContext() {
    moxcore::threads::ScopedLock lock(mMutex, "FFMPEGFileInput::NewContext");
    // The earlier context is freed here, so nothing may still be using it. The returned one stays
    // owned by this object.
    FreeContext();
    mContextPosition = 0;
    if (!mFile.IsOpen()) return nullptr;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kContextBufferSize));
    if (!buffer) return nullptr;
    mContext = avio_alloc_context(buffer, kContextBufferSize, 0, this, &ReadForContext, nullptr,
                                  &SeekForContext);
    if (!mContext) av_free(buffer);
    return mContext;
}

std::int64_t FFMPEGFileInput::ReadAt(std::int64_t offset, void* dest, std::uint32_t size) {
    moxcore::threads::ScopedLock lock(mMutex, "FFMPEGFileInput::ReadAt");
    // Seek and read share one lock, so another ReadAt cannot move the file pointer between them.
    if (offset < 0 || Orv::Failed(mFile.SetFilePointer(offset, Orv::kSeek_Begin))) return -1;
    std::uint32_t got = 0;
    if (Orv::Failed(mFile.Read(dest, size, got))) return -1;
    return got;
}

std::uint64_t FFMPEGFileInput::Size() {
    moxcore::threads::ScopedLock lock(mMutex, "FFMPEGFileInput::Size");
    return mFile.SizeOnDisk();
}

int FFMPEGFileInput::ReadForContext(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<FFMPEGFileInput*>(opaque);
    if (size <= 0) return 0;
    const std::int64_t got =
        self->ReadAt(self->mContextPosition, buffer, static_cast<std::uint32_t>(size));
    if (got < 0) return AVERROR(EIO);
    // ReadAt reports the end as 0, but libavformat expects AVERROR_EOF from a read callback.
    if (got == 0) return AVERROR_EOF;
    self->mContextPosition += got;
    return static_cast<int>(got);
}

std::int64_t FFMPEGFileInput::SeekForContext(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FFMPEGFileInput*>(opaque);
    const std::uint64_t size = self->mFile.SizeOnDisk();
    if (size > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return AVERROR(EINVAL);
    const auto end = static_cast<std::int64_t>(size);
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            // A size query leaves the position where it was.
            return end;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = self->mContextPosition;
            break;
        case SEEK_END:
            base = end;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // Positions past the end are allowed (a read there finds nothing); before the start not.
    if (offset < -base || (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
        return AVERROR(EINVAL);
    // With a 1000-byte file, SEEK_END and -200 give 800, while -1001 has been refused above.
    self->mContextPosition = base + offset;
    return self->mContextPosition;
}

/*
 * Runs libavformat's demuxer over an Input by means of two callbacks. Open builds the chain from
 * Input through the I/O context to the format context; Read then pulls packets, which makes
 * libavformat call ReadPacket and SeekPacket. Both callbacks also keep the optional TsWatch in
 * step, handing it the raw bytes with their offsets and resetting it after a jump. The I/O context
 * holds a pointer to this object, so it must not move while open.
 */
#include "Container.h"

#include <cerrno>

namespace mcdemux {

namespace {
constexpr int kIoBufferSize = 128 * 1024;
}

Container::~Container() {
    Close();
}

// The format context goes first because it still refers to io_, which it leaves to us as custom
// I/O. The buffer is freed through io_->buffer, since libavformat may have replaced the one
// allocated in Open.
void Container::Close() {
    if (context_) avformat_close_input(&context_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

int Container::ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<Container*>(opaque);
    // Taken before the read, which moves the position: the watch needs the offset of the first
    // byte.
    const int64_t at = self->input_.Position();
    const int64_t n = self->input_.Read(buffer, size);
    if (n < 0) return AVERROR(EIO);
    if (n == 0) return AVERROR_EOF;
    self->bytes_read_ += n;
    if (self->watch_) self->watch_->Feed(at, buffer, size_t(n));
    return int(n);
}

int64_t Container::SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Container*>(opaque);
    const int64_t size = self->input_.Size();
    whence &= ~AVSEEK_FORCE;
    // A size query moves nothing, so it returns before the watch is reset.
    if (whence == AVSEEK_SIZE) return size;
    int64_t target;
    switch (whence) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = self->input_.Position() + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    if (!self->input_.Seek(target)) return AVERROR(EIO);
    // The next bytes do not continue the last ones, so what the watch gathered across them would
    // be wrong.
    if (self->watch_) self->watch_->Reset();
    return target;
}

int32_t Container::Open(const Source& source, TsWatch* watch) {
    Close();
    bytes_read_ = 0;
    const bool external = source.settings && source.settings->external_io;
    const bool opened = external ? input_.OpenExternal(*source.settings, source.path)
                                 : input_.OpenPath(source.path);
    if (!opened) return MP2DMUX_ERR_IO;
    watch_ = watch;
    if (watch_) watch_->Reset();
    const AVInputFormat* format =
        av_find_input_format(source.kind == MP2DMUX_CONTAINER_PS ? "mpeg" : "mpegts");
    if (!format) return MP2DMUX_ERR_NOT_MPEG;
    // libavformat frees or replaces this buffer itself, so it must come from av_malloc.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return MP2DMUX_ERR_MEMORY;
    io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &Container::ReadPacket, nullptr,
                             &Container::SeekPacket);
    if (!io_) {
        av_free(buffer);
        return MP2DMUX_ERR_MEMORY;
    }
    AVFormatContext* ctx = avformat_alloc_context();
    // io_ is already a member at this point, so the next Close releases it after this or a later
    // failure.
    if (!ctx) return MP2DMUX_ERR_MEMORY;
    ctx->pb = io_;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE;
    // Bounds how far the TS header pass looks for the programs' tables.
    ctx->probesize = 4 * 1024 * 1024;
    if (avformat_open_input(&ctx, nullptr, format, nullptr) < 0) {
        // avformat_open_input frees the context on failure.
        return input_.Failed() ? MP2DMUX_ERR_IO : MP2DMUX_ERR_DATA;
    }
    // Stored only on success, so Close cannot free a context that avformat_open_input has already
    // freed.
    context_ = ctx;
    return MP2DMUX_OK;
}

int Container::Read(AVPacket* packet) {
    if (!context_) return AVERROR_EOF;
    // A demuxer that stumbles over damaged data may report an error and still be able to go
    // on; only an error that makes no progress through the input ends the pass.
    int64_t progress = bytes_read_;
    // Counts consecutive errors during which no new bytes arrived. The 64th ends the pass as if at
    // the end of the input; an error after fresh bytes sets the count back to 0.
    for (int stuck = 0; stuck < 64;) {
        const int r = av_read_frame(context_, packet);
        if (r >= 0 || r == AVERROR_EOF) return r;
        if (input_.Failed()) return r;
        if (avio_feof(context_->pb)) return AVERROR_EOF;
        if (bytes_read_ != progress) {
            progress = bytes_read_;
            stuck = 0;
        } else {
            ++stuck;
        }
    }
    return AVERROR_EOF;
}

bool Container::SeekByte(int64_t position) {
    if (!context_) return false;
    // Stream -1 with the byte flag makes position a file offset instead of a timestamp.
    return av_seek_frame(context_, -1, position, AVSEEK_FLAG_BYTE) >= 0;
}

}  // namespace mcdemux

/*
 * Runs the demux library on the fuzz bytes held in memory. The library pulls its input through the
 * Io callbacks, which share one Container, and pushes stream data into Staging buffers through the
 * bufstream callbacks, which find their Staging through the state pointer. McDemux opens the
 * container, collects the streams that have a format, attaches up to four of them to one parser
 * and drains it twice. Broken promises trap: confirming more than was requested, pushing without
 * end, or leaving a handle open.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include <mcdemux/mcdemux.h>

#include "FuzzTargets.h"

namespace ddfuzz {

namespace {

// The container: the fuzz bytes behind the external I/O entries.
struct Container {
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t position = 0;
    // Raised by IoOpen and lowered by IoClose; it must be back at zero once the library is freed.
    int openHandles = 0;
};

// Each open answers the same handle, 1, and the other callbacks ignore it, so all handles share
// one read position.
std::int64_t IoOpen(void* context, const char*) {
    ++static_cast<Container*>(context)->openHandles;
    return 1;
}

// A seek to exactly the size is accepted, and the next read then returns 0; anything beyond fails
// and leaves the position as it was.
std::int32_t IoSeek(void* context, std::int64_t, std::int64_t position) {
    auto* c = static_cast<Container*>(context);
    if (position < 0 || position > c->size) return -1;
    c->position = position;
    return 0;
}

std::uint32_t IoRead(void* context, std::int64_t, void* buffer, std::uint32_t count) {
    auto* c = static_cast<Container*>(context);
    const std::int64_t n = std::min<std::int64_t>(count, c->size - c->position);
    if (n <= 0) return 0;
    std::memcpy(buffer, c->data + c->position, std::size_t(n));
    c->position += n;
    return std::uint32_t(n);
}

void IoClose(void* context, std::int64_t) {
    --static_cast<Container*>(context)->openHandles;
}

// A staging stream of one chunk, emptied by the caller between pushes. Writes beyond its
// free space are the library's fault.
struct Staging {
    bufstream bs{};
    std::vector<std::uint8_t> chunk;
    // Bytes confirmed since the last emptying; the next request is placed right after them.
    std::uint32_t used = 0;
    // Size of the request not yet confirmed. Confirm sets it back to 0, so a second confirm of any
    // bytes without a new request traps.
    std::uint32_t requested = 0;
};

Staging& Of(bufstream* bs) {
    return *static_cast<Staging*>(bs->state);
}

std::uint32_t FreeSpace(bufstream* bs) {
    return std::uint32_t(Of(bs).chunk.size()) - Of(bs).used;
}

// The sum is taken in 64 bits so that a huge count can't wrap around and seem to fit. Nothing is
// taken up until Confirm: with 200 of 256 bytes used, a request for 56 succeeds and one for 57
// gets null.
std::uint8_t* Request(bufstream* bs, std::uint32_t count) {
    Staging& s = Of(bs);
    if (std::uint64_t(s.used) + count > s.chunk.size()) return nullptr;
    s.requested = count;
    return s.chunk.data() + s.used;
}

std::uint32_t Confirm(bufstream* bs, std::uint32_t count) {
    Staging& s = Of(bs);
    if (count > s.requested) __builtin_trap();  // more than it asked room for
    s.used += count;
    s.requested = 0;
    return count;
}

std::uint32_t Copy(bufstream* bs, const std::uint8_t* bytes, std::uint32_t count) {
    std::uint8_t* to = Request(bs, count);
    if (!to) return 0;
    std::memcpy(to, bytes, count);
    return Confirm(bs, count);
}

std::uint32_t ChunkSize(bufstream* bs) {
    return std::uint32_t(Of(bs).chunk.size());
}

// Writes a four-byte zero for the empty query only while no bytes are held; in other cases the
// answer is left untouched.
std::uint32_t Info(bufstream* bs, std::uint32_t id, void* answer, std::uint32_t size) {
    if (id == MP2DMUX_INFO_EMPTY && size == 4 && Of(bs).used == 0) std::memset(answer, 0, 4);
    return 0;
}

std::uint32_t Split(bufstream*) {
    return 0;
}
void Done(bufstream*, std::int32_t) {}
void Destroy(bufstream*) {}

// The bufstream keeps the address of s, so s must not move or be destroyed while a parser may
// still call it.
void InitStaging(Staging& s, std::uint32_t capacity) {
    s.chunk.assign(capacity, 0);
    s.bs.free_space = FreeSpace;
    s.bs.request = Request;
    s.bs.confirm = Confirm;
    s.bs.copy = Copy;
    s.bs.chunk_size = ChunkSize;
    s.bs.info = Info;
    s.bs.split = Split;
    s.bs.done = Done;
    s.bs.destroy = Destroy;
    s.bs.state = &s;
    s.bs.version = 1;
}

// Pushes until the parser is done, emptying the chunks after each push.
void Drain(mp2dmux_handle h, std::uint32_t parser, std::vector<Staging>& staging) {
    for (int pushes = 0; pushes < 1 << 22; ++pushes) {
        const std::int32_t r = mp2DemuxPush(h, parser);
        // The bytes are dropped unread. Setting used to 0 gives the next push the whole chunk
        // again; without it a full chunk would refuse further requests.
        for (Staging& s : staging) s.used = 0;
        if (r != MP2DMUX_MORE) return;
    }
    __builtin_trap();  // a push that never ends
}

}  // namespace

int McDemux(const std::uint8_t* data, std::size_t size) {
    Container container{data, std::int64_t(size)};
    mp2dmux_settings settings{};
    settings.message_level = 2;
    settings.external_io = 1;
    settings.io_open = IoOpen;
    settings.io_seek = IoSeek;
    settings.io_read = IoRead;
    settings.io_close = IoClose;
    settings.io_context = &container;
    settings.container_size = std::int64_t(size);
    // Small limits, so that the survey's and the tail's passes reach into a small input.
    mp2dmux_limits limits{};
    limits.probe_bytes = 16 * 1024;
    limits.survey_bytes = 256 * 1024;
    limits.tail_bytes = 8 * 1024;
    mp2dmux_handle h = mp2DemuxNew(nullptr, &limits, &settings);
    if (!h) return 0;
    if (mp2DemuxOpen(h, 0, "fuzz.ts") == MP2DMUX_OK) {
        mp2dmux_file_info info{};
        mp2DemuxGetFileInfo(h, &info);
        std::vector<std::pair<int, int>> streams;
        for (int p = 0; p < info.program_count; ++p) {
            mp2dmux_program_info program{};
            if (mp2DemuxGetProgramInfo(h, &program, p) != MP2DMUX_OK) continue;
            for (int s = 0; s < program.stream_count; ++s) {
                mp2dmux_stream_format format{};
                if (mp2DemuxGetStreamFormat(h, &format, p, s) == MP2DMUX_OK)
                    streams.push_back({p, s});
            }
        }
        // The first bytes choose a chunk size: small ones make the parser hold bytes back.
        const std::uint32_t capacity = 1u << (8 + (size ? data[0] % 10 : 0));
        // Sized once and never grown, because InitStaging and mp2DemuxAddStream hand out addresses
        // of its elements. A first byte of 13 gives chunks of 1 << 11, or 2048 bytes; the range is
        // 256 bytes to 128 KiB.
        std::vector<Staging> staging(std::min<std::size_t>(streams.size(), 4));
        const std::uint32_t parser = mp2DemuxNewParser(h, nullptr);
        if (parser != 0) {
            for (std::size_t i = 0; i < staging.size(); ++i) {
                InitStaging(staging[i], capacity);
                mp2dmux_add_stream add{streams[i].first, streams[i].second, &staging[i].bs};
                mp2DemuxAddStream(h, parser, &add);
            }
            mp2DemuxSeekPos(h, parser, 0);
            Drain(h, parser, staging);
            // Again from the middle of the container.
            if (mp2DemuxSeekPos(h, parser, std::int64_t(size / 2)) == MP2DMUX_OK)
                Drain(h, parser, staging);
        }
        mp2DemuxClose(h);
    }
    mp2DemuxFree(h);
    // Checked after mp2DemuxFree, so that handles closed as late as that still count as closed,
    // and also when the open failed.
    if (container.openHandles != 0) __builtin_trap();  // a handle left open
    return 0;
}

}  // namespace ddfuzz

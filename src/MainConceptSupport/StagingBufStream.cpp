/*
 * Implements the stream the demux library writes into as a single fixed-size chunk that fills from
 * the front. A write asks Request for room and then counts the bytes with Confirm; CopyBytes does
 * both. The reading side uses StagedBytes and StagedData, then calls EmptyStaging, which resets
 * the count and leaves the memory in place. Nothing here locks, so writing and reading must take
 * turns.
 */
#include "MainConceptSupport/StagingBufStream.h"

#include <cstdlib>
#include <cstring>

namespace MainConceptSupport {

namespace {

struct StagingState {
    std::uint8_t* chunk;
    std::uint32_t used;
    std::uint32_t capacity;
    std::uint32_t chunkSize;  // what the library is told: the capacity
};

StagingState* State(bufstream* bs) {
    return static_cast<StagingState*>(bs->state);
}

// The fill count never exceeds the capacity, so the subtraction cannot wrap.
std::uint32_t FreeSpace(bufstream* bs) {
    StagingState* s = State(bs);
    return s ? s->capacity - s->used : 0;
}

// The 64-bit sum keeps a huge n from wrapping past the check. With 900 of 1000 bytes used, n = 100
// fits and n = 101 yields null. Nothing is reserved until Confirm.
std::uint8_t* Request(bufstream* bs, std::uint32_t n) {
    StagingState* s = State(bs);
    if (!s || std::uint64_t{s->used} + n > s->capacity) return nullptr;
    return s->chunk + s->used;
}

std::uint32_t Confirm(bufstream* bs, std::uint32_t n) {
    StagingState* s = State(bs);
    if (!s) return 0;
    // Never past the chunk, whatever the caller confirms: the staged count stays a true one.
    const std::uint64_t used = std::uint64_t{s->used} + n;
    s->used = used > s->capacity ? s->capacity : static_cast<std::uint32_t>(used);
    return n;
}

std::uint32_t CopyBytes(bufstream* bs, const std::uint8_t* bytes, std::uint32_t n) {
    std::uint8_t* to = Request(bs, n);
    if (!to) {
        if (State(bs)) State(bs)->used = 0;
        return 0;
    }
    if (n) std::memcpy(to, bytes, n);
    return Confirm(bs, n);
}

std::uint32_t ChunkSize(bufstream* bs) {
    StagingState* s = State(bs);
    return s ? s->chunkSize : 0;
}

// The answer is written only for the emptiness query, and only while nothing is staged; otherwise
// the caller's value stays. The return value is 0 either way.
std::uint32_t Information(bufstream* bs, std::uint32_t id, void* answer, std::uint32_t size) {
    StagingState* s = State(bs);
    if (id == MP2DMUX_INFO_EMPTY && answer && size == 4 && s && s->used == 0) {
        const std::uint32_t empty = 0;
        std::memcpy(answer, &empty, sizeof empty);
    }
    return 0;
}

std::uint32_t Split(bufstream*) {
    return 0;
}

// Clearing the state makes a second call harmless and lets the other entries see that the chunk is
// gone.
void Done(bufstream* bs, std::int32_t) {
    StagingState* s = State(bs);
    if (!s) return;
    std::free(s->chunk);
    std::free(s);
    bs->state = nullptr;
}

void Free(bufstream* bs) {
    if (bs->state) Done(bs, 0);
    std::free(bs);
}

}  // namespace

boost::shared_ptr<bufstream> CreateStagingBufStream(std::uint32_t capacity) {
    auto* bs = static_cast<bufstream*>(std::calloc(1, sizeof(bufstream)));
    auto* s = static_cast<StagingState*>(std::calloc(1, sizeof(StagingState)));
    // At least one byte is requested, because malloc(0) may return null and would look like a
    // failure.
    auto* chunk = static_cast<std::uint8_t*>(std::malloc(capacity ? capacity : 1));
    if (!bs || !s || !chunk) {
        std::free(bs);
        std::free(s);
        std::free(chunk);
        return {};
    }
    s->chunk = chunk;
    s->capacity = capacity;
    s->chunkSize = capacity;
    bs->free_space = FreeSpace;
    bs->request = Request;
    bs->confirm = Confirm;
    bs->copy = CopyBytes;
    bs->chunk_size = ChunkSize;
    bs->info = Information;
    bs->split = Split;
    bs->done = Done;
    bs->destroy = Free;
    bs->reserved0 = nullptr;
    bs->state = s;
    bs->reserved1 = nullptr;
    bs->version = 1;
    bs->reserved2 = nullptr;
    // The deleter goes through the destroy entry, which frees the chunk and state before the
    // stream itself.
    return boost::shared_ptr<bufstream>(bs, [](bufstream* b) { b->destroy(b); });
}

// Works from the stream's own entries: a chunk size of 1000 with 300 free means 700 staged.
std::uint64_t StagedBytes(bufstream* stream) {
    const std::uint32_t size = stream->chunk_size(stream);
    const std::uint32_t room = stream->free_space(stream);
    return size > room ? size - room : 0;
}

const std::uint8_t* StagedData(bufstream* stream) {
    StagingState* s = State(stream);
    return s ? s->chunk : nullptr;
}

void EmptyStaging(bufstream* stream) {
    if (StagingState* s = State(stream)) s->used = 0;
}

}  // namespace MainConceptSupport

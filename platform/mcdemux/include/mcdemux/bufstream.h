// The output stream record through which the demultiplexer hands over elementary bytes.
// The caller owns the record and fills in its entries; the library only calls them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct bufstream;

// Entries, in record order. Counts are bytes.
typedef uint32_t (*bufstream_free_space_fn)(bufstream* bs);
typedef uint8_t* (*bufstream_request_fn)(bufstream* bs, uint32_t count);
typedef uint32_t (*bufstream_confirm_fn)(bufstream* bs, uint32_t count);
typedef uint32_t (*bufstream_copy_fn)(bufstream* bs, const uint8_t* bytes, uint32_t count);
typedef uint32_t (*bufstream_chunk_size_fn)(bufstream* bs);
typedef uint32_t (*bufstream_info_fn)(bufstream* bs, uint32_t id, void* answer,
                                      uint32_t answer_size);
typedef uint32_t (*bufstream_split_fn)(bufstream* bs);
typedef void (*bufstream_done_fn)(bufstream* bs, int32_t abort);
typedef void (*bufstream_destroy_fn)(bufstream* bs);

struct bufstream {
    // 0: bytes that may be written now.
    bufstream_free_space_fn free_space;
    // 1: where count bytes may be written, or null when they do not fit.
    bufstream_request_fn request;
    // 2: the count bytes at the last request hold data now; returns count.
    bufstream_confirm_fn confirm;
    // 3: request, copy and confirm in one; returns the bytes taken (0 = none).
    bufstream_copy_fn copy;
    // 4: the size of the stream's chunk.
    bufstream_chunk_size_fn chunk_size;
    // 5: a question by id (MP2DMUX_INFO_*); the answer goes to answer.
    bufstream_info_fn info;
    // 6: start a new unit; returns 0.
    bufstream_split_fn split;
    // 7: no more data; releases the stream's buffers.
    bufstream_done_fn done;
    // 8: releases the stream's state (after done, when that has not run).
    bufstream_destroy_fn destroy;
    void* reserved0;   // null
    void* state;       // the owner's private state
    void* reserved1;   // null
    uint32_t version;  // 1
    void* reserved2;   // null
};

static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit pointers");
static_assert(offsetof(bufstream, free_space) == 0);
static_assert(offsetof(bufstream, destroy) == 64);
static_assert(offsetof(bufstream, reserved0) == 72);
static_assert(offsetof(bufstream, state) == 80);
static_assert(offsetof(bufstream, reserved1) == 88);
static_assert(offsetof(bufstream, version) == 96);
static_assert(offsetof(bufstream, reserved2) == 104);

// Info id: "is the stream empty?". A stream answers 0 in a 4-byte answer when it holds no data.
enum : uint32_t { MP2DMUX_INFO_EMPTY = 0xF0010 };

}  // extern "C"

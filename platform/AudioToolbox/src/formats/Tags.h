// Metadata tags around MPEG audio and ADTS streams: ID3v2 at the start, ID3v1 and APE at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ddat {

// Bytes needed to decide whether an ID3v2 tag starts a stream.
constexpr size_t kId3v2HeaderSize = 10;

// Size in bytes (header and footer included) of the ID3v2 tag at `data`, or 0 when there is
// none. Needs kId3v2HeaderSize bytes; the tag itself may extend past `size`.
uint64_t Id3v2TagSize(const uint8_t* data, size_t size);

// Total size of the leading ID3v2 tags (several may follow one another) that can be seen in
// `data`; stops at the first position that is not a tag header. Tags that run past `size`
// count in full.
uint64_t LeadingTagBytes(const uint8_t* data, size_t size);

// Bytes to read at the end of a file to detect its trailing tags.
constexpr size_t kTrailingTagProbeSize = 128 + 32 + 15;

// Bytes at the end of a file taken by an ID3v1 tag and an APE tag (either, both, or none).
// `tail` holds the last `tailSize` bytes of a file of `fileSize` bytes.
uint64_t TrailingTagBytes(const uint8_t* tail, size_t tailSize, uint64_t fileSize);

}  // namespace ddat

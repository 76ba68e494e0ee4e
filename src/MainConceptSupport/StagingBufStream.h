// The staging stream: the bufstream record through which the MPEG-2 demux library writes the
// chosen stream's elementary bytes. It holds one chunk; the demuxer copies the staged bytes
// out and empties the chunk when it has taken them all.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>
#include <mcdemux/bufstream.h>

namespace MainConceptSupport {

// Below this the library's own suggestion is not taken.
constexpr std::uint32_t kMinimumStagingCapacity = 65536;

// The chunk for the library's suggested buffer size: the suggestion when it is larger than
// the minimum, else the minimum (also for 0 and negative suggestions).
constexpr std::uint32_t StagingCapacity(std::int32_t suggested) {
    return suggested > static_cast<std::int32_t>(kMinimumStagingCapacity)
               ? static_cast<std::uint32_t>(suggested)
               : kMinimumStagingCapacity;
}

// A stream with a chunk of capacity bytes; releasing the last owner runs the stream's free
// entry. Null when the memory cannot be had.
boost::shared_ptr<bufstream> CreateStagingBufStream(std::uint32_t capacity);

// Chunk size less free space: the bytes staged and not yet taken.
std::uint64_t StagedBytes(bufstream* stream);
// The first staged byte (the start of the chunk).
const std::uint8_t* StagedData(bufstream* stream);
// Drops the staged bytes: the chunk is empty again.
void EmptyStaging(bufstream* stream);

}  // namespace MainConceptSupport

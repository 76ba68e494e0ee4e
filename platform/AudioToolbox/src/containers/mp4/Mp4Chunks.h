// A track of constant-size packets (PCM, G.711, IMA ADPCM) read by chunks: its sample table
// often lists one sample a frame, hundreds of millions for an hour, so the packets are found
// from the chunks (where each lies and the packet it starts with), never from an entry each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <AudioToolbox/AudioFile.h>

#include "containers/mp4/Mp4SampleTable.h"
#include "core/PacketLocator.h"

namespace ddat {

struct Mp4Chunks {
    std::vector<uint64_t> offsets;     // of each chunk that holds packets
    std::vector<int64_t> firstPacket;  // the packet each starts with
    int64_t packets = 0;
};

// Lays out the chunks of `table` for packets of format.mBytesPerPacket bytes: their samples
// from the 'stsc' runs (no more than 'stsz' and 'stts' count), their bytes from the sizes, or,
// where 'stsz' gives every sample the size 1 as QuickTime's sound tables do, a frame a sample.
// A file cut short keeps the whole packets it holds. 'chk?' with the reason in *why for sizes
// that are no whole packets, or a track whose samples all lie past the end of the file.
OSStatus LayMp4Chunks(const Mp4SampleTable& table, const AudioStreamBasicDescription& format,
                      int64_t fileSize, Mp4Chunks* chunks, std::string* why);

// The locator over laid-out chunks: packets numbered as if end to end, read where they lie.
std::unique_ptr<PacketLocator> MakeMp4ChunkLocator(ByteSource& source,
                                                   const AudioStreamBasicDescription& format,
                                                   Mp4Chunks chunks);

}  // namespace ddat

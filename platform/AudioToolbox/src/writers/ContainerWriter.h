// Writers of audio files: the header before the audio, the audio as it comes, and the sizes
// and lengths that complete the file at the end.
#pragma once

#include <memory>
#include <vector>

#include <AudioToolbox/AudioFile.h>

#include "writers/FileSink.h"

namespace ddat {

class ContainerWriter {
public:
    virtual ~ContainerWriter() = default;

    // Writes what precedes the audio.
    virtual OSStatus Begin(FileSink& sink) = 0;
    // Appends whole packets: for linear PCM, frames (descriptions null); for compressed
    // formats, `count` packets described by `descriptions`.
    virtual OSStatus WritePackets(FileSink& sink, const uint8_t* data, uint32_t bytes,
                                  const AudioStreamPacketDescription* descriptions,
                                  uint32_t count) = 0;
    // Completes the header with what was written.
    virtual OSStatus Finish(FileSink& sink) = 0;
};

// A writer of `type` for `format` (complete: rate, channels, and for linear PCM its layout).
// `labels` are the channel labels in the order the file stores them (empty when the caller gave
// no layout), `layout` the caller's record for containers that keep it. Null when the type
// cannot hold the format.
std::unique_ptr<ContainerWriter> MakeContainerWriter(AudioFileTypeID type,
                                                     const AudioStreamBasicDescription& format,
                                                     const std::vector<AudioChannelLabel>& labels,
                                                     const std::vector<uint8_t>& layout);

// Writers of each type (writers/*Writer.cpp).
std::unique_ptr<ContainerWriter> MakeAdtsWriter(const AudioStreamBasicDescription& format);
std::unique_ptr<ContainerWriter> MakeWaveWriter(const AudioStreamBasicDescription& format,
                                                const std::vector<AudioChannelLabel>& labels);
std::unique_ptr<ContainerWriter> MakeAiffWriter(const AudioStreamBasicDescription& format,
                                                bool aifc);
std::unique_ptr<ContainerWriter> MakeCafWriter(const AudioStreamBasicDescription& format,
                                               const std::vector<uint8_t>& layout);

}  // namespace ddat

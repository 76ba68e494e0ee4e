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
    // Before the first packets: the bit rate (bits per second) the encoder holds constant, for
    // containers that describe it; not called when the rate varies.
    virtual void SetConstantBitRate(uint32_t /*bitsPerSecond*/) {}
};

// WAVE and AIFF: linear PCM in one chunk whose size, like the whole file's, is 32-bit, and
// that takes a pad byte when odd.
class SizedChunkWriter : public ContainerWriter {
public:
    OSStatus WritePackets(FileSink& sink, const uint8_t* data, uint32_t bytes,
                          const AudioStreamPacketDescription*, uint32_t) override {
        if (dataStart_ + dataBytes_ + bytes + 1 > 0xFFFFFFFFull)
            return kAudioFileDoesNotAllow64BitDataSizeError;
        if (OSStatus st = sink.Append(data, bytes); st != noErr) return st;
        dataBytes_ += bytes;
        return noErr;
    }

protected:
    // Pads an odd chunk; a file that could not grow further goes without. The size of the
    // whole file after its first 8 bytes.
    uint32_t PadAndFormSize(FileSink& sink) {
        const uint8_t pad = 0;
        const bool padded = (dataBytes_ & 1) && sink.Append(&pad, 1) == noErr;
        return uint32_t(dataStart_ - 8 + dataBytes_ + (padded ? 1 : 0));
    }

    uint64_t dataStart_ = 0;  // where the audio starts
    uint64_t dataBytes_ = 0;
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

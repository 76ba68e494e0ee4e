// The writing file behind an ExtAudioFileRef: a file being written, in the client's interleaved
// PCM, through an AudioConverter (an encoder, or PCM conversion) into a container writer.
//
//   ExtAudioFileWrite -> client PCM -> AudioConverter ('acnv') -> packets -> ContainerWriter
//                                                                              -> FileSink
//
// Every write encodes the whole blocks it can and hands their packets to the file before it
// returns; Finish (ExtAudioFileDispose) drains the encoder and completes the file.
#pragma once

#include <memory>
#include <vector>

#include <AudioToolbox/ExtendedAudioFile.h>

#include "encoders/ChannelPlacement.h"
#include "extaudiofile/ExtAudioFileObject.h"
#include "writers/ContainerWriter.h"
#include "writers/FileSink.h"

namespace ddat {

class ExtFileWriter final : public OpaqueExtAudioFile {
public:
    // The file at `path`, of `type`, holding `format`, whose client channels are in the order of
    // `layout` (null: the file's own order).
    static OSStatus Create(const char* path, AudioFileTypeID type,
                           const AudioStreamBasicDescription& format,
                           const AudioChannelLayout* layout, UInt32 flags,
                           std::unique_ptr<ExtFileWriter>* out);
    ~ExtFileWriter() override;

    OSStatus Write(UInt32 frames, const AudioBufferList* data) override;
    // Drains the encoder, completes and closes the file. A write that failed earlier is
    // reported again, after what was written has been completed.
    OSStatus Finish() override;
    int64_t Tell() const override { return framesWritten_; }

    OSStatus GetPropertyInfo(ExtAudioFilePropertyID id, UInt32* size,
                             Boolean* writable) const override;
    OSStatus GetProperty(ExtAudioFilePropertyID id, UInt32* ioSize, void* data) const override;
    OSStatus SetProperty(ExtAudioFilePropertyID id, UInt32 size, const void* data) override;

private:
    ExtFileWriter() = default;

    OSStatus SetClientFormat(const AudioStreamBasicDescription& format);
    // Encoder channel i takes client channel map[i]: the client's layout laid onto the encoder's
    // layout of the same speakers; in order when the client's labels name none (or no layout was
    // given), and kNoPlace when the encoder has no layout of those speakers.
    std::vector<SInt32> EncoderChannelMap(Placement* placement) const;
    OSStatus WritePcm(const uint8_t* data, UInt32 frames);
    // Feeds frames to the encoder (end: none, the stream is over) and writes the packets.
    OSStatus WriteEncoded(const uint8_t* data, UInt32 frames, bool end);

    AudioFileTypeID type_ = 0;
    AudioStreamBasicDescription fileFormat_{};
    AudioStreamBasicDescription clientFormat_{};
    bool clientSet_ = false;
    bool encoded_ = false;                   // the file's format is compressed
    std::vector<AudioChannelLabel> labels_;  // the client's channel order, if given
    std::vector<uint8_t> layoutRecord_;      // the caller's AudioChannelLayout

    std::unique_ptr<FileSink> sink_;
    std::unique_ptr<ContainerWriter> container_;
    AudioConverterRef converter_ = nullptr;  // null while the client writes the file's own PCM
    std::vector<uint8_t> staging_;           // converted frames or encoded packets
    std::vector<AudioStreamPacketDescription> descriptions_;
    int64_t framesWritten_ = 0;
    OSStatus failure_ = noErr;
    bool finished_ = false;
    bool rateTold_ = false;  // the container knows whether the rate is constant
};

}  // namespace ddat

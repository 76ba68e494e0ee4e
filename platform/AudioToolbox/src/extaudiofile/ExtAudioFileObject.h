// The object behind an ExtAudioFileRef: a reading file or a writing one behind one handle type.
// Opened for reading (below): an AudioFile it does not own, and an AudioConverter from the
// file's data format to the client format fed by the file's packets. Created for writing:
// extaudiofile/ExtAudioFileWriter.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <AudioToolbox/ExtendedAudioFile.h>

#include "audiofile/AudioFileObject.h"

struct OpaqueExtAudioFile {
    virtual ~OpaqueExtAudioFile() = default;

    // Completes a file being written (ExtAudioFileDispose); a file read has nothing to do.
    virtual OSStatus Finish() { return noErr; }
    // The calls of the other direction are refused: a file is read or written, never both.
    virtual OSStatus Read(UInt32* ioFrames, AudioBufferList*) {
        *ioFrames = 0;
        return kExtAudioFileError_InvalidOperationOrder;
    }
    virtual OSStatus Seek(int64_t) { return kExtAudioFileError_InvalidOperationOrder; }
    virtual OSStatus Write(UInt32, const AudioBufferList*) {
        return kExtAudioFileError_InvalidOperationOrder;
    }
    // The client frame the next read starts at, or the frames written.
    virtual int64_t Tell() const = 0;

    virtual OSStatus GetPropertyInfo(ExtAudioFilePropertyID id, UInt32* size,
                                     Boolean* writable) const = 0;
    virtual OSStatus GetProperty(ExtAudioFilePropertyID id, UInt32* ioSize, void* data) const = 0;
    virtual OSStatus SetProperty(ExtAudioFilePropertyID id, UInt32 size, const void* data) = 0;

protected:
    OpaqueExtAudioFile() = default;
};

namespace ddat {

// A file opened for reading (ExtAudioFileWrapAudioFileID).
struct ExtFileReader final : OpaqueExtAudioFile {
    AudioFileID file = nullptr;           // wrapped, closed by its owner
    ddat::TrackReader* reader = nullptr;  // file's track reader
    AudioStreamBasicDescription fileFormat{};
    AudioStreamBasicDescription clientFormat{};
    AudioConverterRef converter = nullptr;  // owned; null until the client format is decodable

    std::vector<uint8_t> packets;  // packets handed to the converter
    std::vector<AudioStreamPacketDescription> descriptions;
    uint32_t packetsPerRead = 1;

    int64_t nextPacket = 0;  // the next packet the converter gets
    int64_t position = 0;    // the client frame the next read starts at
    int64_t discard = 0;     // decoded frames to drop before position is reached
    int64_t priming = 0;     // leading frames of the stream that are not audio (packet table)
    // Decoded frames per frame of the file's data format: 2 when the layer read is HE-AAC
    // over an AAC base layer at half its rate.
    int64_t frameScale = 1;
    int64_t prerollPackets = 0;        // decoded before a seek target, so that it comes out exact
    bool converterFed = false;         // packets went in since the converter was made
    std::vector<uint8_t> scratch;      // where discarded frames go
    std::vector<uint8_t> scratchList;  // the AudioBufferList over scratch

    ~ExtFileReader() override;

    // Takes the file's reader: the layer to decode (the richest one decodable), its priming.
    void AttachReader(AudioFileID file);
    // Frames of audio in the file, or -1 when the stream's length is not known.
    int64_t KnownFrames() const;
    // '#frm': KnownFrames, or 0 while the length is not known.
    int64_t FileLengthFrames() const;
    OSStatus SetClientFormat(const AudioStreamBasicDescription& format);
    // A converter from the file's layer to format, with the file's cookie and no priming.
    OSStatus NewConverter(const AudioStreamBasicDescription& format, AudioConverterRef* out) const;
    OSStatus Seek(int64_t frame) override;
    OSStatus Read(UInt32* ioFrames, AudioBufferList* data) override;
    int64_t Tell() const override { return position; }

    OSStatus GetPropertyInfo(ExtAudioFilePropertyID id, UInt32* size,
                             Boolean* writable) const override;
    OSStatus GetProperty(ExtAudioFilePropertyID id, UInt32* ioSize, void* data) const override;
    OSStatus SetProperty(ExtAudioFilePropertyID id, UInt32 size, const void* data) override;
};

}  // namespace ddat

// The ExtAudioFile calls and properties; files being written go to extaudiofile/ExtAudioFileWriter.
#include <AudioToolbox/ExtendedAudioFile.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "extaudiofile/ExtAudioFileObject.h"
#include "extaudiofile/ExtAudioFileWriter.h"

namespace {

struct PropertyShape {
    UInt32 size;
    bool writable;
};

OSStatus Shape(ExtAudioFilePropertyID id, PropertyShape* shape) {
    switch (id) {
        case kExtAudioFileProperty_FileDataFormat:
            *shape = {sizeof(AudioStreamBasicDescription), false};
            return noErr;
        case kExtAudioFileProperty_ClientDataFormat:
            *shape = {sizeof(AudioStreamBasicDescription), true};
            return noErr;
        case kExtAudioFileProperty_FileLengthFrames:
            *shape = {sizeof(SInt64), false};
            return noErr;
        case kExtAudioFileProperty_AudioConverter:
            *shape = {sizeof(AudioConverterRef), false};
            return noErr;
        case kExtAudioFileProperty_AudioFile:
            *shape = {sizeof(AudioFileID), false};
            return noErr;
        case kExtAudioFileProperty_FileMaxPacketSize:
            *shape = {sizeof(UInt32), false};
            return noErr;
        default:
            return kExtAudioFileError_InvalidProperty;
    }
}

template <typename T>
void Store(void* out, const T& value) {
    std::memcpy(out, &value, sizeof value);
}

}  // namespace

extern "C" {

OSStatus ExtAudioFileWrapAudioFileID(AudioFileID inFileID, Boolean inForWriting,
                                     ExtAudioFileRef* outExtAudioFile) {
    if (!outExtAudioFile) return kAudio_ParamError;
    *outExtAudioFile = nullptr;
    if (!inFileID) return kAudio_ParamError;
    // Files are opened for reading only.
    if (inForWriting) return kAudioFileOperationNotSupportedError;
    try {
        auto ext = std::make_unique<OpaqueExtAudioFile>();
        ext->AttachReader(inFileID);
        // Linear PCM files read in their own format until the client asks for another.
        if (ext->fileFormat.mFormatID == kAudioFormatLinearPCM)
            ext->SetClientFormat(ext->fileFormat);
        *outExtAudioFile = ext.release();
        return noErr;
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus ExtAudioFileDispose(ExtAudioFileRef inExtAudioFile) {
    if (!inExtAudioFile) return kAudio_ParamError;
    // A file being written is completed first.
    OSStatus st = noErr;
    try {
        if (inExtAudioFile->writer) st = inExtAudioFile->writer->Finish();
    } catch (const std::bad_alloc&) {
        st = kAudio_MemFullError;
    }
    delete inExtAudioFile;
    return st;
}

OSStatus ExtAudioFileRead(ExtAudioFileRef inExtAudioFile, UInt32* ioNumberFrames,
                          AudioBufferList* ioData) {
    if (!inExtAudioFile || !ioNumberFrames) return kAudio_ParamError;
    if (inExtAudioFile->writer) {
        *ioNumberFrames = 0;
        return kExtAudioFileError_InvalidOperationOrder;
    }
    try {
        return inExtAudioFile->Read(ioNumberFrames, ioData);
    } catch (const std::bad_alloc&) {
        *ioNumberFrames = 0;
        return kAudio_MemFullError;
    }
}

OSStatus ExtAudioFileSeek(ExtAudioFileRef inExtAudioFile, SInt64 inFrameOffset) {
    if (!inExtAudioFile) return kAudio_ParamError;
    if (inExtAudioFile->writer) return kExtAudioFileError_InvalidOperationOrder;
    return inExtAudioFile->Seek(inFrameOffset);
}

OSStatus ExtAudioFileTell(ExtAudioFileRef inExtAudioFile, SInt64* outFrameOffset) {
    if (!inExtAudioFile || !outFrameOffset) return kAudio_ParamError;
    *outFrameOffset =
        inExtAudioFile->writer ? inExtAudioFile->writer->FramesWritten() : inExtAudioFile->position;
    return noErr;
}

OSStatus ExtAudioFileGetPropertyInfo(ExtAudioFileRef inExtAudioFile,
                                     ExtAudioFilePropertyID inPropertyID, UInt32* outSize,
                                     Boolean* outWritable) {
    if (!inExtAudioFile) return kAudio_ParamError;
    if (inExtAudioFile->writer)
        return inExtAudioFile->writer->GetPropertyInfo(inPropertyID, outSize, outWritable);
    PropertyShape shape{};
    if (OSStatus st = Shape(inPropertyID, &shape); st != noErr) return st;
    if (outSize) *outSize = shape.size;
    if (outWritable) *outWritable = shape.writable;
    return noErr;
}

OSStatus ExtAudioFileGetProperty(ExtAudioFileRef inExtAudioFile,
                                 ExtAudioFilePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                 void* outPropertyData) {
    if (!inExtAudioFile || !ioPropertyDataSize || !outPropertyData) return kAudio_ParamError;
    if (inExtAudioFile->writer)
        return inExtAudioFile->writer->GetProperty(inPropertyID, ioPropertyDataSize,
                                                   outPropertyData);
    PropertyShape shape{};
    if (OSStatus st = Shape(inPropertyID, &shape); st != noErr) return st;
    if (*ioPropertyDataSize != shape.size) return kExtAudioFileError_InvalidPropertySize;
    const OpaqueExtAudioFile& ext = *inExtAudioFile;
    switch (inPropertyID) {
        case kExtAudioFileProperty_FileDataFormat:
            Store(outPropertyData, ext.fileFormat);
            break;
        case kExtAudioFileProperty_ClientDataFormat:
            Store(outPropertyData, ext.clientFormat);
            break;
        case kExtAudioFileProperty_FileLengthFrames:
            Store<SInt64>(outPropertyData, ext.FileLengthFrames());
            break;
        case kExtAudioFileProperty_AudioConverter:
            Store(outPropertyData, ext.converter);
            break;
        case kExtAudioFileProperty_AudioFile:
            Store(outPropertyData, ext.file);
            break;
        case kExtAudioFileProperty_FileMaxPacketSize:
            Store<UInt32>(outPropertyData, ext.reader->PacketSizeUpperBound());
            break;
    }
    return noErr;
}

OSStatus ExtAudioFileSetProperty(ExtAudioFileRef inExtAudioFile,
                                 ExtAudioFilePropertyID inPropertyID, UInt32 inPropertyDataSize,
                                 const void* inPropertyData) {
    if (!inExtAudioFile || !inPropertyData) return kAudio_ParamError;
    if (inExtAudioFile->writer) {
        try {
            return inExtAudioFile->writer->SetProperty(inPropertyID, inPropertyDataSize,
                                                       inPropertyData);
        } catch (const std::bad_alloc&) {
            return kAudio_MemFullError;
        }
    }
    PropertyShape shape{};
    if (OSStatus st = Shape(inPropertyID, &shape); st != noErr) return st;
    if (!shape.writable) return kExtAudioFileError_InvalidOperationOrder;
    if (inPropertyDataSize != shape.size) return kExtAudioFileError_InvalidPropertySize;
    try {
        AudioStreamBasicDescription format;
        std::memcpy(&format, inPropertyData, sizeof format);
        if (format.mFormatID != kAudioFormatLinearPCM) return kExtAudioFileError_NonPCMClientFormat;
        return inExtAudioFile->SetClientFormat(format);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

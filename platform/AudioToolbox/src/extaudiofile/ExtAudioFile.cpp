// The ExtAudioFile calls, and the properties of a file read; a file being written answers its
// own (extaudiofile/ExtAudioFileWriter).
#include <AudioToolbox/ExtendedAudioFile.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "extaudiofile/ExtAudioFileObject.h"

namespace {

// Carries the C calls that wrap, read, seek and dispose a file over to the object behind the
// handle, and answers the property calls of a file being read. Past the wrapping call, the entry
// points check pointers and make a virtual call, so one handle type serves both directions and the
// object refuses what does not suit it. A reader's property calls consult one table of sizes and
// access rights first, so an unknown id, a read-only property or a wrong size is turned away
// before any data is copied.
struct PropertyShape {
    UInt32 size;
    bool writable;
};

// The one place that decides which properties a reader has; an id added here also needs a case in
// GetProperty, or that call would succeed without filling the caller's data. For an unknown id the
// shape is left untouched, so callers test the status before using it.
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
    // Copied bytewise because the caller's untyped pointer need not be aligned for T. The number
    // of bytes comes from T alone, so T must have the size that Shape gives for the property.
    std::memcpy(out, &value, sizeof value);
}

}  // namespace

OSStatus ddat::ExtFileReader::GetPropertyInfo(ExtAudioFilePropertyID id, UInt32* size,
                                              Boolean* writable) const {
    PropertyShape shape{};
    if (OSStatus st = Shape(id, &shape); st != noErr) return st;
    if (size) *size = shape.size;
    if (writable) *writable = shape.writable;
    return noErr;
}

OSStatus ddat::ExtFileReader::GetProperty(ExtAudioFilePropertyID id, UInt32* ioSize,
                                          void* data) const {
    PropertyShape shape{};
    if (OSStatus st = Shape(id, &shape); st != noErr) return st;
    // The size must match exactly, not merely be large enough: a caller offering 4 bytes for the
    // 8-byte frame count is refused. As the sizes are equal from here on, ioSize needs no update.
    if (*ioSize != shape.size) return kExtAudioFileError_InvalidPropertySize;
    switch (id) {
        case kExtAudioFileProperty_FileDataFormat:
            Store(data, fileFormat);
            break;
        case kExtAudioFileProperty_ClientDataFormat:
            Store(data, clientFormat);
            break;
        case kExtAudioFileProperty_FileLengthFrames:
            // Naming the type pins the copy to the 8 bytes promised by the table, whatever integer
            // type the method returns.
            Store<SInt64>(data, FileLengthFrames());
            break;
        case kExtAudioFileProperty_AudioConverter:
            Store(data, converter);
            break;
        case kExtAudioFileProperty_AudioFile:
            Store(data, file);
            break;
        case kExtAudioFileProperty_FileMaxPacketSize:
            Store<UInt32>(data, reader->PacketSizeUpperBound());
            break;
    }
    return noErr;
}

OSStatus ddat::ExtFileReader::SetProperty(ExtAudioFilePropertyID id, UInt32 size,
                                          const void* data) {
    PropertyShape shape{};
    if (OSStatus st = Shape(id, &shape); st != noErr) return st;
    if (!shape.writable) return kExtAudioFileError_InvalidOperationOrder;
    if (size != shape.size) return kExtAudioFileError_InvalidPropertySize;
    // Only the client format is marked writable, so past the checks above the data can be nothing
    // else and no switch on the id is needed.
    AudioStreamBasicDescription format;
    std::memcpy(&format, data, sizeof format);
    if (format.mFormatID != kAudioFormatLinearPCM) return kExtAudioFileError_NonPCMClientFormat;
    // Replaces the converter and seeks to the current position again, so a client may change
    // format midway through a file. If no converter can be made for the new format, the old one
    // stays in use.
    return SetClientFormat(format);
}

extern "C" {

OSStatus ExtAudioFileWrapAudioFileID(AudioFileID inFileID, Boolean inForWriting,
                                     ExtAudioFileRef* outExtAudioFile) {
    // Checked alone and first, so that the handle can be cleared before the other checks; a caller
    // then finds null after any later failure.
    if (!outExtAudioFile) return kAudio_ParamError;
    *outExtAudioFile = nullptr;
    if (!inFileID) return kAudio_ParamError;
    // Files are opened for reading only.
    if (inForWriting) return kAudioFileOperationNotSupportedError;
    try {
        // Held by a smart pointer until the end: if an allocation fails after the file was
        // attached, the destructor takes back the count that AttachReader added to the file.
        auto ext = std::make_unique<ddat::ExtFileReader>();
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
        st = inExtAudioFile->Finish();
    } catch (const std::bad_alloc&) {
        st = kAudio_MemFullError;
    }
    // The object goes even when finishing failed, so the handle is dead whatever status is
    // returned, and the call cannot be repeated.
    delete inExtAudioFile;
    return st;
}

OSStatus ExtAudioFileRead(ExtAudioFileRef inExtAudioFile, UInt32* ioNumberFrames,
                          AudioBufferList* ioData) {
    if (!inExtAudioFile || !ioNumberFrames) return kAudio_ParamError;
    try {
        // For a reader the count is cut to what is left: at frame 900 of a known 1000, a request
        // for 512 becomes 100, and the next one gives 0 frames with noErr, which is how the end
        // shows.
        return inExtAudioFile->Read(ioNumberFrames, ioData);
    } catch (const std::bad_alloc&) {
        *ioNumberFrames = 0;
        return kAudio_MemFullError;
    }
}

OSStatus ExtAudioFileSeek(ExtAudioFileRef inExtAudioFile, SInt64 inFrameOffset) {
    if (!inExtAudioFile) return kAudio_ParamError;
    // A reader takes a target past the end without error, and later reads then give 0 frames. A
    // negative target is refused, as is a backward one on a sequential source.
    return inExtAudioFile->Seek(inFrameOffset);
}

OSStatus ExtAudioFileTell(ExtAudioFileRef inExtAudioFile, SInt64* outFrameOffset) {
    if (!inExtAudioFile || !outFrameOffset) return kAudio_ParamError;
    *outFrameOffset = inExtAudioFile->Tell();
    return noErr;
}

OSStatus ExtAudioFileGetPropertyInfo(ExtAudioFileRef inExtAudioFile,
                                     ExtAudioFilePropertyID inPropertyID, UInt32* outSize,
                                     Boolean* outWritable) {
    if (!inExtAudioFile) return kAudio_ParamError;
    return inExtAudioFile->GetPropertyInfo(inPropertyID, outSize, outWritable);
}

OSStatus ExtAudioFileGetProperty(ExtAudioFileRef inExtAudioFile,
                                 ExtAudioFilePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                 void* outPropertyData) {
    // Both pointers are required here because the readers' and writers' GetProperty use them
    // unchecked; in the info call above they are optional.
    if (!inExtAudioFile || !ioPropertyDataSize || !outPropertyData) return kAudio_ParamError;
    return inExtAudioFile->GetProperty(inPropertyID, ioPropertyDataSize, outPropertyData);
}

OSStatus ExtAudioFileSetProperty(ExtAudioFileRef inExtAudioFile,
                                 ExtAudioFilePropertyID inPropertyID, UInt32 inPropertyDataSize,
                                 const void* inPropertyData) {
    if (!inExtAudioFile || !inPropertyData) return kAudio_ParamError;
    // Setting a client format sizes packet and scratch buffers, so this call can run out of
    // memory.
    try {
        return inExtAudioFile->SetProperty(inPropertyID, inPropertyDataSize, inPropertyData);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

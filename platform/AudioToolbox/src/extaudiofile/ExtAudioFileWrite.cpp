// Creating and writing files through ExtAudioFile, and the properties of a file being written.
#include <AudioToolbox/ExtendedAudioFile.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "converter/Converter.h"
#include "extaudiofile/ExtAudioFileObject.h"
#include "extaudiofile/ExtAudioFileWriter.h"

namespace ddat {

// Answers the property calls of a file being written, and holds the C calls that create such a
// file and write to it. GetPropertyInfo is the table the other two property methods rest on: they
// take the size, and for setting the access right, from it before they touch the caller's data.
// Creation turns the URL into a path and hands over the new writer only on success. Writing goes
// through the handle's virtual call, so a handle opened for reading refuses it.
OSStatus ExtFileWriter::GetPropertyInfo(ExtAudioFilePropertyID id, UInt32* size,
                                        Boolean* writable) const {
    UInt32 s = 0;
    Boolean w = false;
    switch (id) {
        case kExtAudioFileProperty_FileDataFormat:
            s = sizeof(AudioStreamBasicDescription);
            break;
        case kExtAudioFileProperty_ClientDataFormat:
            s = sizeof(AudioStreamBasicDescription);
            w = true;
            break;
        case kExtAudioFileProperty_AudioConverter:
            s = sizeof(AudioConverterRef);
            break;
        case kExtAudioFileProperty_ConverterConfig:
            s = sizeof(CFTypeRef);
            w = true;
            break;
        case kExtAudioFileProperty_FileLengthFrames:
            s = sizeof(SInt64);
            break;
        case kExtAudioFileProperty_FileMaxPacketSize:
            s = sizeof(UInt32);
            break;
        // The file handle property ends up here too: a reader gives out its AudioFileID, a writer
        // does not.
        default:
            return kExtAudioFileError_InvalidProperty;
    }
    if (size) *size = s;
    if (writable) *writable = w;
    return noErr;
}

OSStatus ExtFileWriter::GetProperty(ExtAudioFilePropertyID id, UInt32* ioSize, void* data) const {
    UInt32 size = 0;
    // Rejects unknown ids and fetches the size that every copy below uses, so the sizes in
    // GetPropertyInfo must agree with the members copied here.
    if (OSStatus st = GetPropertyInfo(id, &size, nullptr); st != noErr) return st;
    if (*ioSize != size) return kExtAudioFileError_InvalidPropertySize;
    switch (id) {
        case kExtAudioFileProperty_FileDataFormat:
            std::memcpy(data, &fileFormat_, size);
            break;
        case kExtAudioFileProperty_ClientDataFormat:
            std::memcpy(data, &clientFormat_, size);
            break;
        case kExtAudioFileProperty_AudioConverter:
            std::memcpy(data, &converter_, size);
            break;
        case kExtAudioFileProperty_ConverterConfig: {
            // The settings live in the converter; there is no list of them to hand out.
            const CFTypeRef none = nullptr;
            std::memcpy(data, &none, size);
            break;
        }
        case kExtAudioFileProperty_FileLengthFrames: {
            // Goes through a local of the property's own type, so the 8 bytes copied are right
            // whatever the width of the member.
            const SInt64 frames = framesWritten_;
            std::memcpy(data, &frames, size);
            break;
        }
        // Only the maximum packet size is left for this branch, since GetPropertyInfo has already
        // refused ids it does not list. A property added there needs its own case above, or it
        // would be answered with this value.
        default: {
            // Right as it stands for linear PCM, where 16-bit stereo has 4 bytes a packet. Formats
            // with packets of varying size carry 0 in this field, so for encoded output the
            // converter is asked for its largest packet instead.
            UInt32 bytes = fileFormat_.mBytesPerPacket;
            if (converter_ && encoded_) {
                UInt32 n = sizeof bytes;
                AudioConverterGetProperty(
                    converter_, kAudioConverterPropertyMaximumOutputPacketSize, &n, &bytes);
            }
            std::memcpy(data, &bytes, size);
            break;
        }
    }
    return noErr;
}

OSStatus ExtFileWriter::SetProperty(ExtAudioFilePropertyID id, UInt32 size, const void* data) {
    UInt32 expected = 0;
    Boolean writable = false;
    if (OSStatus st = GetPropertyInfo(id, &expected, &writable); st != noErr) return st;
    // Access is tested before size, so setting a read-only property reports the wrong operation
    // even if the size is wrong as well.
    if (!writable) return kExtAudioFileError_InvalidOperationOrder;
    if (size != expected) return kExtAudioFileError_InvalidPropertySize;
    // This branch returns, which leaves the converter configuration as the only writable property
    // for the code below.
    if (id == kExtAudioFileProperty_ClientDataFormat) {
        AudioStreamBasicDescription format;
        std::memcpy(&format, data, sizeof format);
        return SetClientFormat(format);
    }
    // 'accf': the converter's settings as they stand become the encoder's. A list of settings
    // to apply instead is not something we take.
    CFTypeRef list = nullptr;
    std::memcpy(&list, data, sizeof list);
    if (list) return kAudioConverterErr_PropertyNotSupported;
    // A client changes the converter it got through the AudioConverter property, then sets this
    // one with a null list to have the changes taken up. Without a converter there is nothing to
    // apply, and the call succeeds.
    if (converter_) return converter_->ApplySettings();
    return noErr;
}

}  // namespace ddat

extern "C" {

OSStatus ExtAudioFileCreateWithURL(CFURLRef inURL, AudioFileTypeID inFileType,
                                   const AudioStreamBasicDescription* inStreamDesc,
                                   const AudioChannelLayout* inChannelLayout, UInt32 inFlags,
                                   ExtAudioFileRef* outExtAudioFile) {
    if (!outExtAudioFile) return kAudio_ParamError;
    *outExtAudioFile = nullptr;
    if (!inURL || !inStreamDesc) return kAudio_ParamError;
    try {
        std::vector<UInt8> path(PATH_MAX + 1);
        // The true argument resolves a relative URL against its base, giving an absolute path. A
        // path that does not fit the buffer makes the call fail rather than come out shortened.
        if (!CFURLGetFileSystemRepresentation(inURL, true, path.data(), CFIndex(path.size())))
            return kAudio_BadFilePathError;
        std::unique_ptr<ddat::ExtFileWriter> writer;
        OSStatus st =
            ddat::ExtFileWriter::Create(reinterpret_cast<const char*>(path.data()), inFileType,
                                        *inStreamDesc, inChannelLayout, inFlags, &writer);
        // Leaving here lets the smart pointer destroy whatever Create may have put in it, and the
        // caller's handle stays null as set above.
        if (st != noErr) return st;
        *outExtAudioFile = writer.release();
        return noErr;
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus ExtAudioFileWrite(ExtAudioFileRef inExtAudioFile, UInt32 inNumberFrames,
                           const AudioBufferList* ioData) {
    if (!inExtAudioFile) return kAudio_ParamError;
    try {
        // The buffer list is passed on unchecked, so judging a null one is left to the object's
        // Write. A reader answers with an invalid operation order whatever the arguments.
        return inExtAudioFile->Write(inNumberFrames, ioData);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

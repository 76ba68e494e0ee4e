// Facts about file types that need no open file: the readable types and their names.
#include <AudioToolbox/AudioFile.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/ContainerReader.h"

namespace {

const char* TypeName(AudioFileTypeID type) {
    switch (type) {
        case kAudioFileWAVEType:
            return "WAVE";
        case kAudioFileRF64Type:
            return "RF64";
        case kAudioFileBW64Type:
            return "BW64";
        case kAudioFileAIFFType:
            return "AIFF";
        case kAudioFileAIFCType:
            return "AIFC";
        case kAudioFileCAFType:
            return "CAF";
        default:
            return nullptr;
    }
}

std::vector<AudioFileTypeID> ReadableTypes() {
    std::vector<AudioFileTypeID> types;
    for (const ddat::ContainerKind* k : ddat::ContainerKinds())
        types.insert(types.end(), k->fileTypes.begin(), k->fileTypes.end());
    return types;
}

OSStatus SpecifiedType(UInt32 size, const void* specifier, AudioFileTypeID* type) {
    if (size != sizeof(AudioFileTypeID) || !specifier) return kAudio_ParamError;
    std::memcpy(type, specifier, sizeof *type);
    return noErr;
}

}  // namespace

extern "C" {

OSStatus AudioFileGetGlobalInfoSize(AudioFilePropertyID inPropertyID, UInt32, void*,
                                    UInt32* outDataSize) {
    if (!outDataSize) return kAudio_ParamError;
    try {
        switch (inPropertyID) {
            case kAudioFileGlobalInfo_ReadableTypes:
                *outDataSize = UInt32(ReadableTypes().size() * sizeof(AudioFileTypeID));
                return noErr;
            case kAudioFileGlobalInfo_FileTypeName:
                *outDataSize = sizeof(CFStringRef);
                return noErr;
            default:
                return kAudioFileUnsupportedPropertyError;
        }
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus AudioFileGetGlobalInfo(AudioFilePropertyID inPropertyID, UInt32 inSpecifierSize,
                                void* inSpecifier, UInt32* ioDataSize, void* outPropertyData) {
    if (!ioDataSize || !outPropertyData) return kAudio_ParamError;
    try {
        switch (inPropertyID) {
            case kAudioFileGlobalInfo_ReadableTypes: {
                const std::vector<AudioFileTypeID> types = ReadableTypes();
                const UInt32 n =
                    std::min<UInt32>(*ioDataSize / sizeof(AudioFileTypeID), UInt32(types.size()));
                std::memcpy(outPropertyData, types.data(), n * sizeof(AudioFileTypeID));
                *ioDataSize = n * sizeof(AudioFileTypeID);
                return noErr;
            }
            case kAudioFileGlobalInfo_FileTypeName: {
                AudioFileTypeID type = 0;
                if (OSStatus st = SpecifiedType(inSpecifierSize, inSpecifier, &type); st != noErr)
                    return st;
                if (*ioDataSize != sizeof(CFStringRef)) return kAudioFileBadPropertySizeError;
                const char* name = TypeName(type);
                if (!name) return kAudioFileUnsupportedFileTypeError;
                CFStringRef s =
                    CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
                std::memcpy(outPropertyData, &s, sizeof s);
                return noErr;
            }
            default:
                return kAudioFileUnsupportedPropertyError;
        }
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

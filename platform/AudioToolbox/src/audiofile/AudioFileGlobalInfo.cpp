// Facts about file types that need no open file: which types read and write, their names,
// extensions and formats, and the stream descriptions each can write.
#include <AudioToolbox/AudioFile.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "audiofile/AudioFileObject.h"
#include "audiofile/ContainerRegistry.h"
#include "core/FileTypes.h"

namespace {

// Answers questions about file types from the container registry and the type table, with no file
// open. The two entry points split the properties into those whose value is one CFTypeRef and
// lists, which ListValue builds in full as raw bytes on every call. The size call reports that
// buffer's length and the read call copies whole items from it, so a caller normally asks for the
// size first. Nothing is kept here between calls; the refusal text comes from ddat::OpenRefusal.
std::vector<AudioFileTypeID> ReadableTypes() {
    std::vector<AudioFileTypeID> types;
    for (const ddat::ContainerKind* k : ddat::ContainerKinds())
        types.insert(types.end(), k->fileTypes.begin(), k->fileTypes.end());
    return types;
}

// Copies a specifier whose size must match T exactly; a longer one is refused too. On failure
// *value keeps what it held. The memcpy puts no alignment demand on the caller's pointer.
template <typename T>
OSStatus Specified(UInt32 size, const void* specifier, T* value) {
    if (size != sizeof(T) || !specifier) return kAudio_ParamError;
    std::memcpy(value, specifier, sizeof *value);
    return noErr;
}

// Tells a malformed specifier (kAudio_ParamError) from a well-formed one that names an unknown
// type. In the second case *info has been set to null, so callers must test the status before
// using it.
OSStatus TypeOf(UInt32 size, const void* specifier, const ddat::FileTypeInfo** info) {
    AudioFileTypeID type = 0;
    if (OSStatus st = Specified(size, specifier, &type); st != noErr) return st;
    *info = ddat::FindFileType(type);
    return *info ? noErr : OSStatus(kAudioFileUnsupportedFileTypeError);
}

// The value of a list property, or a status; a read returns the whole items that fit. The
// CFType properties are answered apart.
OSStatus ListValue(AudioFilePropertyID id, UInt32 specifierSize, const void* specifier,
                   std::vector<uint8_t>* bytes) {
    // Flattens a contiguous container into bytes: three four-byte codes become 12 bytes. The
    // element width used here must agree with ItemSize, by which the read call later divides.
    auto put = [bytes](const auto& items) {
        bytes->resize(items.size() * sizeof(items[0]));
        if (!items.empty()) std::memcpy(bytes->data(), items.data(), bytes->size());
        return noErr;
    };
    switch (id) {
        case kAudioFileGlobalInfo_ReadableTypes:
            return put(ReadableTypes());
        case kAudioFileGlobalInfo_WritableTypes:
            return put(ddat::WritableFileTypes());
        case kAudioFileGlobalInfo_AvailableFormatIDs: {
            const ddat::FileTypeInfo* t = nullptr;
            if (OSStatus st = TypeOf(specifierSize, specifier, &t); st != noErr) return st;
            // The copy gives put the data() and indexing it relies on.
            return put(std::vector<AudioFormatID>(t->formats));
        }
        case kAudioFileGlobalInfo_AvailableStreamDescriptionsForFormat: {
            AudioFileTypeAndFormatID which{};
            if (OSStatus st = Specified(specifierSize, specifier, &which); st != noErr) return st;
            // Checked apart from the descriptions, so that an unknown file type and a known type
            // that cannot hold the format return different errors.
            if (!ddat::FindFileType(which.mFileType)) return kAudioFileUnsupportedFileTypeError;
            const auto d = ddat::WritableDescriptions(which.mFileType, which.mFormatID);
            // No description is an error here, not a list of zero items.
            if (d.empty()) return kAudioFileUnsupportedDataFormatError;
            return put(d);
        }
        default:
            return kAudioFileUnsupportedPropertyError;
    }
}

// Must match the width of the items ListValue stored, or a read into a short buffer would be cut
// in the middle of an item. A list property with another item type needs a case here.
size_t ItemSize(AudioFilePropertyID id) {
    return id == kAudioFileGlobalInfo_AvailableStreamDescriptionsForFormat
               ? sizeof(AudioStreamBasicDescription)
               : sizeof(UInt32);
}

// Follows the Create rule: the caller owns the result. It is null when the string cannot be made.
CFStringRef MakeString(const char* text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

// 'fext', 'fmim': a CFArray of CFStrings, owned by the caller.
CFArrayRef MakeStrings(std::initializer_list<const char*> texts) {
    std::vector<const void*> strings;
    for (const char* e : texts) strings.push_back(MakeString(e));
    CFArrayRef a = CFArrayCreate(kCFAllocatorDefault, strings.data(), CFIndex(strings.size()),
                                 &kCFTypeArrayCallBacks);
    for (const void* s : strings) CFRelease(s);  // the array holds its own references
    return a;
}

// The open refusal is included for the size call's sake; the read call answers it before asking
// this.
bool IsCFTypeProperty(AudioFilePropertyID id) {
    return id == kAudioFileGlobalInfo_FileTypeName ||
           id == kAudioFileGlobalInfo_ExtensionsForType ||
           id == kAudioFileGlobalInfo_MIMETypesForType || id == kAudioFileGlobalInfo_DD_OpenRefusal;
}

}  // namespace

extern "C" {

// For a CFType property, success gives only the size of a reference. The read can still fail, for
// an unknown type or when no open was refused.
OSStatus AudioFileGetGlobalInfoSize(AudioFilePropertyID inPropertyID, UInt32 inSpecifierSize,
                                    void* inSpecifier, UInt32* outDataSize) {
    if (!outDataSize) return kAudio_ParamError;
    try {
        // The name and extensions are one reference whatever the type, so these sizes need no
        // specifier.
        if (IsCFTypeProperty(inPropertyID)) {
            *outDataSize = sizeof(CFTypeRef);
            return noErr;
        }
        std::vector<uint8_t> bytes;
        if (OSStatus st = ListValue(inPropertyID, inSpecifierSize, inSpecifier, &bytes);
            st != noErr)
            return st;
        *outDataSize = UInt32(bytes.size());
        return noErr;
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus AudioFileGetGlobalInfo(AudioFilePropertyID inPropertyID, UInt32 inSpecifierSize,
                                void* inSpecifier, UInt32* ioDataSize, void* outPropertyData) {
    if (!ioDataSize || !outPropertyData) return kAudio_ParamError;
    try {
        // Has to come before the IsCFTypeProperty branch, which matches this property too but
        // would demand a file type as specifier.
        if (inPropertyID == kAudioFileGlobalInfo_DD_OpenRefusal) {
            const std::string& why = ddat::OpenRefusal();
            if (why.empty()) return kAudioFileUnsupportedPropertyError;
            if (*ioDataSize != sizeof(CFTypeRef)) return kAudioFileBadPropertySizeError;
            CFTypeRef value = MakeString(why.c_str());
            if (!value) return kAudio_MemFullError;
            // The reference passes to the caller, who must release it.
            std::memcpy(outPropertyData, &value, sizeof value);
            return noErr;
        }
        if (IsCFTypeProperty(inPropertyID)) {
            const ddat::FileTypeInfo* t = nullptr;
            if (OSStatus st = TypeOf(inSpecifierSize, inSpecifier, &t); st != noErr) return st;
            if (*ioDataSize != sizeof(CFTypeRef)) return kAudioFileBadPropertySizeError;
            // The casts give the branches one common type, as CFStringRef and CFArrayRef are
            // unrelated pointers.
            CFTypeRef value = inPropertyID == kAudioFileGlobalInfo_FileTypeName
                                  ? CFTypeRef(MakeString(t->name))
                              : inPropertyID == kAudioFileGlobalInfo_MIMETypesForType
                                  ? CFTypeRef(MakeStrings(t->mimeTypes))
                                  : CFTypeRef(MakeStrings(t->extensions));
            if (!value) return kAudio_MemFullError;
            std::memcpy(outPropertyData, &value, sizeof value);
            return noErr;
        }
        std::vector<uint8_t> bytes;
        if (OSStatus st = ListValue(inPropertyID, inSpecifierSize, inSpecifier, &bytes);
            st != noErr)
            return st;
        const size_t item = ItemSize(inPropertyID);
        // Rounds down to whole items: with 40-byte stream descriptions, a buffer of 100 bytes and
        // three descriptions available, n is min(2, 3) = 2 and 80 bytes are written. A buffer
        // shorter than one item succeeds with a size of 0.
        const size_t n = std::min<size_t>(*ioDataSize / item, bytes.size() / item);
        if (n) std::memcpy(outPropertyData, bytes.data(), n * item);
        *ioDataSize = UInt32(n * item);
        return noErr;
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

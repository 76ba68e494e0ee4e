// AudioFormat: the decodable formats, format names and completion, channel layout names, and
// why the codec library is missing.
#include <AudioToolbox/AudioFormat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "audioformat/ChannelLayoutNames.h"
#include "audioformat/EncodeFormatProperties.h"
#include "codecs/CodecLibrary.h"
#include "decoders/CodecRegistry.h"

namespace {

// Answers questions about formats from the codec table, the channel layout names and the state of
// the codec library, keeping no state of its own. Both entry points first pass encode properties
// to ddat::EncodeFormatProperty and settle the others in a switch. Names go through NameOf in
// both, so the size call fails for the same subjects as the read. Lists are cut to the whole items
// that fit, while single values need a buffer of exactly their size. Strings go out as new
// references that the caller must release.
std::vector<AudioFormatID> DecodableFormats() {
    std::vector<AudioFormatID> ids;
    for (const ddat::CodecEntry& c : ddat::CodecEntries())
        if (c.decodes) ids.push_back(c.formatID);
    return ids;
}

// Accepts a specifier longer than the description and reads just its start; a shorter one is
// refused. On failure *asbd is not written.
OSStatus SpecifiedDescription(UInt32 size, const void* specifier,
                              AudioStreamBasicDescription* asbd) {
    if (!specifier || size < sizeof *asbd) return kAudioFormatBadSpecifierSizeError;
    std::memcpy(asbd, specifier, sizeof *asbd);
    return noErr;
}

// The name of a property's subject, or a status.
OSStatus NameOf(AudioFormatPropertyID id, UInt32 specifierSize, const void* specifier,
                std::string* name) {
    // Any id other than FormatName is taken as a layout name, so callers must pass just these two.
    if (id == kAudioFormatProperty_FormatName) {
        AudioStreamBasicDescription asbd;
        if (OSStatus st = SpecifiedDescription(specifierSize, specifier, &asbd); st != noErr)
            return st;
        // The format ID alone selects the entry, but the whole description is handed to its name
        // function.
        const ddat::CodecEntry* codec = ddat::FindCodecEntry(asbd.mFormatID);
        if (!codec) return kAudioFormatUnsupportedDataFormatError;
        *name = codec->name(asbd);
    } else {
        // The fixed header must be present before the layout is looked at. The full size goes
        // along too, since descriptions may follow the header.
        if (!specifier || specifierSize < DD_AudioChannelLayoutSize(0))
            return kAudioFormatBadSpecifierSizeError;
        *name = ddat::ChannelLayoutName(specifier, specifierSize);
        // An empty name means the layout has none, which the caller sees as a status and not as an
        // empty string.
        if (name->empty()) return kAudioFormatUnsupportedDataFormatError;
    }
    return noErr;
}

// text as a CFStringRef the caller releases, written to out.
OSStatus HandOutString(const std::string& text, void* out) {
    CFStringRef s =
        CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
    // Nothing is written to out when the string could not be made.
    if (!s) return kAudio_MemFullError;
    std::memcpy(out, &s, sizeof s);
    return noErr;
}

}  // namespace

extern "C" {

OSStatus AudioFormatGetPropertyInfo(AudioFormatPropertyID inPropertyID, UInt32 inSpecifierSize,
                                    const void* inSpecifier, UInt32* outPropertyDataSize) {
    if (!outPropertyDataSize) return kAudio_ParamError;
    try {
        if (ddat::IsEncodeFormatProperty(inPropertyID)) {
            std::vector<uint8_t> bytes;
            // The call requires it, but a size needs only the byte count.
            size_t item = 0;
            OSStatus st = ddat::EncodeFormatProperty(inPropertyID, inSpecifierSize, inSpecifier,
                                                     &bytes, &item);
            // Written on success only, so a failure leaves the caller's value as it was.
            if (st == noErr) *outPropertyDataSize = UInt32(bytes.size());
            return st;
        }
        switch (inPropertyID) {
            // Counts the same list the read copies, so the two calls agree.
            case kAudioFormatProperty_DecodeFormatIDs:
                *outPropertyDataSize = UInt32(DecodableFormats().size() * sizeof(AudioFormatID));
                return noErr;
            // No specifier is needed for the size: the read takes the partial description from the
            // property buffer itself.
            case kAudioFormatProperty_FormatInfo:
                *outPropertyDataSize = sizeof(AudioStreamBasicDescription);
                return noErr;
            case kAudioFormatProperty_FormatName:
            case kAudioFormatProperty_ChannelLayoutName: {
                // The name is built only to learn whether there is one. The size is that of a
                // reference, however long the text.
                std::string name;
                if (OSStatus st = NameOf(inPropertyID, inSpecifierSize, inSpecifier, &name);
                    st != noErr)
                    return st;
                *outPropertyDataSize = sizeof(CFStringRef);
                return noErr;
            }
            case kAudioFormatProperty_DD_CodecLibraryFailure:
                // This property exists only while the library is unavailable; with a working
                // library it is unsupported.
                if (ddat::CodecLibraryStatus() == noErr)
                    return kAudioFormatUnsupportedPropertyError;
                *outPropertyDataSize = sizeof(CFStringRef);
                return noErr;
            default:
                return kAudioFormatUnsupportedPropertyError;
        }
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus AudioFormatGetProperty(AudioFormatPropertyID inPropertyID, UInt32 inSpecifierSize,
                                const void* inSpecifier, UInt32* ioPropertyDataSize,
                                void* outPropertyData) {
    if (!ioPropertyDataSize || !outPropertyData) return kAudio_ParamError;
    try {
        if (ddat::IsEncodeFormatProperty(inPropertyID)) {
            std::vector<uint8_t> bytes;
            // Starts at 1, not 0 as in the size call, because it is a divisor below.
            size_t item = 1;
            OSStatus st = ddat::EncodeFormatProperty(inPropertyID, inSpecifierSize, inSpecifier,
                                                     &bytes, &item);
            if (st != noErr) return st;
            // Whole items only: with four-byte items, 10 bytes offered and 20 held, n is min(2, 5)
            // = 2 and 8 bytes are copied.
            const size_t n = std::min<size_t>(*ioPropertyDataSize / item, bytes.size() / item);
            if (n) std::memcpy(outPropertyData, bytes.data(), n * item);
            *ioPropertyDataSize = UInt32(n * item);
            return noErr;
        }
        switch (inPropertyID) {
            case kAudioFormatProperty_DecodeFormatIDs: {
                const std::vector<AudioFormatID> ids = DecodableFormats();
                // A buffer shorter than the list is no error: the first IDs that fit are returned,
                // and the size written back tells how many bytes that was.
                const UInt32 n = std::min<UInt32>(*ioPropertyDataSize / sizeof(AudioFormatID),
                                                  UInt32(ids.size()));
                std::memcpy(outPropertyData, ids.data(), n * sizeof(AudioFormatID));
                *ioPropertyDataSize = n * sizeof(AudioFormatID);
                return noErr;
            }
            // The buffer is both input and output: the caller puts in a partial description and
            // gets it back completed.
            case kAudioFormatProperty_FormatInfo: {
                if (*ioPropertyDataSize != sizeof(AudioStreamBasicDescription))
                    return kAudioFormatBadPropertySizeError;
                AudioStreamBasicDescription asbd;
                // Worked on as a local copy, so the caller's description stays unchanged if
                // completion fails.
                std::memcpy(&asbd, outPropertyData, sizeof asbd);
                const ddat::CodecEntry* codec = ddat::FindCodecEntry(asbd.mFormatID);
                // The null test comes first because complete belongs to the entry. It fills in
                // asbd and returns false for a description it cannot complete.
                if (!codec || !codec->complete(asbd)) return kAudioFormatUnsupportedDataFormatError;
                std::memcpy(outPropertyData, &asbd, sizeof asbd);
                return noErr;
            }
            case kAudioFormatProperty_FormatName:
            case kAudioFormatProperty_ChannelLayoutName: {
                // Tested before the lookup, so a wrong size is reported even when the subject has
                // no name.
                if (*ioPropertyDataSize != sizeof(CFStringRef))
                    return kAudioFormatBadPropertySizeError;
                std::string name;
                if (OSStatus st = NameOf(inPropertyID, inSpecifierSize, inSpecifier, &name);
                    st != noErr)
                    return st;
                return HandOutString(name, outPropertyData);
            }
            case kAudioFormatProperty_DD_CodecLibraryFailure: {
                const std::string why = ddat::CodecLibraryFailure();
                // Tested before the size, so with no failure to report the answer is unsupported
                // whatever size was offered.
                if (why.empty()) return kAudioFormatUnsupportedPropertyError;
                if (*ioPropertyDataSize != sizeof(CFStringRef))
                    return kAudioFormatBadPropertySizeError;
                return HandOutString(why, outPropertyData);
            }
            default:
                return kAudioFormatUnsupportedPropertyError;
        }
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

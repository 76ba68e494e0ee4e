/*
 * Answers the encoder queries of AudioFormat from the encoder registry. The list of formats needs
 * no input; the other queries read a stream description from the specifier, look up its format and
 * pack the matching values as a flat byte array through Put.
 */
#include "audioformat/EncodeFormatProperties.h"

#include <cstring>

#include "encoders/EncoderRegistry.h"

namespace ddat {
namespace {

// The platform's mark for "any number of channels".
constexpr UInt32 kAnyChannelCount = 0xFFFFFFFF;

// Sets the item size even for an empty list, so a caller can still divide by it.
template <typename T>
void Put(const std::vector<T>& items, std::vector<uint8_t>* bytes, size_t* itemSize) {
    *itemSize = sizeof(T);
    bytes->resize(items.size() * sizeof(T));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!items.empty()) std::memcpy(bytes->data(), items.data(), bytes->size());
}

}  // namespace

bool IsEncodeFormatProperty(AudioFormatPropertyID id) {
    return id == kAudioFormatProperty_EncodeFormatIDs ||
           id == kAudioFormatProperty_AvailableEncodeNumberChannels ||
           id == kAudioFormatProperty_AvailableEncodeChannelLayoutTags ||
           id == kAudioFormatProperty_AvailableEncodeSampleRates;
}

OSStatus EncodeFormatProperty(AudioFormatPropertyID id, UInt32 specifierSize, const void* specifier,
                              std::vector<uint8_t>* bytes, size_t* itemSize) {
    // Handled before the specifier is checked, because this query takes none.
    if (id == kAudioFormatProperty_EncodeFormatIDs) {
        std::vector<AudioFormatID> ids;
        for (const EncoderEntry& e : EncoderEntries()) ids.push_back(e.formatID);
        // Linear PCM is written as it comes, in any channel count.
        ids.push_back(kAudioFormatLinearPCM);
        Put(ids, bytes, itemSize);
        return noErr;
    }
    AudioStreamBasicDescription asbd;
    // A longer specifier is accepted; only its leading part is read.
    if (!specifier || specifierSize < sizeof asbd) return kAudioFormatBadSpecifierSizeError;
    std::memcpy(&asbd, specifier, sizeof asbd);
    if (asbd.mFormatID == kAudioFormatLinearPCM &&
        id == kAudioFormatProperty_AvailableEncodeNumberChannels) {
        Put(std::vector<UInt32>{kAnyChannelCount}, bytes, itemSize);
        return noErr;
    }
    const EncoderEntry* e = FindEncoderEntry(asbd.mFormatID);
    if (!e) return kAudioFormatUnsupportedDataFormatError;
    switch (id) {
        case kAudioFormatProperty_AvailableEncodeNumberChannels:
            Put(std::vector<UInt32>(e->channelCounts), bytes, itemSize);
            break;
        case kAudioFormatProperty_AvailableEncodeChannelLayoutTags: {
            // With a channel count, only the layouts of that count.
            std::vector<AudioChannelLayoutTag> tags;
            // The low 16 bits of a layout tag are its channel count, so 6 channels keep the 5.1
            // tags. If none fits, the result is empty and still noErr.
            for (AudioChannelLayoutTag t : e->layoutTags)
                if (asbd.mChannelsPerFrame == 0 || (t & 0xFFFF) == asbd.mChannelsPerFrame)
                    tags.push_back(t);
            Put(tags, bytes, itemSize);
            break;
        }
        // Takes every id not named above, so callers should screen ids with IsEncodeFormatProperty
        // first.
        default: {
            std::vector<AudioValueRange> rates;
            // Each single rate becomes a range with equal ends: 44100 gives {44100, 44100}.
            for (Float64 r : e->sampleRates) rates.push_back({r, r});
            Put(rates, bytes, itemSize);
            break;
        }
    }
    return noErr;
}

}  // namespace ddat

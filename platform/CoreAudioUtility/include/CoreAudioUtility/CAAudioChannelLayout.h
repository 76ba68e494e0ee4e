// A channel layout held by reference count; copies share the storage.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include "CoreAudioUtility/CAReferenceCounted.h"

class CAAudioChannelLayout {
public:
    // Byte size of a layout record with n channel descriptions.
    static UInt32 CalculateByteSize(UInt32 inNumberChannelDescriptions) {
        return DD_AudioChannelLayoutSize(inNumberChannelDescriptions);
    }
    // A malloc'd layout of n descriptions: tag UseChannelDescriptions, bitmap 0, every label
    // Unknown, flags and coordinates 0. The caller frees it with free().
    static AudioChannelLayout* Create(UInt32 inNumberChannelDescriptions);
    // Resets an existing record (with room for n descriptions) to n Unknown descriptions.
    static void SetAllToUnknown(AudioChannelLayout& outLayout, UInt32 inNumberChannelDescriptions);
    // Channel count a layout describes: from the tag's low bits, the bitmap or the descriptions.
    static UInt32 NumberChannels(const AudioChannelLayout& inLayout);

    CAAudioChannelLayout();
    CAAudioChannelLayout(AudioChannelLayoutTag inTag);
    CAAudioChannelLayout(const AudioChannelLayout* inChannelLayout);
    CAAudioChannelLayout(const CAAudioChannelLayout& c);
    ~CAAudioChannelLayout();

    CAAudioChannelLayout& operator=(AudioChannelLayoutTag inTag);
    CAAudioChannelLayout& operator=(const AudioChannelLayout* inChannelLayout);
    CAAudioChannelLayout& operator=(const CAAudioChannelLayout& c);

    bool operator==(const CAAudioChannelLayout& c) const;
    bool operator!=(const CAAudioChannelLayout& c) const { return !(*this == c); }

    bool IsValid() const { return NumberChannels() > 0; }
    UInt32 Size() const;
    AudioChannelLayoutTag Tag() const { return Layout().mChannelLayoutTag; }
    UInt32 NumberChannels() const { return NumberChannels(Layout()); }
    UInt32 NumberChannelDescriptions() const { return Layout().mNumberChannelDescriptions; }
    const AudioChannelLayout& Layout() const;
    operator const AudioChannelLayout*() const { return &Layout(); }

    // The storage: a reference-counted header followed by the layout record, in one
    // malloc'd block.
    class RefCountedLayout : public CAReferenceCounted {
    public:
        static RefCountedLayout* CreateWithNumberChannelDescriptions(UInt32 inNumberDescriptions);
        static RefCountedLayout* CreateWithLayout(const AudioChannelLayout* inLayout);
        static RefCountedLayout* CreateWithLayoutTag(AudioChannelLayoutTag inTag);

        const AudioChannelLayout& Layout() const { return mLayout; }
        AudioChannelLayout* GetLayout() { return &mLayout; }
        UInt32 Size() const { return mByteSize; }

    protected:
        void releaseObject() override;

    private:
        explicit RefCountedLayout(UInt32 inByteSize);
        ~RefCountedLayout() override = default;

        UInt32 mByteSize;
        AudioChannelLayout mLayout;  // extends to mByteSize bytes
    };

private:
    RefCountedLayout* mLayout;
};

// The host's description of an audio stream: sample rate, sample type and channel layout.
#pragma once

#include <cstdint>

#include "host/HostExport.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace moxmediatypes {

// Sample types, as the host numbers them.
enum AudioSampleType : std::int32_t {
    kAudioSampleType_Compressed = 0,  // anything that is not plain samples of 1 to 8 bytes
    kAudioSampleType_8Bit = 10,
    kAudioSampleType_16Bit = 20,
    kAudioSampleType_24Bit = 30,
    kAudioSampleType_32Bit = 40,
    kAudioSampleType_64Bit = 50,
};

class MOX_API AudioFormat {
public:
    AudioFormat() = default;

    // A format with that layout and rate (sample type compressed).
    static AudioFormat CreateAudioFormat(const ChannelLayout& layout, int sampleRate);

    void SetSampleRate(int sampleRate) { mSampleRate = sampleRate; }
    int GetSampleRate() const { return mSampleRate; }
    void SetSampleType(AudioSampleType sampleType) { mSampleType = sampleType; }
    AudioSampleType GetSampleType() const { return mSampleType; }
    void SetChannelLayout(const ChannelLayout& layout) { mChannelLayout = layout; }
    const ChannelLayout& GetChannelLayout() const { return mChannelLayout; }

    bool operator==(const AudioFormat&) const = default;

private:
    int mSampleRate = 0;
    AudioSampleType mSampleType = kAudioSampleType_Compressed;
    ChannelLayout mChannelLayout;
};

inline AudioFormat AudioFormat::CreateAudioFormat(const ChannelLayout& layout, int sampleRate) {
    AudioFormat format;
    format.SetChannelLayout(layout);
    format.SetSampleRate(sampleRate);
    return format;
}

}  // namespace moxmediatypes

// One-line text form of a stream description, used in traces.
#pragma once

#include <cstddef>

#include <AudioToolbox/CoreAudioTypes.h>

// Writes e.g. "2 ch, 44100 Hz, 'lpcm' (0x0000000C) 16-bit little-endian signed integer"
// into buffer (always NUL-terminated when bufferSize > 0) and returns buffer.
char* CAStreamDescriptionText(const AudioStreamBasicDescription& asbd, char* buffer,
                              size_t bufferSize);

class CAStreamBasicDescription : public AudioStreamBasicDescription {
public:
    CAStreamBasicDescription() : AudioStreamBasicDescription{} {}
    CAStreamBasicDescription(const AudioStreamBasicDescription& desc)
        : AudioStreamBasicDescription(desc) {}

    char* AsString(char* buffer, size_t bufferSize) const {
        return CAStreamDescriptionText(*this, buffer, bufferSize);
    }
    bool IsPCM() const { return mFormatID == kAudioFormatLinearPCM; }
    bool IsInterleaved() const {
        return !IsPCM() || !(mFormatFlags & kAudioFormatFlagIsNonInterleaved);
    }
};

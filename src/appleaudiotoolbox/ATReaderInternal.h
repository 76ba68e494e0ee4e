// Shared by the reader's source files: property reads in the usual two steps, trace text.
#pragma once

#include <cstdint>
#include <string>

#include <AudioToolbox/AudioConverter.h>
#include <AudioToolbox/AudioFile.h>
#include <AudioToolbox/ExtendedAudioFile.h>
#include <CoreFoundation/CoreFoundation.h>

#include "appleaudiotoolbox/ATError.h"
#include "host/moxcore/String.h"

namespace appleaudiotoolbox::detail {

inline constexpr char kTraceCategory[] = "appleaudiotoolbox";

// How a two-step property read ended: the size query failed, the size did not fit the
// receiver, the read failed, or it succeeded with `size` bytes.
struct PropertyRead {
    enum Step { kRead, kInfoFailed, kTooLarge, kGetFailed };
    Step step = kRead;
    OSStatus status = noErr;
    std::uint32_t size = 0;

    bool Ok() const { return step == kRead; }
    // Records a failed query or read as {kind, status}; a size that did not fit leaves err
    // as it was. Returns Ok().
    bool Report(ATError& err, std::uint32_t kind) const {
        if (step == kInfoFailed || step == kGetFailed) {
            err.kind = kind;
            err.status = status;
        }
        return Ok();
    }
};

// Size query, check against capacity, then the read into out (offering the reported size).
PropertyRead ReadProperty(AudioFileID file, AudioFilePropertyID id, void* out,
                          std::uint32_t capacity);
PropertyRead ReadProperty(AudioConverterRef converter, AudioConverterPropertyID id, void* out,
                          std::uint32_t capacity);
PropertyRead ReadProperty(ExtAudioFileRef file, ExtAudioFilePropertyID id, void* out,
                          std::uint32_t capacity);

// The one-line text of a stream description, as the Core Audio utility classes write it.
std::string DescriptionText(const AudioStreamBasicDescription& description);

// A CFString as UTF-8: its own buffer when it has one, else its bytes converted.
moxcore::UTF8String ToUTF8(CFStringRef text);

// The trace text of an open the platform refused with status: the status and the platform's
// reason ("AudioFile open refused ('chk?'): WAVE: 'fmt ' chunk of 14 bytes, needs 16\n");
// empty when the platform gives no reason.
std::string OpenRefusalText(OSStatus status);

// The trace text of what the platform noted on the stream of an opened file ("AudioFile
// stream: ADTS: 43 frames at 48000 Hz (0.917 s), resampled to 44100 Hz\n"); empty when it
// noted nothing.
std::string StreamNoteText(AudioFileID file);

}  // namespace appleaudiotoolbox::detail

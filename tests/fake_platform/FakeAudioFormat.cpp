// AudioFormat: every property comes from the script's format table (by specifier when given).
#include "FakePlatform.h"

using fakeplatform::CodeText;
using fakeplatform::FakePlatform;

extern "C" {

// Needs no object: the table belongs to the current fake platform and is shared by both calls
// here. The call is logged before the lookup, so a query the table cannot answer leaves a trace
// too.
OSStatus AudioFormatGetPropertyInfo(AudioFormatPropertyID inPropertyID, UInt32 inSpecifierSize,
                                    const void* inSpecifier, UInt32* outPropertyDataSize) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFormatGetPropertyInfo " + CodeText(inPropertyID));
    return fakeplatform::AnswerInfo(fake->format, inPropertyID, inSpecifier, inSpecifierSize,
                                    outPropertyDataSize, nullptr);
}

// Passes the specifier on with its size, and the caller's in/out size along with the buffer, so
// AnswerGet alone decides the status and what is written.
OSStatus AudioFormatGetProperty(AudioFormatPropertyID inPropertyID, UInt32 inSpecifierSize,
                                const void* inSpecifier, UInt32* ioPropertyDataSize,
                                void* outPropertyData) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFormatGetProperty " + CodeText(inPropertyID));
    return fakeplatform::AnswerGet(fake->format, inPropertyID, inSpecifier, inSpecifierSize,
                                   ioPropertyDataSize, outPropertyData);
}

}  // extern "C"

/*
 * Answers AudioToolbox's read and size requests from the demuxer that the decoding engine holds.
 * Each callback tests its client data, fetches the engine's demuxer and hands over to the matching
 * function on a bare demuxer, which deals with a null one.
 */
#include "MainConceptSupport/StreamBridge.h"

#include "DivaradoDudurIzudod/Engine/DecoderEngine.h"
#include "MainConceptSupport/ExternalAudioDemuxer.h"

namespace MainConceptSupport {

namespace {

// The cast does no checking, so the client data must be the DecoderEngine pointer itself.
ExternalAudioDemuxer* DemuxerOf(void* clientData) {
    return static_cast<DivaradoDudurIzudod::DecoderEngine*>(clientData)->demuxer.get();
}

}  // namespace

OSStatus ExternalDemuxerReadProc(void* clientData, SInt64 position, UInt32 requestCount,
                                 void* buffer, UInt32* actualCount) {
    if (!clientData) return kAudioFileUnspecifiedError;
    return ReadFromDemuxer(DemuxerOf(clientData), position, requestCount, buffer, actualCount);
}

SInt64 ExternalDemuxerGetSizeProc(void* clientData) {
    return clientData ? StreamSizeOfDemuxer(DemuxerOf(clientData)) : 0;
}

OSStatus ReadFromDemuxer(ExternalAudioDemuxer* demuxer, SInt64 position, UInt32 requestCount,
                         void* buffer, UInt32* actualCount) {
    if (!demuxer) return fnOpnErr;
    // Position and count go through unchanged: the demuxer clips.
    std::uint64_t delivered = 0;
    // The end of the stream is asked about only after a failed read; a short read that succeeds
    // returns noErr with its smaller count.
    if (!demuxer->ReadBytes(position, static_cast<std::uint8_t*>(buffer), requestCount, &delivered))
        return demuxer->IsEndOfStream() ? eofErr : posErr;
    if (actualCount) *actualCount = static_cast<UInt32>(delivered);
    return noErr;
}

SInt64 StreamSizeOfDemuxer(ExternalAudioDemuxer* demuxer) {
    return demuxer ? demuxer->GetStreamSize() : 0;
}

}  // namespace MainConceptSupport

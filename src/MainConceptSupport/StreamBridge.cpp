#include "MainConceptSupport/StreamBridge.h"

#include "MainConceptSupport/ExternalAudioDemuxer.h"

namespace MainConceptSupport {

OSStatus ReadFromDemuxer(ExternalAudioDemuxer* demuxer, SInt64 position, UInt32 requestCount,
                         void* buffer, UInt32* actualCount) {
    if (!demuxer) return fnOpnErr;
    // Position and count go through unchanged: the demuxer clips.
    std::uint64_t delivered = 0;
    if (!demuxer->ReadBytes(position, static_cast<std::uint8_t*>(buffer), requestCount, &delivered))
        return demuxer->IsEndOfStream() ? eofErr : posErr;
    if (actualCount) *actualCount = static_cast<UInt32>(delivered);
    return noErr;
}

SInt64 StreamSizeOfDemuxer(ExternalAudioDemuxer* demuxer) {
    return demuxer ? demuxer->GetStreamSize() : 0;
}

}  // namespace MainConceptSupport

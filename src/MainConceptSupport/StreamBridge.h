// The two AudioFile callbacks that serve an external demuxer's elementary stream to
// AudioToolbox as if it were a file. The client data is the decoding engine that holds the
// demuxer; an engine without one answers with the failure values.
#pragma once

#include <AudioToolbox/AudioFile.h>

class ExternalAudioDemuxer;

namespace MainConceptSupport {

// AudioFile_ReadProc: 'wht?' without client data, -38 without a demuxer, -39 for a failed
// read at the end of the stream, -40 for any other failed read.
OSStatus ExternalDemuxerReadProc(void* clientData, SInt64 position, UInt32 requestCount,
                                 void* buffer, UInt32* actualCount);
// AudioFile_GetSizeProc: the demuxer's stream size; 0 without client data or demuxer.
SInt64 ExternalDemuxerGetSizeProc(void* clientData);

// The same two over a demuxer directly (null: the engine holds none).
OSStatus ReadFromDemuxer(ExternalAudioDemuxer* demuxer, SInt64 position, UInt32 requestCount,
                         void* buffer, UInt32* actualCount);
SInt64 StreamSizeOfDemuxer(ExternalAudioDemuxer* demuxer);

}  // namespace MainConceptSupport

// The Decoder's platform half: the decoding engine behind OS_Init, OS_Open, OS_Close and
// OS_ReadAudio.
#include "DivaradoDudurIzudod/Decoder.h"

#include "DivaradoDudurIzudod/Engine/DecoderEngine.h"
#include "DivaradoDudurIzudod/Engine/ReaderSelection.h"
#include "DivaradoDudurIzudod/Engine/SampleDelivery.h"

namespace DivaradoDudurIzudod {

void Decoder::OS_Init() {
    if (!engine) engine = new DecoderEngine;
}

int Decoder::OS_Open(const moxcore::UTF16String& path) {
    int result = kResultUnspecifiedError;
    if (!engine) return result;
    if (!SelectAndOpenReader(*engine, path, result)) return result;
    StreamDescription stream = DescribeOpenStream(*engine);
    audioFormat = stream.audioFormat;
    durationFrames = stream.durationFrames;
    canSeek = stream.canSeek;
    codecID = stream.codecID;
    codecDescription = std::move(stream.codecDescription);
    engine->opened.sourceBitsPerSample = stream.sourceBitsPerSample;
    engine->opened.audioTracks = stream.audioTracks;
    return result;
}

void Decoder::OS_Close() {
    if (!engine) return;
    engine->ReleaseDemuxer();
    delete engine;
    engine = nullptr;
}

int Decoder::OS_ReadAudio(imImportAudioRec7* rec) {
    int result = kResultUnspecifiedError;
    if (!rec || !engine) return result;
    // Nothing open: there is no channel to hand the reader.
    if (engine->channelLayout.empty()) return result;
    DeliverSamples(*engine, rec->position, rec->size, rec->buffer, result);
    return result;
}

}  // namespace DivaradoDudurIzudod

// The Decoder's platform half: the decoding engine behind OS_Init, OS_Open, OS_Close and
// OS_ReadAudio.
#include "DivaradoDudurIzudod/Decoder.h"

#include "DivaradoDudurIzudod/Engine/DecoderEngine.h"
#include "DivaradoDudurIzudod/Engine/ReaderSelection.h"
#include "DivaradoDudurIzudod/Engine/SampleDelivery.h"
#include "DivaradoDudurIzudod/Results.h"

namespace DivaradoDudurIzudod {

void Decoder::OS_Init() {
    // A repeated call keeps the existing engine, along with its open file and track choice.
    if (!engine) engine = new DecoderEngine;
}

int Decoder::OS_Open(const moxcore::UTF16String& path) {
    int result = kResultUnspecifiedError;
    if (!engine) return result;
    // A failure leaves before any member is written, so the description of an earlier open
    // survives. SelectAudioTrack relies on this function working on a Decoder that is already
    // open; isOpen is left to the callers in Open.
    if (!SelectAndOpenReader(*engine, path, result)) return result;
    StreamDescription stream = DescribeOpenStream(*engine);
    audioFormat = stream.audioFormat;
    durationFrames = stream.durationFrames;
    canSeek = stream.canSeek;
    codecID = stream.codecID;
    codecDescription = std::move(stream.codecDescription);
    DecoderEngine::Opened& opened = engine->opened;
    opened.sourceBitsPerSample = stream.sourceBitsPerSample;
    opened.audioTracks = stream.audioTracks;
    // Kept so that SelectAudioTrack can open the same file again.
    opened.path = path;
    opened.tracks = std::move(stream.tracks);
    opened.track = stream.track;
    opened.startFrame = stream.startFrame;
    opened.timecode = stream.timecode;
    return result;
}

int Decoder::SelectAudioTrack(std::uint32_t index) {
    if (!engine) return kResultUnspecifiedError;
    if (!isOpen) {
        // Taken by the open; an index the file does not have fails it.
        engine->trackChoice = index;
        return kResultSuccess;
    }
    if (index >= engine->opened.tracks.size()) return kResultGeneralError;
    if (index == engine->opened.track) return kResultSuccess;
    const std::int64_t before = engine->opened.track;
    // A copy, because OS_Open assigns engine->opened.path while it still holds a reference to its
    // argument.
    const moxcore::UTF16String path = engine->opened.path;
    engine->trackChoice = index;
    const int result = OS_Open(path);
    if (result == kResultSuccess) return result;
    // The track read before stays.
    engine->trackChoice = before;
    // Going from track 0 to a failing track 2 sets the choice back to 0 and reopens. The caller
    // still gets the error of the failed switch, whatever this call returns.
    OS_Open(path);
    return result;
}

std::uint32_t Decoder::GetAudioBitRate() const {
    return isOpen && engine ? engine->reader.GetBitRate() : 0;
}

void Decoder::OS_Close() {
    if (!engine) return;
    // The demuxer is let go while the engine and its reader still exist.
    engine->ReleaseDemuxer();
    delete engine;
    // Makes a second call, such as the destructor's after an explicit close, return at once.
    engine = nullptr;
}

int Decoder::OS_ReadAudio(imImportAudioRec7* rec) {
    int result = kResultUnspecifiedError;
    if (!rec || !engine) return result;
    // Nothing open: there is no channel to hand the reader.
    if (engine->channelLayout.empty()) return result;
    // The error preset above stands unless DeliverSamples replaces it.
    DeliverSamples(*engine, rec->position, rec->size, rec->buffer, result);
    return result;
}

}  // namespace DivaradoDudurIzudod

// The stream description of an elementary stream, shared by the file and stream readers.
#pragma once

#include <string>

#include <span>

#include "containers/shared/CompressedStream.h"
#include "containers/shared/Container.h"
#include "core/TrackReader.h"
#include "formats/Recognise.h"
#include "formats/EsScanner.h"

namespace ddat {

// Fills info from what the scanner found: file type, format, cookie, pre-roll; the LAME
// header's priming and padding as the packet table when `audioFrames` (the frames of all
// audio packets) is known, or -1 to take the count the info frame gives. The decoder's view
// of the first packets completes it when the track is opened. 'fmt?' when the stream cannot
// be described (a LATM configuration of a rate ADTS has no index for).
OSStatus DescribeEsStream(const EsStreamInfo& es, uint32_t reservoirFrames, int64_t audioFrames,
                          StreamInfo* info);

// What the scanner met that the description does not say: frames at another rate than the
// stream's ("MPEG audio: 43 frames at 48000 Hz (1.032 s), resampled to 44100 Hz"), or "".
std::string EsStreamNote(const EsScanner& scanner);

// An elementary stream as one track: described through the decoder, its refusals under the
// codec's name.
class EsContainer final : public SingleTrackContainer {
public:
    EsContainer(EsKind kind, std::unique_ptr<TrackReader> track);
    const char* Name() const override { return EsKindName(kind_); }

private:
    EsKind kind_;
};

}  // namespace ddat

// How the decoding engine opens a file: AudioToolbox by path first, then a demuxer in front
// of it (MPEG-2 program and transport streams, then AVI), and how a failure becomes a host
// result code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "DivaradoDudurIzudod/Engine/DecoderEngine.h"
#include "appleaudiotoolbox/ATError.h"
#include "appleaudiotoolbox/ATReader.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/AudioFormat.h"

namespace DivaradoDudurIzudod {

// The demuxers the open tries, in order. Tests put doubles in their place.
struct DemuxerFactory {
    std::function<std::shared_ptr<ExternalAudioDemuxer>()> mainConcept;
    std::function<std::shared_ptr<ExternalAudioDemuxer>()> ffmpeg;

    // The MainConcept MPEG-2 demuxer, then the FFmpeg AVI demuxer.
    static DemuxerFactory Default();
};

// The host result code of a reader's error record: by kind, then overridden by a few
// platform statuses. Kind 0 gives 0.
int MapATErrorToResult(const appleaudiotoolbox::ATError& err);

// The host sample type from the bytes per sample of the file's own data format.
moxmediatypes::AudioSampleType DeriveSampleType(const appleaudiotoolbox::ATReader& reader);

// Opens path on the engine's reader, through a demuxer where AudioToolbox cannot read the
// file itself, and settles the channel order the host sees. result holds the host result
// code either way (0 with true).
bool SelectAndOpenReader(DecoderEngine& engine, const moxcore::UTF16String& path, int& result);
bool SelectAndOpenReader(DecoderEngine& engine, const moxcore::UTF16String& path, int& result,
                         const DemuxerFactory& demuxers);

// What an open learned about the stream, as the Decoder keeps it.
struct StreamDescription {
    moxmediatypes::AudioFormat audioFormat;
    std::int64_t durationFrames = 0;
    bool canSeek = false;
    std::uint32_t codecID = 0;
    moxcore::UTF16String codecDescription;
    std::uint32_t sourceBitsPerSample = 0;  // PCM, FLAC, ALAC; 0 for other codings
    std::uint32_t audioTracks = 0;          // 0 when unknown
    moxcore::Vector<AudioTrackInfo> tracks;
    std::uint32_t track = 0;  // the one read
    std::int64_t startFrame = 0;
    std::optional<Timecode> timecode;
};

// The description of the stream the engine has open (after SelectAndOpenReader succeeded).
StreamDescription DescribeOpenStream(DecoderEngine& engine);

}  // namespace DivaradoDudurIzudod

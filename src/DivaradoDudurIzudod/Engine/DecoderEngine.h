// The decoder's platform data: the one AudioToolbox reader of a Decoder and what the open
// strategy puts in front of it. Internal to the library.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "DivaradoDudurIzudod/AudioTracks.h"
#include "DivaradoDudurIzudod/Engine/CodecTables.h"
#include "DivaradoDudurIzudod/Engine/SampleDeliveryState.h"
#include "MainConceptSupport/ExternalAudioDemuxer.h"
#include "appleaudiotoolbox/ExtAudioFileReader.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace DivaradoDudurIzudod {

struct DecoderEngine {
    // First, so that the engine's address is the reader's; it is also the AudioFile client
    // data through which the stream callbacks find the demuxer.
    appleaudiotoolbox::ExtAudioFileReader reader;
    // The host channel layout of the open stream, in the order the host is told; empty until
    // an open succeeds.
    moxmediatypes::ChannelLayout channelLayout;
    // Set while a demuxer serves the reader; empty when AudioToolbox reads the file itself.
    std::shared_ptr<ExternalAudioDemuxer> demuxer;
    // The table the demuxer's stream codes are looked up in; null without a demuxer.
    const CodecTable* demuxerCodes = nullptr;
    // What the last successful open learned beyond the Decoder's own fields (whose layout the
    // host relies on, so the extra answers live here).
    struct Opened {
        std::uint32_t sourceBitsPerSample = 0;  // PCM, FLAC, ALAC; 0 for other codings
        std::uint32_t audioTracks = 0;          // 0 when unknown
        moxcore::UTF16String path;              // for a later choice of track
        moxcore::Vector<AudioTrackInfo> tracks;
        std::uint32_t track = 0;  // the one read
        std::int64_t startFrame = 0;
        std::optional<Timecode> timecode;
    } opened;
    // The track the next open reads; -1: the file's default.
    std::int64_t trackChoice = -1;
    SampleDeliveryState delivery;

    DecoderEngine() = default;
    DecoderEngine(const DecoderEngine&) = delete;
    DecoderEngine& operator=(const DecoderEngine&) = delete;
    ~DecoderEngine() { ReleaseDemuxer(); }

    // Closes the demuxer, if any, and lets go of it.
    void ReleaseDemuxer() {
        if (demuxer) {
            demuxer->Close();
            demuxer.reset();
        }
        demuxerCodes = nullptr;
    }
};

}  // namespace DivaradoDudurIzudod

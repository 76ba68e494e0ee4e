// The decoder's platform data: the one AudioToolbox reader of a Decoder and what the open
// strategy puts in front of it.
#pragma once

#include <memory>

#include "MainConceptSupport/ExternalAudioDemuxer.h"
#include "appleaudiotoolbox/ExtAudioFileReader.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace DivaradoDudurIzudod {

struct DecoderEngine {
    // First, so that the engine's address is the reader's and the AudioFile client data.
    appleaudiotoolbox::ExtAudioFileReader reader;
    // The host channel layout of the open stream, in the order the host is told.
    moxmediatypes::ChannelLayout channelLayout;
    // Set while a demuxer serves the reader; empty when AudioToolbox reads the file itself.
    std::shared_ptr<ExternalAudioDemuxer> demuxer;

    DecoderEngine() = default;
    DecoderEngine(const DecoderEngine&) = delete;
    DecoderEngine& operator=(const DecoderEngine&) = delete;
    ~DecoderEngine() {
        if (demuxer) {
            demuxer->Close();
            demuxer.reset();
        }
    }
};

}  // namespace DivaradoDudurIzudod

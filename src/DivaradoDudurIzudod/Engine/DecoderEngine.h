// The decoder's platform data: the one AudioToolbox reader of a Decoder and what the open
// strategy puts in front of it. Internal to the library.
#pragma once

#include <memory>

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
    }
};

}  // namespace DivaradoDudurIzudod

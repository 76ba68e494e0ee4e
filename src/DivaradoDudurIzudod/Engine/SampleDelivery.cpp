#include "DivaradoDudurIzudod/Engine/SampleDelivery.h"

#include <algorithm>
#include <vector>

#include "DivaradoDudurIzudod/Engine/ReaderSelection.h"
#include "DivaradoDudurIzudod/Results.h"
#include "host/moxaccelerate/Utility.h"

namespace DivaradoDudurIzudod {

namespace {

// Works the routing out again when either layout is not the one it was made for.
void Route(SampleDeliveryState& state, const moxmediatypes::ChannelLayout& fileLayout,
           const moxmediatypes::ChannelLayout& hostLayout) {
    if (state.routed && state.fileLayout == fileLayout && state.hostLayout == hostLayout) return;
    state.routed = false;
    state.fileLayout = fileLayout;
    state.hostLayout = hostLayout;
    state.sameChannels = moxmediatypes::ContainsSameChannelsIgnoreOrder(fileLayout, hostLayout);
    if (!state.sameChannels ||
        !moxmediatypes::RemapChannelLabelOrdering(fileLayout, hostLayout, state.map))
        state.map.clear();
    state.routed = true;
}

}  // namespace

bool DeliverSamples(DecoderEngine& engine, std::int64_t startFrame, std::uint32_t frames,
                    float** buffers, int& result) {
    appleaudiotoolbox::ExtAudioFileReader& reader = engine.reader;
    const std::uint32_t bytesPerSample = reader.GetClientBytesPerSample();
    appleaudiotoolbox::ATError err;
    const std::size_t n = engine.channelLayout.size();
    SampleDeliveryState& state = engine.delivery;

    if (buffers) {
        Route(state, reader.StreamChannelLayout(), engine.channelLayout);
        if (state.sameChannels) {
            // Decoded channel i goes to the host buffer whose label is fileLayout[i].
            state.ordered.assign(buffers, buffers + n);
            for (std::size_t i = 0; i < state.map.size() && i < n; ++i)
                state.ordered[i] = buffers[state.map[i]];

            std::uint32_t delivered = frames;
            if (reader.ReadDeinterleaved(startFrame, delivered, state.ordered.data(),
                                         bytesPerSample, err)) {
                result = kResultSuccess;
                delivered = std::min(delivered, frames);
                if (delivered < frames)
                    for (std::size_t i = 0; i < n; ++i)
                        if (buffers[i])
                            moxaccelerate::utility::Zero(frames - delivered,
                                                         buffers[i] + delivered);
                return true;
            }
        }
    }
    // Not read, or the read failed; when nothing was read the record is empty and says 0.
    result = MapATErrorToResult(err);
    return false;
}

}  // namespace DivaradoDudurIzudod

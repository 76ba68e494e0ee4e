#include "DivaradoDudurIzudod/Engine/SampleDelivery.h"

#include <algorithm>
#include <vector>

#include "DivaradoDudurIzudod/Engine/ReaderSelection.h"
#include "DivaradoDudurIzudod/Results.h"
#include "host/moxaccelerate/Utility.h"

namespace DivaradoDudurIzudod {

bool DeliverSamples(DecoderEngine& engine, std::int64_t startFrame, std::uint32_t frames,
                    float** buffers, int& result) {
    appleaudiotoolbox::ExtAudioFileReader& reader = engine.reader;
    const std::uint32_t bytesPerSample = reader.GetClientBytesPerSample();
    appleaudiotoolbox::ATError err;
    const std::size_t n = engine.channelLayout.size();

    if (buffers) {
        std::vector<void*> ordered(buffers, buffers + n);
        const moxmediatypes::ChannelLayout fileLayout = reader.GetChannelLayout();
        if (moxmediatypes::ContainsSameChannelsIgnoreOrder(fileLayout, engine.channelLayout)) {
            // Decoded channel i goes to the host buffer whose label is fileLayout[i].
            std::vector<std::uint64_t> map;
            if (moxmediatypes::RemapChannelLabelOrdering(fileLayout, engine.channelLayout, map) &&
                !map.empty())
                for (std::size_t i = 0; i < map.size() && i < n; ++i) ordered[i] = buffers[map[i]];

            std::uint32_t delivered = frames;
            if (reader.ReadDeinterleaved(startFrame, delivered, ordered.data(), bytesPerSample,
                                         err)) {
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

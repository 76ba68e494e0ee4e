// Whether a mono AAC stream with SBR really carries parametric stereo. Where SBR is signalled
// implicitly (ADTS, LATM) the decoder cannot know before the data comes, so it decodes a mono
// stream to two channels, ready for it; and it names every such stream HE-AAC v2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <AudioToolbox/CoreAudioTypes.h>

namespace ddat {

struct Packet {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// True unless the first packets of the mono stream `format` (with `cookie`) decode without
// parametric stereo: the decoder that waits for it gives, in its left channel, sample for
// sample what a decoder told that the stream has none gives (stereo data takes the first
// through the hybrid filters, which would change the samples even for a centred image). Also
// true when it cannot tell (nothing decoded, or a decoder could not be made).
bool CarriesParametricStereo(const AudioStreamBasicDescription& format,
                             const std::vector<uint8_t>& cookie, std::span<const Packet> packets);

}  // namespace ddat

// Where a client's channels go among an encoder's, by the speaker position each label names
// rather than by the label's number: a 5.1 whose surrounds are labelled as side channels is the
// same 5.1, and in a 7.1 the side and back pairs are told apart by what else the layout holds.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <cstdint>
#include <vector>

namespace ddat {

enum class Placement {
    kPlaced,    // every channel has its place
    kUnplaced,  // no label names a position: the channels keep their order
    kNoPlace,   // the labels name positions the encoder's layout does not hold
};

// For each channel of the encoder's layout `encoder`, the client channel (index into `client`)
// that feeds it; both are lists of CoreAudio labels of the same length. A single channel goes
// anywhere. Labels that name no speaker (discrete, unknown, mid/side, ambisonics) all alike give
// kUnplaced, with `map` in order.
Placement PlaceChannels(const std::vector<AudioChannelLabel>& client,
                        const std::vector<AudioChannelLabel>& encoder, std::vector<SInt32>* map);

}  // namespace ddat

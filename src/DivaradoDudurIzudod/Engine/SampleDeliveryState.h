// What sample delivery keeps in the engine from one read to the next, so that a read in the
// steady state allocates nothing: the pointer array handed to the reader and the routing of
// decoded channels to host buffers, worked out again only when a layout changes.
#pragma once

#include <cstdint>
#include <vector>

#include "host/moxmediatypes/ChannelLayout.h"

namespace DivaradoDudurIzudod {

struct SampleDeliveryState {
    std::vector<void*> ordered;  // the host's buffers in the reader's channel order
    // The layouts the routing below was worked out for.
    moxmediatypes::ChannelLayout fileLayout;
    moxmediatypes::ChannelLayout hostLayout;
    bool routed = false;
    bool sameChannels = false;       // both layouts hold the same labels
    std::vector<std::uint64_t> map;  // decoded channel i goes to host buffer map[i]
};

}  // namespace DivaradoDudurIzudod

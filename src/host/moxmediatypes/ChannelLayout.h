// Host channel layouts: one 32-bit host channel label per channel, in channel order.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "host/HostExport.h"
#include "host/moxcore/String.h"

namespace moxmediatypes {

// Host channel labels. 0 is a channel without a position; the numbering is the host's own.
enum : std::uint32_t {
    kChannelLabel_Discrete = 0,
    kChannelLabel_Left = 100,
    kChannelLabel_Right = 101,
    kChannelLabel_Center = 102,
    kChannelLabel_LFE = 103,
    kChannelLabel_LeftSurround = 104,
    kChannelLabel_RightSurround = 105,
    kChannelLabel_CenterSurround = 106,
    kChannelLabel_LeftCenter = 107,
    kChannelLabel_RightCenter = 108,
    kChannelLabel_LeftSurroundDirect = 109,
    kChannelLabel_RightSurroundDirect = 110,
    kChannelLabel_TopCenterSurround = 111,
    kChannelLabel_VerticalHeightLeft = 112,
    kChannelLabel_VerticalHeightRight = 113,
    kChannelLabel_VerticalHeightCenter = 114,
    kChannelLabel_TopBackLeft = 115,
    kChannelLabel_TopBackRight = 116,
    kChannelLabel_TopBackCenter = 117,
    kChannelLabel_LeftWide = 118,
    kChannelLabel_RightWide = 119,
    kChannelLabel_RearSurroundLeft = 129,
    kChannelLabel_RearSurroundRight = 130,
    kChannelLabel_LFE2 = 131,
    kChannelLabel_LeftTotal = 132,
    kChannelLabel_RightTotal = 133,
    kChannelLabel_AmbisonicW = 134,
    kChannelLabel_AmbisonicX = 135,
    kChannelLabel_AmbisonicY = 136,
    kChannelLabel_AmbisonicZ = 137,
};

// One channel of a host layout: its host channel label and nothing else.
struct AudioChannelDescription {
    std::uint32_t label = kChannelLabel_Discrete;

    constexpr AudioChannelDescription() = default;
    constexpr AudioChannelDescription(std::uint32_t channelLabel) : label(channelLabel) {}
    constexpr std::uint32_t GetLabel() const { return label; }
    constexpr bool operator==(const AudioChannelDescription&) const = default;
};
static_assert(sizeof(AudioChannelDescription) == 4);

inline std::ostream& operator<<(std::ostream& os, const AudioChannelDescription& d) {
    return os << d.label;
}

// A host channel layout; element i describes interleaved channel i.
using ChannelLayout = moxcore::Vector<AudioChannelDescription>;

// {0}.
MOX_API ChannelLayout CreateMonoChannelLayout();
// The host's default layout for n channels: 1 mono {0}, 2 stereo {100, 101}, 6 5.1
// {100..105} (L R C LFE Ls Rs), 8 7.1 {100..105, 129, 130}; any other n gives n discrete
// channels (none for n <= 0).
MOX_API ChannelLayout CreateMultichannelLayout(int n);
// Whether both hold the same labels, each as often, in any order.
MOX_API bool ContainsSameChannelsIgnoreOrder(const ChannelLayout& a, const ChannelLayout& b);
// indices[i] = the position in second of the label of first[i]; a label repeated in first
// pairs with its occurrences in second in order. False, with indices empty, unless both
// layouts hold the same labels.
MOX_API bool RemapChannelLabelOrdering(const ChannelLayout& first, const ChannelLayout& second,
                                       moxcore::Vector<std::uint64_t>& indices);
MOX_API bool RemapChannelLabelOrdering(const ChannelLayout& first, const ChannelLayout& second,
                                       std::vector<std::uint64_t>& indices);
// A readable name: "Mono", "Stereo", "3.0", "Quad", "5.0", "5.1", "6.1", "7.1" for those
// channel sets in any order, else "n channels".
MOX_API moxcore::UTF16String AudioChannelLayoutDescription(const ChannelLayout& layout);

}  // namespace moxmediatypes

#include "host/moxmediatypes/ChannelLayout.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace moxmediatypes {

namespace {

ChannelLayout Sorted(const ChannelLayout& layout) {
    ChannelLayout sorted = layout;
    std::sort(
        sorted.begin(), sorted.end(),
        [](AudioChannelDescription a, AudioChannelDescription b) { return a.label < b.label; });
    return sorted;
}

template <class Indices>
bool Remap(const ChannelLayout& first, const ChannelLayout& second, Indices& indices) {
    indices.clear();
    if (first.size() != second.size()) return false;
    moxcore::Vector<bool> taken(second.size(), false);
    indices.reserve(first.size());
    for (const AudioChannelDescription& d : first) {
        std::size_t j = 0;
        while (j < second.size() && (taken[j] || second[j] != d)) ++j;
        if (j == second.size()) {
            indices.clear();
            return false;
        }
        taken[j] = true;
        indices.push_back(j);
    }
    return true;
}

struct NamedLayout {
    std::u16string_view name;
    std::size_t count;
    std::uint32_t labels[8];
};

}  // namespace

ChannelLayout CreateMonoChannelLayout() {
    return ChannelLayout{kChannelLabel_Discrete};
}

ChannelLayout CreateMultichannelLayout(int n) {
    switch (n) {
        case 1:
            return CreateMonoChannelLayout();
        case 2:
            return ChannelLayout{kChannelLabel_Left, kChannelLabel_Right};
        case 6:
            return ChannelLayout{kChannelLabel_Left,         kChannelLabel_Right,
                                 kChannelLabel_Center,       kChannelLabel_LFE,
                                 kChannelLabel_LeftSurround, kChannelLabel_RightSurround};
        case 8:
            return ChannelLayout{kChannelLabel_Left,
                                 kChannelLabel_Right,
                                 kChannelLabel_Center,
                                 kChannelLabel_LFE,
                                 kChannelLabel_LeftSurround,
                                 kChannelLabel_RightSurround,
                                 kChannelLabel_RearSurroundLeft,
                                 kChannelLabel_RearSurroundRight};
        default:
            return n > 0 ? ChannelLayout(static_cast<std::size_t>(n)) : ChannelLayout();
    }
}

bool ContainsSameChannelsIgnoreOrder(const ChannelLayout& a, const ChannelLayout& b) {
    return a.size() == b.size() && Sorted(a) == Sorted(b);
}

bool RemapChannelLabelOrdering(const ChannelLayout& first, const ChannelLayout& second,
                               moxcore::Vector<std::uint64_t>& indices) {
    return Remap(first, second, indices);
}

bool RemapChannelLabelOrdering(const ChannelLayout& first, const ChannelLayout& second,
                               std::vector<std::uint64_t>& indices) {
    return Remap(first, second, indices);
}

moxcore::UTF16String AudioChannelLayoutDescription(const ChannelLayout& layout) {
    static const NamedLayout kNamed[] = {
        {u"Stereo", 2, {100, 101}},
        {u"3.0", 3, {100, 101, 102}},
        {u"Quad", 4, {100, 101, 104, 105}},
        {u"5.0", 5, {100, 101, 102, 104, 105}},
        {u"5.1", 6, {100, 101, 102, 103, 104, 105}},
        {u"6.1", 7, {100, 101, 102, 103, 104, 105, 106}},
        {u"7.1", 8, {100, 101, 102, 103, 104, 105, 129, 130}},
        {u"7.1", 8, {100, 101, 102, 103, 104, 105, 107, 108}},
    };
    if (layout.size() == 1) return u"Mono";
    for (const NamedLayout& named : kNamed) {
        ChannelLayout candidate(named.labels, named.labels + named.count);
        if (ContainsSameChannelsIgnoreOrder(layout, candidate))
            return moxcore::UTF16String(named.name);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%zu channels", layout.size());
    return moxcore::string::AsciiToUTF16(text);
}

}  // namespace moxmediatypes

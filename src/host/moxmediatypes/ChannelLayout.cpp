/*
 * Builds the usual channel layouts, compares layouts without regard to order, maps one channel
 * order onto another and names a layout for display. Naming compares the layout with a fixed table
 * through the order-blind comparison, which sorts copies of both sides. Remapping instead sorts an
 * index of the second layout, because it must return positions and pair up repeated labels. The
 * layouts passed in are left unchanged.
 */
#include "host/moxmediatypes/ChannelLayout.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace moxmediatypes {

namespace {

// Works on a copy, so the caller's channel order is kept. Repeated labels remain and must
// therefore occur equally often on both sides of a comparison.
ChannelLayout Sorted(const ChannelLayout& layout) {
    ChannelLayout sorted = layout;
    std::sort(
        sorted.begin(), sorted.end(),
        [](AudioChannelDescription a, AudioChannelDescription b) { return a.label < b.label; });
    return sorted;
}

// Fills indices so that channel k of first is channel indices[k] of second: labels 100 101 102
// against 102 100 101 give 1 2 0. On failure indices is left empty.
template <class Indices>
bool Remap(const ChannelLayout& first, const ChannelLayout& second, Indices& indices) {
    indices.clear();
    if (first.size() != second.size()) return false;
    // second's positions by label, each label's in order: a label of first takes the earliest
    // position of its label not yet taken. Sorting keeps a file of thousands of channels of
    // one label from costing a scan per channel.
    std::vector<std::pair<std::uint32_t, std::size_t>> positions(second.size());
    // Pairs sort by label and then by position, which puts the channels of one label in their
    // original order.
    for (std::size_t j = 0; j < second.size(); ++j) positions[j] = {second[j].label, j};
    std::sort(positions.begin(), positions.end());
    std::vector<std::size_t> taken(second.size(), 0);  // per group start: how many are used
    indices.reserve(first.size());
    for (const AudioChannelDescription& d : first) {
        // Position 0 is the lowest a label can have, so the search lands on the first entry of its
        // group, or where that group would be.
        const auto group = std::lower_bound(positions.begin(), positions.end(),
                                            std::pair<std::uint32_t, std::size_t>{d.label, 0});
        const std::size_t start = static_cast<std::size_t>(group - positions.begin());
        // start equals the size when the label is above all those in second; taken has no entry
        // there.
        const std::size_t at = start + (start < taken.size() ? taken[start] : 0);
        // Fails when the label is absent or its group is used up. With 100 100 against 100 101,
        // the second 100 reaches entry 1, finds 101 and stops.
        if (at >= positions.size() || positions[at].first != d.label) {
            indices.clear();
            return false;
        }
        ++taken[start];
        indices.push_back(positions[at].second);
    }
    // The sizes are equal and no position is taken twice, so indices is a full permutation here.
    return true;
}

// Only the first count labels are meaningful; the rest of the array is zero.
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
            // Other counts, such as 3 or 4, get a layout of that size without labels chosen here.
            // The test keeps a negative n from becoming a huge size_t.
            return n > 0 ? ChannelLayout(static_cast<std::size_t>(n)) : ChannelLayout();
    }
}

bool ContainsSameChannelsIgnoreOrder(const ChannelLayout& a, const ChannelLayout& b) {
    // The size test comes first and spares layouts of different lengths the copying and sorting.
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
    // Surrounds at the sides (as WAVE and most files label them, 109 and 110) or behind
    // (104 and 105) make the same layouts.
    static const NamedLayout kNamed[] = {
        {u"Stereo", 2, {100, 101}},
        {u"2.1", 3, {100, 101, 103}},
        {u"3.0", 3, {100, 101, 102}},
        {u"Quad", 4, {100, 101, 104, 105}},
        {u"4.0", 4, {100, 101, 102, 106}},
        {u"5.0", 5, {100, 101, 102, 104, 105}},
        {u"5.0", 5, {100, 101, 102, 109, 110}},
        {u"5.1", 6, {100, 101, 102, 103, 104, 105}},
        {u"5.1", 6, {100, 101, 102, 103, 109, 110}},
        {u"6.1", 7, {100, 101, 102, 103, 104, 105, 106}},
        {u"6.1", 7, {100, 101, 102, 103, 106, 109, 110}},
        {u"7.1", 8, {100, 101, 102, 103, 104, 105, 129, 130}},
        {u"7.1", 8, {100, 101, 102, 103, 104, 105, 109, 110}},
        {u"7.1 wide", 8, {100, 101, 102, 103, 104, 105, 107, 108}},
    };
    // A single channel is mono whatever its label, so the table starts at two channels.
    if (layout.size() == 1) return u"Mono";
    for (const NamedLayout& named : kNamed) {
        ChannelLayout candidate(named.labels, named.labels + named.count);
        // The order of the channels does not matter: 103 100 101 is still "2.1".
        if (ContainsSameChannelsIgnoreOrder(layout, candidate))
            return moxcore::UTF16String(named.name);
    }
    // Room for the 20 digits of a 64-bit size, the word and the NUL. An empty layout also ends
    // here, as "0 channels".
    char text[32];
    std::snprintf(text, sizeof text, "%zu channels", layout.size());
    return moxcore::string::AsciiToUTF16(text);
}

}  // namespace moxmediatypes

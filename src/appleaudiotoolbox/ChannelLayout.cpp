/*
 * Translates channel layouts between CoreAudio and the host's numeric labels. Towards the host, a
 * layout is read in the form its tag names: explicit descriptions, a channel bitmap, or a
 * predefined tag looked up in a sorted table. Towards CoreAudio, mono becomes a tag and other
 * layouts become one description per channel. The two label tables serve opposite directions and
 * must be kept in step by hand, while compile-time checks guard the sort order that the binary
 * searches depend on.
 */
#include "appleaudiotoolbox/ChannelLayout.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace appleaudiotoolbox {

namespace {

// CoreAudio labels with a host position; every other label reads as 0. Sorted by CoreAudio
// label.
struct LabelPair {
    // The search key; the entries must rise strictly in this field.
    std::uint32_t coreAudio;
    std::uint32_t host;
};
// Several CoreAudio labels may share a host label: the headphone pair reads as 100 and 101, just
// like left and right. The way back is therefore not exact, since kHostToATChannelLabel turns 100
// into the plain left label.
constexpr LabelPair kATToHostChannelLabel[] = {
    {kAudioChannelLabel_Left, 100},
    {kAudioChannelLabel_Right, 101},
    {kAudioChannelLabel_Center, 102},
    {kAudioChannelLabel_LFEScreen, 103},
    {kAudioChannelLabel_LeftSurround, 104},
    {kAudioChannelLabel_RightSurround, 105},
    {kAudioChannelLabel_LeftCenter, 107},
    {kAudioChannelLabel_RightCenter, 108},
    {kAudioChannelLabel_CenterSurround, 106},
    {kAudioChannelLabel_LeftSurroundDirect, 109},
    {kAudioChannelLabel_RightSurroundDirect, 110},
    {kAudioChannelLabel_TopCenterSurround, 111},
    {kAudioChannelLabel_VerticalHeightLeft, 112},
    {kAudioChannelLabel_VerticalHeightCenter, 114},
    {kAudioChannelLabel_VerticalHeightRight, 113},
    {kAudioChannelLabel_TopBackLeft, 115},
    {kAudioChannelLabel_TopBackCenter, 117},
    {kAudioChannelLabel_TopBackRight, 116},
    {kAudioChannelLabel_RearSurroundLeft, 129},
    {kAudioChannelLabel_RearSurroundRight, 130},
    {kAudioChannelLabel_LeftWide, 118},
    {kAudioChannelLabel_RightWide, 119},
    {kAudioChannelLabel_LFE2, 131},
    {kAudioChannelLabel_LeftTotal, 132},
    {kAudioChannelLabel_RightTotal, 133},
    {kAudioChannelLabel_Ambisonic_W, 134},
    {kAudioChannelLabel_Ambisonic_X, 135},
    {kAudioChannelLabel_Ambisonic_Y, 136},
    {kAudioChannelLabel_Ambisonic_Z, 137},
    {kAudioChannelLabel_HeadphonesLeft, 100},
    {kAudioChannelLabel_HeadphonesRight, 101},
};

// The fixed layout tags and their host labels in channel order; the channel count is the
// tag's low 16 bits.
constexpr std::size_t kMaxFixedChannels = 21;
// Unused places in labels are zero, which looks the same as a channel without a position. Only the
// count in the tag tells them apart, so labels must not be read beyond it.
struct FixedLayout {
    AudioChannelLayoutTag tag;
    std::uint8_t labels[kMaxFixedChannels];
};
// Keep the rows in ascending tag order. A tag's high 16 bits identify the layout and its low 16
// bits hold the channel count, so the stereo row, for example, supplies two labels.
constexpr FixedLayout kFixedLayouts[] = {
    {kAudioChannelLayoutTag_Stereo, {100, 101}},
    {kAudioChannelLayoutTag_StereoHeadphones, {100, 101}},
    {kAudioChannelLayoutTag_MatrixStereo, {132, 133}},
    {kAudioChannelLayoutTag_MidSide, {0, 0}},
    {kAudioChannelLayoutTag_XY, {0, 0}},
    {kAudioChannelLayoutTag_Binaural, {100, 101}},
    {kAudioChannelLayoutTag_Ambisonic_B_Format, {134, 135, 136, 137}},
    {kAudioChannelLayoutTag_Quadraphonic, {100, 101, 104, 105}},
    {kAudioChannelLayoutTag_Pentagonal, {100, 101, 104, 105, 102}},
    {kAudioChannelLayoutTag_Hexagonal, {100, 101, 104, 105, 102, 106}},
    {kAudioChannelLayoutTag_Octagonal, {100, 101, 104, 105, 102, 106, 109, 110}},
    {kAudioChannelLayoutTag_Cube, {100, 101, 104, 105, 112, 113, 115, 116}},
    {kAudioChannelLayoutTag_MPEG_3_0_A, {100, 101, 102}},
    {kAudioChannelLayoutTag_MPEG_3_0_B, {102, 100, 101}},
    {kAudioChannelLayoutTag_MPEG_4_0_A, {100, 101, 102, 106}},
    {kAudioChannelLayoutTag_MPEG_4_0_B, {102, 100, 101, 106}},
    {kAudioChannelLayoutTag_MPEG_5_0_A, {100, 101, 102, 104, 105}},
    {kAudioChannelLayoutTag_MPEG_5_0_B, {100, 101, 104, 105, 102}},
    {kAudioChannelLayoutTag_MPEG_5_0_C, {100, 102, 101, 104, 105}},
    {kAudioChannelLayoutTag_MPEG_5_0_D, {102, 100, 101, 104, 105}},
    {kAudioChannelLayoutTag_MPEG_5_1_A, {100, 101, 102, 103, 104, 105}},
    {kAudioChannelLayoutTag_MPEG_5_1_B, {100, 101, 104, 105, 102, 103}},
    {kAudioChannelLayoutTag_MPEG_5_1_C, {100, 102, 101, 104, 105, 103}},
    {kAudioChannelLayoutTag_MPEG_5_1_D, {102, 100, 101, 104, 105, 103}},
    {kAudioChannelLayoutTag_MPEG_6_1_A, {100, 101, 102, 103, 104, 105, 106}},
    {kAudioChannelLayoutTag_MPEG_7_1_A, {100, 101, 102, 103, 104, 105, 107, 108}},
    {kAudioChannelLayoutTag_MPEG_7_1_B, {102, 107, 108, 100, 101, 104, 105, 103}},
    {kAudioChannelLayoutTag_MPEG_7_1_C, {100, 101, 102, 103, 104, 105, 129, 130}},
    {kAudioChannelLayoutTag_Emagic_Default_7_1, {100, 101, 104, 105, 102, 103, 107, 108}},
    {kAudioChannelLayoutTag_SMPTE_DTV, {100, 101, 102, 103, 104, 105, 132, 133}},
    {kAudioChannelLayoutTag_ITU_2_1, {100, 101, 106}},
    {kAudioChannelLayoutTag_ITU_2_2, {100, 101, 104, 105}},
    {kAudioChannelLayoutTag_DVD_4, {100, 101, 103}},
    {kAudioChannelLayoutTag_DVD_5, {100, 101, 103, 106}},
    {kAudioChannelLayoutTag_DVD_6, {100, 101, 103, 104, 105}},
    {kAudioChannelLayoutTag_DVD_10, {100, 101, 102, 103}},
    {kAudioChannelLayoutTag_DVD_11, {100, 101, 102, 103, 106}},
    {kAudioChannelLayoutTag_DVD_18, {100, 101, 104, 105, 103}},
    {kAudioChannelLayoutTag_AudioUnit_6_0, {100, 101, 104, 105, 102, 106}},
    {kAudioChannelLayoutTag_AudioUnit_7_0, {100, 101, 104, 105, 102, 129, 130}},
    {kAudioChannelLayoutTag_AAC_6_0, {102, 100, 101, 104, 105, 106}},
    {kAudioChannelLayoutTag_AAC_6_1, {102, 100, 101, 104, 105, 106, 103}},
    {kAudioChannelLayoutTag_AAC_7_0, {102, 100, 101, 104, 105, 129, 130}},
    {kAudioChannelLayoutTag_AAC_Octagonal, {102, 100, 101, 104, 105, 129, 130, 106}},
    {kAudioChannelLayoutTag_TMH_10_2_std,
     {100, 101, 102, 114, 109, 110, 104, 105, 112, 113, 118, 119, 0, 106, 103, 131}},
    {kAudioChannelLayoutTag_TMH_10_2_full, {100, 101, 102, 114, 109, 110, 104, 105, 112, 113, 118,
                                            119, 0,   106, 103, 131, 107, 108, 0,   0,   0}},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, {100, 101, 104, 105, 102, 107, 108}},
    {kAudioChannelLayoutTag_AC3_1_0_1, {102, 103}},
    {kAudioChannelLayoutTag_AC3_3_0, {100, 102, 101}},
    {kAudioChannelLayoutTag_AC3_3_1, {100, 102, 101, 106}},
    {kAudioChannelLayoutTag_AC3_3_0_1, {100, 102, 101, 103}},
    {kAudioChannelLayoutTag_AC3_2_1_1, {100, 101, 106, 103}},
    {kAudioChannelLayoutTag_AC3_3_1_1, {100, 102, 101, 106, 103}},
    {kAudioChannelLayoutTag_AAC_7_1_B, {102, 100, 101, 104, 105, 129, 130, 103}},
    {kAudioChannelLayoutTag_WAVE_4_0_B, {100, 101, 129, 130}},
    {kAudioChannelLayoutTag_WAVE_6_1, {100, 101, 102, 103, 106, 104, 105}},
    {kAudioChannelLayoutTag_WAVE_7_1, {100, 101, 102, 103, 129, 130, 104, 105}},
};
// Has to be updated along with the table, so a row added or lost by accident stops the build.
static_assert(std::size(kFixedLayouts) == 57);

// Checks two things that FromTag relies on: tags rise strictly, which the binary search needs and
// which also rules out duplicates, and no tag has more channels than labels can hold, so copying
// by the tag's count stays inside the array.
constexpr bool FixedLayoutsAreSorted() {
    for (std::size_t i = 1; i < std::size(kFixedLayouts); ++i)
        if (kFixedLayouts[i - 1].tag >= kFixedLayouts[i].tag) return false;
    for (const FixedLayout& f : kFixedLayouts)
        if ((f.tag & 0xFFFF) > kMaxFixedChannels) return false;
    return true;
}
static_assert(FixedLayoutsAreSorted());

// Strict order also rules out two rows for one CoreAudio label, which would make the result of the
// search ambiguous.
constexpr bool LabelsAreSorted() {
    for (std::size_t i = 1; i < std::size(kATToHostChannelLabel); ++i)
        if (kATToHostChannelLabel[i - 1].coreAudio >= kATToHostChannelLabel[i].coreAudio)
            return false;
    return true;
}
static_assert(LabelsAreSorted());

// Bits 0 to 17 of a channel bitmap stand for CoreAudio labels 1 to 18.
constexpr unsigned kBitmapBits = 18;

// Reads count entries from the variable-length array at the end of layout. The caller has to make
// sure that many are really there, as nothing is checked here.
moxmediatypes::ChannelLayout FromDescriptions(const AudioChannelLayout& layout, std::size_t count) {
    moxmediatypes::ChannelLayout out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(ToHostChannelLabel(layout.mChannelDescriptions[i].mChannelLabel));
    return out;
}

// Handles the forms that need no description array. Callers sort out
// kAudioChannelLayoutTag_UseChannelDescriptions first; an unlisted tag below the unknown range
// gives an empty layout.
moxmediatypes::ChannelLayout FromTag(const AudioChannelLayout& layout) {
    const AudioChannelLayoutTag tag = layout.mChannelLayoutTag;
    moxmediatypes::ChannelLayout out;
    if (tag == kAudioChannelLayoutTag_UseChannelBitmap) {
        // Channels come out in bit order: a bitmap of 0x3 means labels 1 and 2 and gives 100 and
        // 101. Bits above 17 are ignored.
        for (unsigned b = 0; b < kBitmapBits; ++b)
            if (layout.mChannelBitmap & (1u << b)) out.push_back(ToHostChannelLabel(b + 1));
    } else if (tag == kAudioChannelLayoutTag_Mono) {
        // One channel with label 0, meaning no particular position; mono has no row in the fixed
        // table.
        out = moxmediatypes::ChannelLayout{0};
    } else if (tag >= kAudioChannelLayoutTag_Unknown) {
        // Tags from here up carry just a channel count in the low 16 bits, so an unknown layout of
        // six channels asks for a generic one of six.
        out = moxmediatypes::CreateMultichannelLayout(static_cast<int>(tag & 0xFFFF));
    } else {
        auto it = std::lower_bound(
            std::begin(kFixedLayouts), std::end(kFixedLayouts), tag,
            [](const FixedLayout& f, AudioChannelLayoutTag t) { return f.tag < t; });
        // lower_bound returns the first tag not below the wanted one, which may be a different
        // tag, so equality must be tested as well.
        if (it != std::end(kFixedLayouts) && it->tag == tag)
            out.assign(it->labels, it->labels + (tag & 0xFFFF));
    }
    return out;
}

}  // namespace

// Indexed by host label minus 100, so the position of a row is its meaning and rows can't be
// inserted or reordered. Host labels 120 to 128 have no CoreAudio position and hold the discrete
// label as a placeholder, which ToHostChannelLabel reads back as 0.
const std::uint32_t kHostToATChannelLabel[kHostToATChannelLabelCount] = {
    kAudioChannelLabel_Left,                  // 100
    kAudioChannelLabel_Right,                 // 101
    kAudioChannelLabel_Center,                // 102
    kAudioChannelLabel_LFEScreen,             // 103
    kAudioChannelLabel_LeftSurround,          // 104
    kAudioChannelLabel_RightSurround,         // 105
    kAudioChannelLabel_CenterSurround,        // 106
    kAudioChannelLabel_LeftCenter,            // 107
    kAudioChannelLabel_RightCenter,           // 108
    kAudioChannelLabel_LeftSurroundDirect,    // 109
    kAudioChannelLabel_RightSurroundDirect,   // 110
    kAudioChannelLabel_TopCenterSurround,     // 111
    kAudioChannelLabel_VerticalHeightLeft,    // 112
    kAudioChannelLabel_VerticalHeightRight,   // 113
    kAudioChannelLabel_VerticalHeightCenter,  // 114
    kAudioChannelLabel_TopBackLeft,           // 115
    kAudioChannelLabel_TopBackRight,          // 116
    kAudioChannelLabel_TopBackCenter,         // 117
    kAudioChannelLabel_LeftWide,              // 118
    kAudioChannelLabel_RightWide,             // 119
    kAudioChannelLabel_Discrete,              // 120
    kAudioChannelLabel_Discrete,              // 121
    kAudioChannelLabel_Discrete,              // 122
    kAudioChannelLabel_Discrete,              // 123
    kAudioChannelLabel_Discrete,              // 124
    kAudioChannelLabel_Discrete,              // 125
    kAudioChannelLabel_Discrete,              // 126
    kAudioChannelLabel_Discrete,              // 127
    kAudioChannelLabel_Discrete,              // 128
    kAudioChannelLabel_RearSurroundLeft,      // 129
    kAudioChannelLabel_RearSurroundRight,     // 130
    kAudioChannelLabel_LFE2,                  // 131
    kAudioChannelLabel_LeftTotal,             // 132
    kAudioChannelLabel_RightTotal,            // 133
    kAudioChannelLabel_Ambisonic_W,           // 134
    kAudioChannelLabel_Ambisonic_X,           // 135
    kAudioChannelLabel_Ambisonic_Y,           // 136
    kAudioChannelLabel_Ambisonic_Z,           // 137
};

// Binary search by CoreAudio label. As with tags, the entry found may be the next larger one, so
// it counts only on an exact match; anything else gives 0.
std::uint32_t ToHostChannelLabel(std::uint32_t coreAudioLabel) {
    auto it = std::lower_bound(
        std::begin(kATToHostChannelLabel), std::end(kATToHostChannelLabel), coreAudioLabel,
        [](const LabelPair& p, std::uint32_t label) { return p.coreAudio < label; });
    return (it != std::end(kATToHostChannelLabel) && it->coreAudio == coreAudioLabel) ? it->host
                                                                                      : 0;
}

// For layouts whose memory holds all the descriptions they announce. When only a byte size is
// known, use the overload that takes it.
moxmediatypes::ChannelLayout ToHostChannelLayout(const AudioChannelLayout& layout) {
    if (layout.mChannelLayoutTag == kAudioChannelLayoutTag_UseChannelDescriptions)
        return FromDescriptions(layout, layout.mNumberChannelDescriptions);
    return FromTag(layout);
}

// For layouts delivered as a block of byteSize bytes. The announced number of descriptions is
// limited to what the block can hold, so a wrong count can't lead to reads past its end.
moxmediatypes::ChannelLayout ToHostChannelLayout(const AudioChannelLayout& layout,
                                                 std::size_t byteSize) {
    // Measured up to the description array rather than with sizeof, which includes one
    // description: a block that has only a tag or bitmap is shorter and still valid.
    constexpr std::size_t kHeader = offsetof(AudioChannelLayout, mChannelDescriptions);
    // Must come before any field is read, since even the tag might lie outside a shorter block.
    if (byteSize < kHeader) return moxmediatypes::ChannelLayout();
    if (layout.mChannelLayoutTag == kAudioChannelLayoutTag_UseChannelDescriptions) {
        // With a 12-byte header and 20-byte descriptions, a block of 52 bytes holds two, even if
        // the layout announces six. A partial description at the end is dropped.
        const std::size_t held = (byteSize - kHeader) / sizeof(AudioChannelDescription);
        return FromDescriptions(layout,
                                std::min<std::size_t>(layout.mNumberChannelDescriptions, held));
    }
    return FromTag(layout);
}

// Builds the CoreAudio form of a host layout. Mono is compared as a whole layout, so a single
// channel with another label takes the general path and keeps that label in a description.
CAAudioChannelLayout ToATChannelLayout(const moxmediatypes::ChannelLayout& hostLayout) {
    CAAudioChannelLayout result;
    if (hostLayout == moxmediatypes::CreateMonoChannelLayout()) {
        result = kAudioChannelLayoutTag_Mono;
        return result;
    }
    const auto n = static_cast<UInt32>(hostLayout.size());
    // The block comes from C allocation, so the smart pointer is given free instead of delete. It
    // also releases the block if something below throws.
    std::unique_ptr<AudioChannelLayout, decltype(&std::free)> block(CAAudioChannelLayout::Create(n),
                                                                    &std::free);
    // Puts the block into a defined state for n channels; it has to precede the loop, which then
    // replaces only the labels.
    CAAudioChannelLayout::SetAllToUnknown(*block, n);
    for (UInt32 i = 0; i < n; ++i) {
        const std::uint32_t h = hostLayout[i].label;
        // The range test protects the table index: 106 reads entry 6, while 0 or 138 falls outside
        // and becomes discrete.
        block->mChannelDescriptions[i].mChannelLabel =
            (h >= 100 && h <= 137) ? kHostToATChannelLabel[h - 100] : kAudioChannelLabel_Discrete;
    }
    // Has to happen while block still owns the memory, which is freed when the function returns.
    result = block.get();
    return result;
}

}  // namespace appleaudiotoolbox

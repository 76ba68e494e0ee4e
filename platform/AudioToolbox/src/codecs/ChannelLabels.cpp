/*
 * Translates FFmpeg channel layouts into CoreAudio terms in two steps. ChannelLabelsOf gives one
 * label per channel in the layout's own order, and LayoutTagForLabels then looks for a tag with
 * exactly that order. When none fits, the caller gets the tag that says the channels are described
 * one by one, so the label list is still needed beside it.
 */
#include "codecs/ChannelLabels.h"

#include <cstring>

namespace ddat {

std::vector<AudioChannelLabel> ChannelLabelsOf(const AVChannelLayout& layout) {
    std::vector<AudioChannelLabel> labels;
    const int n = layout.nb_channels;
    // An empty layout gives an empty list. Past this point n is positive, so the casts to unsigned
    // types below keep its value.
    if (n <= 0) return labels;
    // A lone front center is mono, not the center of a larger set. Any other single channel goes
    // through the loop: a lone front left becomes Left, which LayoutTagForLabels does not match to
    // the Mono tag.
    if (n == 1 && av_channel_layout_channel_from_index(&layout, 0) == AV_CHAN_FRONT_CENTER)
        return {kAudioChannelLabel_Mono};
    // Back channels are the surrounds unless the layout also has side channels.
    const bool hasSide = av_channel_layout_index_from_channel(&layout, AV_CHAN_SIDE_LEFT) >= 0;
    labels.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Positions without a case below stay Discrete, so the list has as many labels as the
        // layout has channels and the indexes keep matching.
        AudioChannelLabel label = kAudioChannelLabel_Discrete;
        switch (av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i))) {
            case AV_CHAN_FRONT_LEFT:
                label = kAudioChannelLabel_Left;
                break;
            case AV_CHAN_FRONT_RIGHT:
                label = kAudioChannelLabel_Right;
                break;
            case AV_CHAN_FRONT_CENTER:
                label = kAudioChannelLabel_Center;
                break;
            case AV_CHAN_LOW_FREQUENCY:
                label = kAudioChannelLabel_LFEScreen;
                break;
            case AV_CHAN_BACK_LEFT:
                // FFmpeg has 5.1 layouts with back and with side channels; both come out as L R C
                // LFE Ls Rs and so get the same tag. In its 7.1 order, where the back pair
                // precedes the side pair, the back pair becomes the rear surrounds and the sides
                // take Ls and Rs.
                label =
                    hasSide ? kAudioChannelLabel_RearSurroundLeft : kAudioChannelLabel_LeftSurround;
                break;
            case AV_CHAN_BACK_RIGHT:
                label = hasSide ? kAudioChannelLabel_RearSurroundRight
                                : kAudioChannelLabel_RightSurround;
                break;
            case AV_CHAN_FRONT_LEFT_OF_CENTER:
                label = kAudioChannelLabel_LeftCenter;
                break;
            case AV_CHAN_FRONT_RIGHT_OF_CENTER:
                label = kAudioChannelLabel_RightCenter;
                break;
            case AV_CHAN_BACK_CENTER:
                label = kAudioChannelLabel_CenterSurround;
                break;
            case AV_CHAN_SIDE_LEFT:
                label = kAudioChannelLabel_LeftSurround;
                break;
            case AV_CHAN_SIDE_RIGHT:
                label = kAudioChannelLabel_RightSurround;
                break;
            case AV_CHAN_TOP_CENTER:
                label = kAudioChannelLabel_TopCenterSurround;
                break;
            case AV_CHAN_TOP_FRONT_LEFT:
                label = kAudioChannelLabel_VerticalHeightLeft;
                break;
            case AV_CHAN_TOP_FRONT_CENTER:
                label = kAudioChannelLabel_VerticalHeightCenter;
                break;
            case AV_CHAN_TOP_FRONT_RIGHT:
                label = kAudioChannelLabel_VerticalHeightRight;
                break;
            case AV_CHAN_TOP_BACK_LEFT:
                label = kAudioChannelLabel_TopBackLeft;
                break;
            case AV_CHAN_TOP_BACK_CENTER:
                label = kAudioChannelLabel_TopBackCenter;
                break;
            case AV_CHAN_TOP_BACK_RIGHT:
                label = kAudioChannelLabel_TopBackRight;
                break;
            case AV_CHAN_STEREO_LEFT:
                label = kAudioChannelLabel_LeftTotal;
                break;
            case AV_CHAN_STEREO_RIGHT:
                label = kAudioChannelLabel_RightTotal;
                break;
            case AV_CHAN_WIDE_LEFT:
                label = kAudioChannelLabel_LeftWide;
                break;
            case AV_CHAN_WIDE_RIGHT:
                label = kAudioChannelLabel_RightWide;
                break;
            case AV_CHAN_SURROUND_DIRECT_LEFT:
                label = kAudioChannelLabel_LeftSurroundDirect;
                break;
            case AV_CHAN_SURROUND_DIRECT_RIGHT:
                label = kAudioChannelLabel_RightSurroundDirect;
                break;
            case AV_CHAN_LOW_FREQUENCY_2:
                label = kAudioChannelLabel_LFE2;
                break;
            default:
                break;
        }
        labels.push_back(label);
    }
    return labels;
}

// Order counts as much as content: C L R does not match the L R C row and gets the descriptions
// tag. The same goes for L R C LFE Rls Rrs Ls Rs, since the 7.1 row has the side pair first.
AudioChannelLayoutTag LayoutTagForLabels(const std::vector<AudioChannelLabel>& labels) {
    constexpr AudioChannelLabel L = kAudioChannelLabel_Left, R = kAudioChannelLabel_Right,
                                C = kAudioChannelLabel_Center, E = kAudioChannelLabel_LFEScreen,
                                Ls = kAudioChannelLabel_LeftSurround,
                                Rs = kAudioChannelLabel_RightSurround,
                                Cs = kAudioChannelLabel_CenterSurround,
                                Rls = kAudioChannelLabel_RearSurroundLeft,
                                Rrs = kAudioChannelLabel_RearSurroundRight;
    struct Entry {
        AudioChannelLayoutTag tag;
        // Shorter rows are padded with zeros, which the comparison never reaches. A tag of more
        // than 8 channels would need a larger array here.
        AudioChannelLabel order[8];
    };
    static constexpr Entry kTags[] = {
        {kAudioChannelLayoutTag_Mono, {kAudioChannelLabel_Mono}},
        {kAudioChannelLayoutTag_Stereo, {L, R}},
        {kAudioChannelLayoutTag_MPEG_3_0_A, {L, R, C}},
        {kAudioChannelLayoutTag_DVD_4, {L, R, E}},
        {kAudioChannelLayoutTag_Quadraphonic, {L, R, Ls, Rs}},
        {kAudioChannelLayoutTag_MPEG_4_0_A, {L, R, C, Cs}},
        {kAudioChannelLayoutTag_DVD_10, {L, R, C, E}},
        {kAudioChannelLayoutTag_MPEG_5_0_A, {L, R, C, Ls, Rs}},
        {kAudioChannelLayoutTag_DVD_18, {L, R, Ls, Rs, E}},
        {kAudioChannelLayoutTag_MPEG_5_1_A, {L, R, C, E, Ls, Rs}},
        {kAudioChannelLayoutTag_MPEG_6_1_A, {L, R, C, E, Ls, Rs, Cs}},
        {kAudioChannelLayoutTag_MPEG_7_1_C, {L, R, C, E, Ls, Rs, Rls, Rrs}},
    };
    for (const Entry& e : kTags) {
        // The low 16 bits of a tag hold its channel count, 6 for MPEG_5_1_A, so a row needs no
        // length of its own. That count must equal the number of labels written in the row.
        const size_t n = e.tag & 0xFFFF;
        // The length test comes first so that memcmp stays inside both arrays. Every row has at
        // least one channel, so an empty list never gets as far as memcmp. Comparing bytes is
        // enough because labels are plain integers.
        if (n == labels.size() && std::memcmp(e.order, labels.data(), n * sizeof(labels[0])) == 0)
            return e.tag;
    }
    return kAudioChannelLayoutTag_UseChannelDescriptions;
}

}  // namespace ddat

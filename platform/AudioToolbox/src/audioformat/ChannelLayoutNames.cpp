/*
 * Turns a channel layout, given as a raw record or a bare tag, into readable text or a list of
 * labels. One table ties each tag to its label order and serves both entry points; mono is
 * answered ahead of the table in both. A record names its channels by one of three routes, chosen
 * by its tag: explicit descriptions, a bitmap, or a fixed order. The first two give just the
 * joined labels, while a tag found in the table gets a title or count in front with the labels in
 * brackets. Nothing is kept between calls.
 */
#include "audioformat/ChannelLayoutNames.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace ddat {
namespace {

// One row of the table: a tag, an optional title and the labels in channel order. The order
// matters, since the text and LabelsOfLayoutTag both pass it on unchanged; MPEG_3_0_A and
// MPEG_3_0_B hold the same three labels and differ in nothing else.
struct NamedLayout {
    AudioChannelLayoutTag tag;
    const char* title;  // null: counted, as "5.1"
    // An initializer_list does not own its elements. The rows may hold one because the table has
    // static storage, which keeps the element arrays alive as long as the program; a row built
    // inside a function and copied out would point at dead memory.
    std::initializer_list<AudioChannelLabel> labels;
};

// Channel orders of the tags, as the platform documents them.
const NamedLayout kLayouts[] = {
    {kAudioChannelLayoutTag_Stereo, "Stereo", {1, 2}},
    {kAudioChannelLayoutTag_StereoHeadphones, "Stereo Headphones", {301, 302}},
    {kAudioChannelLayoutTag_MatrixStereo, "Matrix Stereo", {38, 39}},
    {kAudioChannelLayoutTag_MidSide, "Mid/Side", {204, 205}},
    {kAudioChannelLayoutTag_XY, "XY", {206, 207}},
    {kAudioChannelLayoutTag_Binaural, "Binaural", {301, 302}},
    {kAudioChannelLayoutTag_Ambisonic_B_Format, "Ambisonic B Format", {200, 201, 202, 203}},
    {kAudioChannelLayoutTag_Quadraphonic, "Quadraphonic", {1, 2, 5, 6}},
    {kAudioChannelLayoutTag_Pentagonal, "Pentagonal", {1, 2, 5, 6, 3}},
    {kAudioChannelLayoutTag_Hexagonal, "Hexagonal", {1, 2, 5, 6, 3, 9}},
    {kAudioChannelLayoutTag_Octagonal, "Octagonal", {1, 2, 5, 6, 3, 9, 10, 11}},
    {kAudioChannelLayoutTag_Cube, "Cube", {1, 2, 5, 6, 13, 15, 16, 18}},
    {kAudioChannelLayoutTag_MPEG_3_0_A, nullptr, {1, 2, 3}},
    {kAudioChannelLayoutTag_MPEG_3_0_B, nullptr, {3, 1, 2}},
    {kAudioChannelLayoutTag_MPEG_4_0_A, nullptr, {1, 2, 3, 9}},
    {kAudioChannelLayoutTag_MPEG_4_0_B, nullptr, {3, 1, 2, 9}},
    {kAudioChannelLayoutTag_MPEG_5_0_A, nullptr, {1, 2, 3, 5, 6}},
    {kAudioChannelLayoutTag_MPEG_5_0_B, nullptr, {1, 2, 5, 6, 3}},
    {kAudioChannelLayoutTag_MPEG_5_0_C, nullptr, {1, 3, 2, 5, 6}},
    {kAudioChannelLayoutTag_MPEG_5_0_D, nullptr, {3, 1, 2, 5, 6}},
    {kAudioChannelLayoutTag_MPEG_5_1_A, nullptr, {1, 2, 3, 4, 5, 6}},
    {kAudioChannelLayoutTag_MPEG_5_1_B, nullptr, {1, 2, 5, 6, 3, 4}},
    {kAudioChannelLayoutTag_MPEG_5_1_C, nullptr, {1, 3, 2, 5, 6, 4}},
    {kAudioChannelLayoutTag_MPEG_5_1_D, nullptr, {3, 1, 2, 5, 6, 4}},
    {kAudioChannelLayoutTag_MPEG_6_1_A, nullptr, {1, 2, 3, 4, 5, 6, 9}},
    {kAudioChannelLayoutTag_MPEG_7_1_A, nullptr, {1, 2, 3, 4, 5, 6, 7, 8}},
    {kAudioChannelLayoutTag_MPEG_7_1_B, nullptr, {3, 7, 8, 1, 2, 5, 6, 4}},
    {kAudioChannelLayoutTag_MPEG_7_1_C, nullptr, {1, 2, 3, 4, 5, 6, 33, 34}},
    {kAudioChannelLayoutTag_Emagic_Default_7_1, nullptr, {1, 2, 5, 6, 3, 4, 7, 8}},
    {kAudioChannelLayoutTag_SMPTE_DTV, nullptr, {1, 2, 3, 4, 5, 6, 38, 39}},
    {kAudioChannelLayoutTag_ITU_2_1, nullptr, {1, 2, 9}},
    {kAudioChannelLayoutTag_ITU_2_2, nullptr, {1, 2, 5, 6}},
    {kAudioChannelLayoutTag_DVD_4, nullptr, {1, 2, 4}},
    {kAudioChannelLayoutTag_DVD_5, nullptr, {1, 2, 4, 9}},
    {kAudioChannelLayoutTag_DVD_6, nullptr, {1, 2, 4, 5, 6}},
    {kAudioChannelLayoutTag_DVD_10, nullptr, {1, 2, 3, 4}},
    {kAudioChannelLayoutTag_DVD_11, nullptr, {1, 2, 3, 4, 9}},
    {kAudioChannelLayoutTag_DVD_18, nullptr, {1, 2, 5, 6, 4}},
    {kAudioChannelLayoutTag_AudioUnit_6_0, nullptr, {1, 2, 5, 6, 3, 9}},
    {kAudioChannelLayoutTag_AudioUnit_7_0, nullptr, {1, 2, 5, 6, 3, 33, 34}},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, nullptr, {1, 2, 5, 6, 3, 7, 8}},
    {kAudioChannelLayoutTag_AAC_6_0, nullptr, {3, 1, 2, 5, 6, 9}},
    {kAudioChannelLayoutTag_AAC_6_1, nullptr, {3, 1, 2, 5, 6, 9, 4}},
    {kAudioChannelLayoutTag_AAC_7_0, nullptr, {3, 1, 2, 5, 6, 33, 34}},
    {kAudioChannelLayoutTag_AAC_7_1_B, nullptr, {3, 1, 2, 5, 6, 33, 34, 4}},
    {kAudioChannelLayoutTag_AAC_7_1_C, nullptr, {3, 1, 2, 5, 6, 4, 13, 15}},
    {kAudioChannelLayoutTag_AAC_Octagonal, "Octagonal", {3, 1, 2, 5, 6, 33, 34, 9}},
    {kAudioChannelLayoutTag_TMH_10_2_std,
     nullptr,
     {1, 2, 3, 14, 10, 11, 5, 6, 13, 15, 35, 36, 44, 9, 4, 37}},
    {kAudioChannelLayoutTag_TMH_10_2_full, nullptr, {1,  2,  3, 14, 10, 11, 5, 6,  13, 15, 35,
                                                     36, 44, 9, 4,  37, 7,  8, 40, 41, 45}},
    {kAudioChannelLayoutTag_AC3_1_0_1, nullptr, {3, 4}},
    {kAudioChannelLayoutTag_AC3_3_0, nullptr, {1, 3, 2}},
    {kAudioChannelLayoutTag_AC3_3_1, nullptr, {1, 3, 2, 9}},
    {kAudioChannelLayoutTag_AC3_3_0_1, nullptr, {1, 3, 2, 4}},
    {kAudioChannelLayoutTag_AC3_2_1_1, nullptr, {1, 2, 9, 4}},
    {kAudioChannelLayoutTag_AC3_3_1_1, nullptr, {1, 3, 2, 9, 4}},
    {kAudioChannelLayoutTag_WAVE_4_0_B, nullptr, {1, 2, 33, 34}},
    {kAudioChannelLayoutTag_WAVE_5_0_B, nullptr, {1, 2, 3, 33, 34}},
    {kAudioChannelLayoutTag_WAVE_5_1_B, nullptr, {1, 2, 3, 4, 33, 34}},
    {kAudioChannelLayoutTag_WAVE_6_1, nullptr, {1, 2, 3, 4, 9, 5, 6}},
    {kAudioChannelLayoutTag_WAVE_7_1, nullptr, {1, 2, 3, 4, 33, 34, 5, 6}},
};

// Several labels share a text: 301 and 302 read as L and R like 1 and 2, so the Binaural row comes
// out as "Binaural (L R)". The text therefore can't be mapped back to a label.
std::string LabelName(AudioChannelLabel label) {
    switch (label) {
        case 0:
            return "Unused";
        case 1:
        case 301:
            return "L";
        case 2:
        case 302:
            return "R";
        case 3:
            return "C";
        case 4:
            return "LFE";
        case 5:
            return "Ls";
        case 6:
            return "Rs";
        case 7:
            return "Lc";
        case 8:
            return "Rc";
        case 9:
            return "Cs";
        case 10:
            return "Lsd";
        case 11:
            return "Rsd";
        case 12:
            return "Ts";
        case 13:
            return "Vhl";
        case 14:
            return "Vhc";
        case 15:
            return "Vhr";
        case 16:
            return "Ltr";
        case 17:
            return "Ctr";
        case 18:
            return "Rtr";
        case 33:
            return "Rls";
        case 34:
            return "Rrs";
        case 35:
            return "Lw";
        case 36:
            return "Rw";
        case 37:
            return "LFE2";
        case 38:
            return "Lt";
        case 39:
            return "Rt";
        case 40:
            return "HI";
        case 41:
            return "VI";
        case 42:
            return "Mono";
        case 43:
            return "DCM";
        case 44:
            return "Csd";
        case 45:
            return "Haptic";
        case 200:
            return "W";
        case 201:
            return "X";
        case 202:
            return "Y";
        case 203:
            return "Z";
        case 204:
            return "M";
        case 205:
            return "S";
        case 206:
            return "X";
        case 207:
            return "Y";
        case 400:
            return "Discrete";
        // Needs its own case, as the upper half of this value is not 1 and it would otherwise be
        // printed as a plain number.
        case kAudioChannelLabel_Unknown:
            return "Unknown";
        default:
            // Numbered discrete channels carry 1 in the upper 16 bits and their index in the lower
            // ones: 0x10003 gives "Discrete 3".
            if ((label >> 16) == 1) return "Discrete " + std::to_string(label & 0xFFFF);
            return "Label " + std::to_string(label);
    }
}

// The separator goes in whenever the text already holds something, which relies on LabelName
// returning a non-empty string for every label. An empty list gives an empty string.
std::string Join(const std::vector<AudioChannelLabel>& labels) {
    std::string s;
    for (AudioChannelLabel l : labels) {
        if (!s.empty()) s += ' ';
        s += LabelName(l);
    }
    return s;
}

// Counts the low-frequency labels, 4 and 37, apart from the rest. {1, 2, 4} has three labels, one
// of them low-frequency, so it gives "2.1"; a list with neither ends in ".0".
std::string Counted(const std::vector<AudioChannelLabel>& labels) {
    size_t lfe = 0;
    for (AudioChannelLabel l : labels) lfe += (l == 4 || l == 37);
    return std::to_string(labels.size() - lfe) + "." + std::to_string(lfe);
}

}  // namespace

std::string ChannelLayoutName(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Comes before any read, and also keeps the subtraction from size further down from wrapping
    // below zero.
    if (size < DD_AudioChannelLayoutSize(0)) return {};
    // The three leading words are the tag, the channel bitmap and the number of descriptions. They
    // are copied out, so the record needs no particular alignment.
    UInt32 header[3];
    std::memcpy(header, bytes, sizeof header);
    const AudioChannelLayoutTag tag = header[0];
    if (tag == kAudioChannelLayoutTag_UseChannelDescriptions) {
        const UInt32 count = header[2];
        // Dividing the space that remains avoids the overflow that multiplying a huge count could
        // cause. With 20-byte descriptions, 50 bytes after the header hold two, so a count of 3 is
        // turned down before the loop reads anything.
        if (count > (size - DD_AudioChannelLayoutSize(0)) / sizeof(AudioChannelDescription))
            return {};
        std::vector<AudioChannelLabel> labels;
        for (UInt32 i = 0; i < count; ++i) {
            AudioChannelDescription d;
            std::memcpy(&d, bytes + DD_AudioChannelLayoutSize(i), sizeof d);
            labels.push_back(d.mChannelLabel);
        }
        // A count of zero passes the check above and ends here as an empty string.
        return Join(labels);
    }
    if (tag == kAudioChannelLayoutTag_UseChannelBitmap) {
        std::vector<AudioChannelLabel> labels;
        // Bit b stands for label b + 1, so the bits 0 to 17 cover the labels 1 to 18 and higher
        // bits are ignored. A bitmap of 0x3F gives "L R C LFE Ls Rs".
        for (unsigned b = 0; b < 18; ++b)
            if (header[1] & (1u << b)) labels.push_back(b + 1);
        return Join(labels);
    }
    // Mono has no row in the table, and its name carries no label list in brackets.
    if (tag == kAudioChannelLayoutTag_Mono) return "Mono";
    // This tag family keeps the channel count in its low 16 bits: a count of 4 gives "4 Discrete
    // Channels". With a count of zero the tag falls through to the table, matches no row and
    // yields an empty string.
    if ((tag & 0xFFFF0000) == kAudioChannelLayoutTag_DiscreteInOrder && (tag & 0xFFFF) != 0)
        return std::to_string(tag & 0xFFFF) + " Discrete Channels";
    for (const NamedLayout& n : kLayouts) {
        if (n.tag != tag) continue;
        const std::vector<AudioChannelLabel> labels(n.labels);
        // The temporary string from Counted lives until the end of the full expression, so its
        // c_str() is still valid when std::string copies it. AAC_6_1 becomes "6.1 (C L R Ls Rs Cs
        // LFE)".
        return std::string(n.title ? n.title : Counted(labels).c_str()) + " (" + Join(labels) + ")";
    }
    return {};
}

// Replaces the contents of *labels on success and leaves them untouched on failure. The
// description, bitmap and discrete tags have no row here, so they return false; labels must not be
// null.
bool LabelsOfLayoutTag(AudioChannelLayoutTag tag, std::vector<AudioChannelLabel>* labels) {
    if (tag == kAudioChannelLayoutTag_Mono) {
        *labels = {kAudioChannelLabel_Mono};
        return true;
    }
    for (const NamedLayout& n : kLayouts) {
        if (n.tag != tag) continue;
        *labels = n.labels;
        return true;
    }
    return false;
}

}  // namespace ddat

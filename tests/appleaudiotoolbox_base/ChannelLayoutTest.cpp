// Channel layouts between CoreAudio and the host, tested as tables.
#include "appleaudiotoolbox/ChannelLayout.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

using appleaudiotoolbox::kHostToATChannelLabel;
using appleaudiotoolbox::ToATChannelLayout;
using appleaudiotoolbox::ToHostChannelLabel;
using appleaudiotoolbox::ToHostChannelLayout;
using moxmediatypes::ChannelLayout;

// Reduces a layout to its plain label numbers, so that expectations can be written as number lists
// and a mismatch prints as numbers.
std::vector<std::uint32_t> V(const ChannelLayout& l) {
    std::vector<std::uint32_t> v;
    for (auto d : l) v.push_back(d.label);
    return v;
}

ChannelLayout H(std::initializer_list<std::uint32_t> labels) {
    return ChannelLayout(labels.begin(), labels.end());
}

// Everything but the tag and bitmap is zero, including the description count, so a result can come
// only from the tag or the bitmap.
AudioChannelLayout TagLayout(AudioChannelLayoutTag tag, AudioChannelBitmap bitmap = 0) {
    AudioChannelLayout l{};
    l.mChannelLayoutTag = tag;
    l.mChannelBitmap = bitmap;
    return l;
}

// A malloc'd descriptions layout with these CoreAudio labels.
struct DescriptionsLayout {
    // Fills in the labels alone. The tag and the count stay as Create leaves them, and the tests
    // rely on that tag being UseChannelDescriptions, since otherwise the labels would not be read.
    explicit DescriptionsLayout(std::initializer_list<std::uint32_t> labels)
        : layout(CAAudioChannelLayout::Create(static_cast<UInt32>(labels.size()))) {
        UInt32 i = 0;
        for (std::uint32_t label : labels) layout->mChannelDescriptions[i++].mChannelLabel = label;
    }
    ~DescriptionsLayout() { std::free(layout); }
    AudioChannelLayout* layout;
};

// Any label without a host position must read as 0, the discrete label. The two numberings do not
// run in parallel: CoreAudio 13, 14, 15 become 112, 114, 113, because the host puts the center
// height after the right one, and 16, 17, 18 become 115, 117, 116 for the same reason. The
// headphone labels 301 and 302 read as plain left and right.
TEST(ToHostChannelLabel, EveryCoreAudioLabel) {
    const std::map<std::uint32_t, std::uint32_t> positioned = {
        {1, 100},   {2, 101},   {3, 102},   {4, 103},  {5, 104},   {6, 105},   {7, 107},
        {8, 108},   {9, 106},   {10, 109},  {11, 110}, {12, 111},  {13, 112},  {14, 114},
        {15, 113},  {16, 115},  {17, 117},  {18, 116}, {33, 129},  {34, 130},  {35, 118},
        {36, 119},  {37, 131},  {38, 132},  {39, 133}, {200, 134}, {201, 135}, {202, 136},
        {203, 137}, {301, 100}, {302, 101},
    };
    // The range runs past 65536 so that labels whose low 16 bits equal a known label are covered
    // too: 65539 is 0x10003 and must not be taken for label 3.
    for (std::uint32_t label = 0; label < 70000; ++label) {
        auto it = positioned.find(label);
        EXPECT_EQ(ToHostChannelLabel(label), it == positioned.end() ? 0u : it->second) << label;
    }
    // Only 0xFFFFFFFF lies outside the sweep above; the others name notable cases again, such as
    // CoreAudio's own discrete label 400.
    for (std::uint32_t label : {0xFFFFFFFFu, 0x10000u | 3u, 400u, 42u, 204u, 44u})
        EXPECT_EQ(ToHostChannelLabel(label), 0u) << label;
}

TEST(HostToATChannelLabel, InverseOfReadingButForHeadphonesAndGaps) {
    for (std::uint32_t host = 100; host <= 137; ++host) {
        // The table starts at host label 100, so the index is the label minus 100 and the valid
        // range is 100 to 137. Code that indexes it has to check that range first.
        const std::uint32_t written = kHostToATChannelLabel[host - 100];
        // Host labels 120 to 128 are not assigned. Their slots still exist to keep the index
        // simple, and hold CoreAudio's discrete label 400.
        if (host >= 120 && host <= 128) {
            EXPECT_EQ(written, 400u) << host;
        } else {
            EXPECT_EQ(ToHostChannelLabel(written), host) << host;
            // Reading alone could not tell these apart, because 1 and 301 both read as 100, and 2
            // and 302 both as 101. Writing must choose the plain pair.
            EXPECT_NE(written, 301u);
            EXPECT_NE(written, 302u);
        }
    }
}

// The platform's documented channel order of each fixed tag, in CoreAudio labels. Each must
// read as those labels taken one by one through ToHostChannelLabel.
struct FixedTag {
    // The low 16 bits hold the channel count, which the test below compares with the length of the
    // list.
    AudioChannelLayoutTag tag;
    std::vector<std::uint32_t> coreAudio;
};
// Labels with no host position stay in the lists, for instance 204 and 205 of MidSide or 44 in the
// TMH tags. They read as 0 but keep their place, so the channels after them do not shift.
const FixedTag kFixedTags[] = {
    {kAudioChannelLayoutTag_Stereo, {1, 2}},
    {kAudioChannelLayoutTag_StereoHeadphones, {301, 302}},
    {kAudioChannelLayoutTag_MatrixStereo, {38, 39}},
    {kAudioChannelLayoutTag_MidSide, {204, 205}},
    {kAudioChannelLayoutTag_XY, {206, 207}},
    {kAudioChannelLayoutTag_Binaural, {301, 302}},
    {kAudioChannelLayoutTag_Ambisonic_B_Format, {200, 201, 202, 203}},
    {kAudioChannelLayoutTag_Quadraphonic, {1, 2, 5, 6}},
    {kAudioChannelLayoutTag_Pentagonal, {1, 2, 5, 6, 3}},
    {kAudioChannelLayoutTag_Hexagonal, {1, 2, 5, 6, 3, 9}},
    {kAudioChannelLayoutTag_Octagonal, {1, 2, 5, 6, 3, 9, 10, 11}},
    {kAudioChannelLayoutTag_Cube, {1, 2, 5, 6, 13, 15, 16, 18}},
    {kAudioChannelLayoutTag_MPEG_3_0_A, {1, 2, 3}},
    {kAudioChannelLayoutTag_MPEG_3_0_B, {3, 1, 2}},
    {kAudioChannelLayoutTag_MPEG_4_0_A, {1, 2, 3, 9}},
    {kAudioChannelLayoutTag_MPEG_4_0_B, {3, 1, 2, 9}},
    {kAudioChannelLayoutTag_MPEG_5_0_A, {1, 2, 3, 5, 6}},
    {kAudioChannelLayoutTag_MPEG_5_0_B, {1, 2, 5, 6, 3}},
    {kAudioChannelLayoutTag_MPEG_5_0_C, {1, 3, 2, 5, 6}},
    {kAudioChannelLayoutTag_MPEG_5_0_D, {3, 1, 2, 5, 6}},
    {kAudioChannelLayoutTag_MPEG_5_1_A, {1, 2, 3, 4, 5, 6}},
    {kAudioChannelLayoutTag_MPEG_5_1_B, {1, 2, 5, 6, 3, 4}},
    {kAudioChannelLayoutTag_MPEG_5_1_C, {1, 3, 2, 5, 6, 4}},
    {kAudioChannelLayoutTag_MPEG_5_1_D, {3, 1, 2, 5, 6, 4}},
    {kAudioChannelLayoutTag_MPEG_6_1_A, {1, 2, 3, 4, 5, 6, 9}},
    {kAudioChannelLayoutTag_MPEG_7_1_A, {1, 2, 3, 4, 5, 6, 7, 8}},
    {kAudioChannelLayoutTag_MPEG_7_1_B, {3, 7, 8, 1, 2, 5, 6, 4}},
    {kAudioChannelLayoutTag_MPEG_7_1_C, {1, 2, 3, 4, 5, 6, 33, 34}},
    {kAudioChannelLayoutTag_Emagic_Default_7_1, {1, 2, 5, 6, 3, 4, 7, 8}},
    {kAudioChannelLayoutTag_SMPTE_DTV, {1, 2, 3, 4, 5, 6, 38, 39}},
    {kAudioChannelLayoutTag_ITU_2_1, {1, 2, 9}},
    {kAudioChannelLayoutTag_ITU_2_2, {1, 2, 5, 6}},
    {kAudioChannelLayoutTag_DVD_4, {1, 2, 4}},
    {kAudioChannelLayoutTag_DVD_5, {1, 2, 4, 9}},
    {kAudioChannelLayoutTag_DVD_6, {1, 2, 4, 5, 6}},
    {kAudioChannelLayoutTag_DVD_10, {1, 2, 3, 4}},
    {kAudioChannelLayoutTag_DVD_11, {1, 2, 3, 4, 9}},
    {kAudioChannelLayoutTag_DVD_18, {1, 2, 5, 6, 4}},
    {kAudioChannelLayoutTag_AudioUnit_6_0, {1, 2, 5, 6, 3, 9}},
    {kAudioChannelLayoutTag_AudioUnit_7_0, {1, 2, 5, 6, 3, 33, 34}},
    {kAudioChannelLayoutTag_AAC_6_0, {3, 1, 2, 5, 6, 9}},
    {kAudioChannelLayoutTag_AAC_6_1, {3, 1, 2, 5, 6, 9, 4}},
    {kAudioChannelLayoutTag_AAC_7_0, {3, 1, 2, 5, 6, 33, 34}},
    {kAudioChannelLayoutTag_AAC_Octagonal, {3, 1, 2, 5, 6, 33, 34, 9}},
    {kAudioChannelLayoutTag_TMH_10_2_std,
     {1, 2, 3, 14, 10, 11, 5, 6, 13, 15, 35, 36, 44, 9, 4, 37}},
    {kAudioChannelLayoutTag_TMH_10_2_full,
     {1, 2, 3, 14, 10, 11, 5, 6, 13, 15, 35, 36, 44, 9, 4, 37, 7, 8, 40, 41, 45}},
    {kAudioChannelLayoutTag_AudioUnit_7_0_Front, {1, 2, 5, 6, 3, 7, 8}},
    {kAudioChannelLayoutTag_AC3_1_0_1, {3, 4}},
    {kAudioChannelLayoutTag_AC3_3_0, {1, 3, 2}},
    {kAudioChannelLayoutTag_AC3_3_1, {1, 3, 2, 9}},
    {kAudioChannelLayoutTag_AC3_3_0_1, {1, 3, 2, 4}},
    {kAudioChannelLayoutTag_AC3_2_1_1, {1, 2, 9, 4}},
    {kAudioChannelLayoutTag_AC3_3_1_1, {1, 3, 2, 9, 4}},
    {kAudioChannelLayoutTag_AAC_7_1_B, {3, 1, 2, 5, 6, 33, 34, 4}},
    {kAudioChannelLayoutTag_WAVE_4_0_B, {1, 2, 33, 34}},
    {kAudioChannelLayoutTag_WAVE_6_1, {1, 2, 3, 4, 9, 5, 6}},
    {kAudioChannelLayoutTag_WAVE_7_1, {1, 2, 3, 4, 33, 34, 5, 6}},
};

TEST(ToHostChannelLayout, AllFixedTagsInTheirDocumentedOrder) {
    // Guards against a row being dropped unnoticed; the number has to change together with the
    // table.
    EXPECT_EQ(std::size(kFixedTags), 57u);
    for (const FixedTag& f : kFixedTags) {
        ASSERT_EQ(f.coreAudio.size(), f.tag & 0xFFFF) << std::hex << f.tag;
        std::vector<std::uint32_t> expected;
        // The expected labels go through ToHostChannelLabel, which has its own test, so what is
        // checked here is the order and number of channels for each tag.
        for (std::uint32_t label : f.coreAudio) expected.push_back(ToHostChannelLabel(label));
        EXPECT_EQ(V(ToHostChannelLayout(TagLayout(f.tag))), expected) << std::hex << f.tag;
    }
    // A few spelled out in host labels.
    EXPECT_EQ(V(ToHostChannelLayout(TagLayout(kAudioChannelLayoutTag_MPEG_5_1_D))),
              (std::vector<std::uint32_t>{102, 100, 101, 104, 105, 103}));
    // Cube shows the crossed numbering at work: 13, 15, 16, 18 become 112, 113, 115, 116.
    EXPECT_EQ(V(ToHostChannelLayout(TagLayout(kAudioChannelLayoutTag_Cube))),
              (std::vector<std::uint32_t>{100, 101, 104, 105, 112, 113, 115, 116}));
}

TEST(ToHostChannelLayout, TagsOutsideTheTable) {
    struct Case {
        AudioChannelLayoutTag tag;
        ChannelLayout expected;
    };
    // A high half of 0xFFFF means the layout is unknown and the low half is the channel count,
    // which selects the host's default layout: 0xFFFF0006 gives 5.1, 0xFFFF0003 three discrete
    // channels, and a count of 0 nothing. The other tags here, apart from Mono, give an empty
    // layout instead of one guessed from their count. Tags are compared whole, so 0x00650003 does
    // not pass for Stereo, 0x00650002.
    const Case cases[] = {
        {kAudioChannelLayoutTag_Mono, H({0})},
        {0xFFFF0006, moxmediatypes::CreateMultichannelLayout(6)},
        {0xFFFF0002, H({100, 101})},
        {0xFFFF0003, H({0, 0, 0})},
        {kAudioChannelLayoutTag_Unknown, H({})},
        {0x00930006, H({})},                        // DiscreteInOrder
        {kAudioChannelLayoutTag_AAC_7_1_C, H({})},  // defined by the platform, not here
        {kAudioChannelLayoutTag_WAVE_5_0_B, H({})},
        {kAudioChannelLayoutTag_WAVE_5_1_B, H({})},
        {0x00650003, H({})},  // Stereo's name with a wrong count
        {0x00A00006, H({})},
        {0xFFFEFFFF, H({})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToHostChannelLayout(TagLayout(c.tag)), c.expected) << std::hex << c.tag;
}

TEST(ToHostChannelLayout, Bitmaps) {
    struct Case {
        AudioChannelBitmap bitmap;
        std::vector<std::uint32_t> expected;
    };
    // Bit n stands for CoreAudio label n + 1, and channels come out in rising bit order. 0x100 is
    // bit 8, so label 9, which reads as 106. That is why 106 follows 107 and 108 in the row with
    // 18 bits set: labels 7 and 8 come first.
    const Case cases[] = {
        {0x0000003F, {100, 101, 102, 103, 104, 105}},
        {0x00000100, {106}},
        {0x0003FFFF,
         {100, 101, 102, 103, 104, 105, 107, 108, 106, 109, 110, 111, 112, 114, 113, 115, 117,
          116}},
        {0xFFFC0000, {}},  // bits above 17 add nothing
        {0xFFFC0003, {100, 101}},
        {0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            V(ToHostChannelLayout(TagLayout(kAudioChannelLayoutTag_UseChannelBitmap, c.bitmap))),
            c.expected)
            << std::hex << c.bitmap;
}

TEST(ToHostChannelLayout, Descriptions) {
    // 42 has no host position, yet it must still yield a channel, read as 0, so that the result
    // has as many channels as the descriptions.
    DescriptionsLayout headphones({301, 302, 42});
    EXPECT_EQ(V(ToHostChannelLayout(*headphones.layout)),
              (std::vector<std::uint32_t>{100, 101, 0}));
    DescriptionsLayout none({});
    EXPECT_TRUE(ToHostChannelLayout(*none.layout).empty());
    // A tag other than UseChannelDescriptions never reads the descriptions.
    DescriptionsLayout tagged({1, 2, 3});
    tagged.layout->mChannelLayoutTag = kAudioChannelLayoutTag_Stereo;
    // With this count, following the descriptions would run far past the three that were
    // allocated; the Stereo tag alone must decide.
    tagged.layout->mNumberChannelDescriptions = 0xFFFFFFFF;
    EXPECT_EQ(V(ToHostChannelLayout(*tagged.layout)), (std::vector<std::uint32_t>{100, 101}));
}

TEST(ToHostChannelLayout, RecordSizeBoundsTheDescriptions) {
    DescriptionsLayout three({1, 2, 3});
    // The header takes 12 bytes (tag, bitmap, count) and each description 20, so three
    // descriptions need 12 + 3 * 20 = 72 bytes.
    const std::size_t size = CAAudioChannelLayout::CalculateByteSize(3);
    EXPECT_EQ(V(ToHostChannelLayout(*three.layout, size)),
              (std::vector<std::uint32_t>{100, 101, 102}));
    // A record that claims more descriptions than its bytes hold reads only those it holds.
    three.layout->mNumberChannelDescriptions = 1000000;
    EXPECT_EQ(V(ToHostChannelLayout(*three.layout, size)),
              (std::vector<std::uint32_t>{100, 101, 102}));
    // Only whole descriptions count: 71 - 12 = 59 bytes hold two of 20 and a remainder that is
    // ignored.
    EXPECT_EQ(V(ToHostChannelLayout(*three.layout, size - 1)),
              (std::vector<std::uint32_t>{100, 101}));
    // Eleven bytes cannot hold the header, so nothing is read, not even the tag. Twelve are enough
    // for a layout given by its tag, as the next check shows.
    EXPECT_TRUE(ToHostChannelLayout(*three.layout, 11).empty());
    EXPECT_EQ(V(ToHostChannelLayout(TagLayout(kAudioChannelLayoutTag_MPEG_3_0_B), 12)),
              (std::vector<std::uint32_t>{102, 100, 101}));
}

TEST(ToATChannelLayout, HostLayoutsToDescriptionsOrMono) {
    struct Case {
        ChannelLayout host;
        std::vector<std::uint32_t> labels;
    };
    // Labels outside 100 to 137, such as 99, 138 and 0xFFFFFFFF, must be caught before the table
    // is indexed; they are written as 400, like 0 and the unassigned 120 and 128.
    const Case cases[] = {
        {H({100, 101, 106}), {1, 2, 9}},
        {H({120, 0}), {400, 400}},
        {H({99, 138, 128, 129, 137, 0xFFFFFFFF}), {400, 400, 400, 33, 203, 400}},
        {H({113, 114, 116, 117}), {15, 14, 18, 17}},
        {H({0, 0}), {400, 400}},
        {H({100}), {1}},  // one channel, but not the host's mono layout
        {H({}), {}},
    };
    for (const Case& c : cases) {
        const CAAudioChannelLayout at = ToATChannelLayout(c.host);
        const AudioChannelLayout& l = at.Layout();
        EXPECT_EQ(l.mChannelLayoutTag, kAudioChannelLayoutTag_UseChannelDescriptions);
        EXPECT_EQ(l.mChannelBitmap, 0u);
        // Stops the test on a wrong count, since the loop below indexes the descriptions by the
        // expected labels.
        ASSERT_EQ(l.mNumberChannelDescriptions, c.labels.size());
        EXPECT_EQ(at.Size(), CAAudioChannelLayout::CalculateByteSize(c.labels.size()));
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(l.mChannelDescriptions[i].mChannelLabel, c.labels[i]) << i;
            EXPECT_EQ(l.mChannelDescriptions[i].mChannelFlags, 0u);
            EXPECT_EQ(l.mChannelDescriptions[i].mCoordinates[0], 0.0f);
        }
        // Reading it back gives the host labels the platform knows.
        if (c.host == H({100, 101, 106})) {
            EXPECT_EQ(ToHostChannelLayout(l), c.host);
        }
    }
    // A single discrete channel is the one layout written as a tag without descriptions. Two
    // discrete channels, or a single left one, take the descriptions route above.
    const CAAudioChannelLayout mono = ToATChannelLayout(moxmediatypes::CreateMonoChannelLayout());
    EXPECT_EQ(mono.Tag(), kAudioChannelLayoutTag_Mono);
    EXPECT_EQ(mono.Layout().mChannelBitmap, 0u);
    EXPECT_EQ(mono.NumberChannelDescriptions(), 0u);
}

// The trip starts from host labels because the first conversion may lose detail: 204 reads as 0,
// is written as 400 and reads as 0 again, while 301 becomes 100, then 1, then 100. Passing Size()
// also checks that the written record is long enough for its own descriptions.
TEST(ToATChannelLayout, RoundTripsEveryFixedTagWithHostPositions) {
    for (const FixedTag& f : kFixedTags) {
        const ChannelLayout host = ToHostChannelLayout(TagLayout(f.tag));
        const CAAudioChannelLayout at = ToATChannelLayout(host);
        EXPECT_EQ(ToHostChannelLayout(at.Layout(), at.Size()), host) << std::hex << f.tag;
    }
}

}  // namespace

// Host channel layouts, audio formats, Plinth's layouts and the SDK records.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "host/Plinth/ChannelLayouts.h"
#include "host/moxmediatypes/AudioFormat.h"
#include "host/sdk/ImporterRecords.h"

namespace {

using moxmediatypes::ChannelLayout;
using moxmediatypes::CreateMultichannelLayout;

// Builds a layout with the labels in channel order, so tests can write layouts as brace lists, the
// empty L({}) included.
ChannelLayout L(std::initializer_list<std::uint32_t> labels) {
    return ChannelLayout(labels.begin(), labels.end());
}

TEST(HostLayouts, DefaultLayouts) {
    EXPECT_EQ(moxmediatypes::CreateMonoChannelLayout(), L({0}));
    EXPECT_EQ(CreateMultichannelLayout(1), L({0}));
    EXPECT_EQ(CreateMultichannelLayout(2), L({100, 101}));
    EXPECT_EQ(CreateMultichannelLayout(6), L({100, 101, 102, 103, 104, 105}));
    // Eight channels keep the six labels of the six-channel layout in place and append 129 and
    // 130.
    EXPECT_EQ(CreateMultichannelLayout(8), L({100, 101, 102, 103, 104, 105, 129, 130}));
    // A count without a default layout gets label 0 for every channel.
    EXPECT_EQ(CreateMultichannelLayout(3), L({0, 0, 0}));
    EXPECT_EQ(CreateMultichannelLayout(0), L({}));
    // A negative count gives an empty layout, as zero does, and is not turned into a huge unsigned
    // size.
    EXPECT_EQ(CreateMultichannelLayout(-4), L({}));
    EXPECT_EQ(CreateMultichannelLayout(65535).size(), 65535u);
    EXPECT_EQ(Plinth::kAudioChannelLayout_Stereo, L({100, 101}));
    EXPECT_EQ(Plinth::kAudioChannelLayout_51, L({100, 101, 102, 103, 104, 105}));
}

TEST(HostLayouts, SameChannelsIgnoringOrder) {
    struct Case {
        ChannelLayout a, b;
        bool same;
    };
    const Case cases[] = {
        {L({102, 100, 101, 104, 105, 103}), Plinth::kAudioChannelLayout_51, true},
        {L({101, 100}), Plinth::kAudioChannelLayout_Stereo, true},
        {L({100, 100}), L({100, 101}), false},  // counts matter
        {L({100, 101, 0}), L({0, 101, 100}), true},
        {L({0, 0}), L({0}), false},
        {L({}), L({}), true},
    };
    for (const Case& c : cases) {
        // Both argument orders are tried, because a one-sided search could pass by accident: each
        // label of {100, 100} occurs in {100, 101}, but not the other way round.
        EXPECT_EQ(moxmediatypes::ContainsSameChannelsIgnoreOrder(c.a, c.b), c.same);
        EXPECT_EQ(moxmediatypes::ContainsSameChannelsIgnoreOrder(c.b, c.a), c.same);
    }
}

// Entry i of the result is the position in second of the label first[i]. In the first case label
// 102 sits at position 2 of 5.1, 100 at 0 and 103 at 3, which gives {2, 0, 1, 4, 5, 3}. With {0,
// 100, 0} onto {0, 0, 100}, the first 0 takes position 0 and the next 0 takes position 1.
TEST(HostLayouts, RemapPairsLabelsInOrder) {
    struct Case {
        ChannelLayout first, second;
        bool ok;
        std::vector<std::uint64_t> indices;
    };
    const Case cases[] = {
        // A file in C L R Ls Rs LFE order onto the host's 5.1.
        {L({102, 100, 101, 104, 105, 103}),
         Plinth::kAudioChannelLayout_51,
         true,
         {2, 0, 1, 4, 5, 3}},
        {L({100, 101}), L({100, 101}), true, {0, 1}},
        // Repeated labels pair up in order.
        {L({0, 100, 0}), L({0, 0, 100}), true, {0, 2, 1}},
        {L({100, 102}), L({100, 101}), false, {}},
        {L({100}), L({100, 101}), false, {}},
        {L({}), L({}), true, {}},
    };
    for (const Case& c : cases) {
        // The leftover 99 shows that the call replaces old contents instead of appending, and that
        // a failed remap leaves the output empty.
        std::vector<std::uint64_t> indices{99};
        // The same mapping has to work for the host's own vector type as well as for std::vector.
        moxcore::Vector<std::uint64_t> hostIndices{99};
        EXPECT_EQ(moxmediatypes::RemapChannelLabelOrdering(c.first, c.second, indices), c.ok);
        EXPECT_EQ(moxmediatypes::RemapChannelLabelOrdering(c.first, c.second, hostIndices), c.ok);
        EXPECT_EQ(indices, c.indices);
        EXPECT_EQ(std::vector<std::uint64_t>(hostIndices.begin(), hostIndices.end()), c.indices);
        // Applying the map puts every channel of first where second has its label.
        for (std::size_t i = 0; i < indices.size(); ++i)
            EXPECT_EQ(c.second[indices[i]], c.first[i]);
    }
}

TEST(HostLayouts, Descriptions) {
    struct Case {
        ChannelLayout layout;
        const char* name;
    };
    // The order of labels does not matter for the name, so {101, 100} is still Stereo. Several
    // label sets share the name 7.1, while 107 and 108 in place of the second surround pair make
    // it "7.1 wide". A layout that matches no name falls back to its channel count.
    const Case cases[] = {
        {L({0}), "Mono"},
        {L({102}), "Mono"},
        {L({101, 100}), "Stereo"},
        {L({102, 100, 101, 104, 105, 103}), "5.1"},
        {CreateMultichannelLayout(8), "7.1"},
        {L({100, 101, 104, 105}), "Quad"},
        // WAVE's speaker masks: surrounds at the sides, behind them in 7.1.
        {L({100, 101, 102, 103, 104, 105, 109, 110}), "7.1"},
        {L({100, 101, 102, 103, 109, 110}), "5.1"},
        {L({100, 101, 102, 103, 106, 109, 110}), "6.1"},
        {L({100, 101, 103}), "2.1"},
        {L({100, 101, 102, 106}), "4.0"},
        {L({100, 101, 102, 103, 104, 105, 107, 108}), "7.1 wide"},
        {L({0, 0, 0, 0}), "4 channels"},
        {L({}), "0 channels"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moxcore::string::UTF16toStdString(
                      moxmediatypes::AudioChannelLayoutDescription(c.layout)),
                  c.name);
}

TEST(AudioFormat, HoldsRateTypeAndLayout) {
    // A default format has rate 0, the compressed sample type and no channels.
    moxmediatypes::AudioFormat f;
    EXPECT_EQ(f.GetSampleRate(), 0);
    EXPECT_EQ(f.GetSampleType(), moxmediatypes::kAudioSampleType_Compressed);
    EXPECT_TRUE(f.GetChannelLayout().empty());
    auto g = moxmediatypes::AudioFormat::CreateAudioFormat(Plinth::kAudioChannelLayout_51, 48000);
    // CreateAudioFormat takes only the layout and the rate, so the sample type is set separately.
    g.SetSampleType(moxmediatypes::kAudioSampleType_16Bit);
    // Assignment has to carry all three properties over the defaults checked above.
    f = g;
    EXPECT_EQ(f.GetSampleRate(), 48000);
    // The plain number pins the value behind kAudioSampleType_16Bit.
    EXPECT_EQ(f.GetSampleType(), 20);
    EXPECT_EQ(f.GetChannelLayout(), Plinth::kAudioChannelLayout_51);
}

TEST(Plinth, SDKLabelsRespectTheCapacity) {
    // The 7s are filler that shows which entries a call wrote.
    TkAudioChannelLabel labels[4] = {7, 7, 7, 7};
    // count works both ways: the capacity of the array goes in, the number of labels written comes
    // out.
    int count = 4;
    Plinth::BEToSDKAudioChannelLayout(L({100, 101}), count, labels);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::vector<TkAudioChannelLabel>(labels, labels + 4),
              (std::vector<TkAudioChannelLabel>{100, 101, 7, 7}));
    // The call above left 2 in count, so the capacity is set again. Six channels into room for
    // three are cut to 100, 101, 102 and reported as 3.
    count = 3;
    Plinth::BEToSDKAudioChannelLayout(CreateMultichannelLayout(6), count, labels);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(labels[2], 102u);
    EXPECT_EQ(labels[3], 7u);  // past the capacity: untouched
    // A negative capacity counts as no room: nothing is written and 0 comes back.
    count = -1;
    Plinth::BEToSDKAudioChannelLayout(L({100}), count, labels);
    EXPECT_EQ(count, 0);

    // Into the host record, as the Decoder hands it on.
    imGetAudioChannelLayoutRec rec{};
    count = kTkMaxAudioChannelLabels;
    Plinth::BEToSDKAudioChannelLayout(CreateMultichannelLayout(8), count, rec.channelLabels);
    EXPECT_EQ(count, 8);
    std::uint32_t at0x08 = 0;
    // Reads the eighth label by byte offset, 0x08 + 7 * 4 = 0x24, so the check pins where the
    // array starts in the record and that its entries are four bytes wide.
    std::memcpy(&at0x08, reinterpret_cast<const char*>(&rec) + 0x08 + 7 * 4, 4);
    EXPECT_EQ(at0x08, 130u);
}

TEST(SDKRecords, FieldsSitAtTheHostsOffsets) {
    imFileInfoRec8 info;
    // The 0xEE pattern makes the bytes around each field visible, so a field that is too wide or
    // shifted shows up at 0x00, 0x02 or 0xC2.
    std::memset(&info, 0xEE, sizeof info);
    info.hasAudio = 1;
    info.numChannels = 6;
    info.sampleRate = 44100.0f;
    info.audDuration = -2;
    // Unsigned bytes are needed here: as a signed char, 0xEE would be negative and never equal the
    // int 0xEE.
    const auto* raw = reinterpret_cast<const unsigned char*>(&info);
    EXPECT_EQ(raw[0x00], 0xEE);
    EXPECT_EQ(raw[0x01], 1);
    EXPECT_EQ(raw[0x02], 0xEE);
    std::uint32_t channels = 0;
    float rate = 0;
    std::int64_t duration = 0;
    // These offsets are not multiples of the field sizes (0xAE is 174), so the values are copied
    // out with memcpy instead of read through a cast pointer. The duration fills 0xBA to 0xC1,
    // which makes 0xC2 the first byte after it.
    std::memcpy(&channels, raw + 0xAE, 4);
    std::memcpy(&rate, raw + 0xB2, 4);
    std::memcpy(&duration, raw + 0xBA, 8);
    EXPECT_EQ(channels, 6u);
    EXPECT_EQ(rate, 44100.0f);
    EXPECT_EQ(duration, -2);
    EXPECT_EQ(raw[0xC2], 0xEE);

    const char16_t* path = u"/a.wav";
    imFileOpenRec8 open{};
    open.filepath = path;
    const char16_t* read = nullptr;
    // The path pointer sits at 0x0C, which is not a multiple of eight, so it is copied out
    // bytewise as well.
    std::memcpy(&read, reinterpret_cast<const char*>(&open) + 0x0C, sizeof read);
    EXPECT_EQ(read, path);
}

}  // namespace

/*
 * Checks a channel layout wrapper and a text form of stream descriptions against values worked out
 * by hand. The layout tests follow one object from its empty default, through a copy of a raw
 * block, to copies that share storage until one takes a new tag. The text test looks for phrases
 * rather than whole strings, so word order and punctuation stay free.
 */
#include <CoreAudioUtility/CAAudioChannelLayout.h>
#include <CoreAudioUtility/CAStreamBasicDescription.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CAAudioChannelLayout, DefaultIsEmptyDescriptions) {
    CAAudioChannelLayout l;
    EXPECT_EQ(l.Tag(), kAudioChannelLayoutTag_UseChannelDescriptions);
    EXPECT_EQ(l.Layout().mChannelBitmap, 0u);
    EXPECT_EQ(l.NumberChannelDescriptions(), 0u);
    // Tag, bitmap and description count take 4 bytes each; an empty layout has nothing after them.
    EXPECT_EQ(l.Size(), 12u);
}

TEST(CAAudioChannelLayout, CreateGivesUnknownLabels) {
    AudioChannelLayout* raw = CAAudioChannelLayout::Create(3);
    EXPECT_EQ(raw->mChannelLayoutTag, 0u);
    EXPECT_EQ(raw->mNumberChannelDescriptions, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(raw->mChannelDescriptions[i].mChannelLabel, kAudioChannelLabel_Unknown);
        EXPECT_EQ(raw->mChannelDescriptions[i].mCoordinates[2], 0.0f);
    }
    raw->mChannelDescriptions[1].mChannelLabel = kAudioChannelLabel_Right;
    CAAudioChannelLayout copy(raw);
    // The raw block belongs to the caller and goes back through free. Releasing it before the
    // checks below means the copy must hold its own bytes.
    std::free(raw);
    // A description is 20 bytes: label, flags and three float coordinates. Three of them make the
    // 60.
    EXPECT_EQ(copy.Size(), 12u + 60u);
    EXPECT_EQ(copy.Layout().mChannelDescriptions[1].mChannelLabel, kAudioChannelLabel_Right);
}

TEST(CAAudioChannelLayout, CopiesShareStorage) {
    CAAudioChannelLayout a(kAudioChannelLayoutTag_MPEG_5_1_A);
    {
        CAAudioChannelLayout b = a;
        // Equal addresses, not just equal contents, show that copying shares one layout.
        EXPECT_EQ(&a.Layout(), &b.Layout());
        CAAudioChannelLayout c;
        c = b;
        EXPECT_EQ(&c.Layout(), &a.Layout());
        EXPECT_EQ(c.NumberChannels(), 6u);
    }
    a = kAudioChannelLayoutTag_Stereo;
    EXPECT_EQ(a.Tag(), kAudioChannelLayoutTag_Stereo);
    EXPECT_EQ(a.NumberChannelDescriptions(), 0u);
    EXPECT_EQ(a.NumberChannels(), 2u);
}

TEST(CAStreamDescriptionText, NamesPcmSamples) {
    // Flags 0xC are signed integer (4) and packed (8). The big-endian bit (2) is clear, hence
    // "little-endian" below.
    AudioStreamBasicDescription d{44100.0, kAudioFormatLinearPCM, 0xC, 4, 1, 4, 2, 16, 0};
    char buf[1024];
    std::string s = CAStreamDescriptionText(d, buf, sizeof buf);
    EXPECT_NE(s.find("2 ch"), std::string::npos) << s;
    EXPECT_NE(s.find("44100 Hz"), std::string::npos) << s;
    EXPECT_NE(s.find("'lpcm'"), std::string::npos) << s;
    EXPECT_NE(s.find("16-bit little-endian signed integer"), std::string::npos) << s;

    d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsBigEndian;
    d.mBitsPerChannel = 32;
    // Two channels of 4 bytes each.
    d.mBytesPerFrame = d.mBytesPerPacket = 8;
    s = CAStreamDescriptionText(d, buf, sizeof buf);
    EXPECT_NE(s.find("32-bit big-endian float"), std::string::npos) << s;

    AudioStreamBasicDescription aac{48000.0, kAudioFormatMPEG4AAC, 2, 0, 1024, 0, 6, 0, 0};
    s = CAStreamDescriptionText(aac, buf, sizeof buf);
    EXPECT_NE(s.find("'aac '"), std::string::npos) << s;
    EXPECT_NE(s.find("1024 frames/packet"), std::string::npos) << s;

    // Far too short for the text, which must still end with a null inside these 8 bytes.
    char tiny[8];
    CAStreamDescriptionText(aac, tiny, sizeof tiny);
    EXPECT_LT(std::string(tiny).size(), sizeof tiny);
}

}  // namespace

// AudioFormat: the decodable formats, format names, completion and channel layout names.
#include <algorithm>
#include <cstring>

#include "AtTest.h"

using namespace audiofiles;

namespace {

// Checks the AudioFormat property calls, which work on plain records and need no open file: the
// list of decodable format IDs, the display names of formats and channel layouts, and the
// completion of a partly filled description. Names go through NameOf, which asks for the size,
// fetches the string, converts it with Utf8 and releases it; Lpcm builds the PCM descriptions
// handed to it. Refused input is judged by the status alone, since the text is then empty.
std::string Utf8(CFStringRef s) {
    char buffer[256] = {};
    // EXPECT rather than ASSERT, because a fatal assertion only compiles in a function that
    // returns void. Text that needs more than 256 bytes with its terminator fails here.
    EXPECT_TRUE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
    return buffer;
}

// The name a property gives for a specifier, or the status.
std::string NameOf(AudioFormatPropertyID id, const void* specifier, UInt32 specifierSize,
                   OSStatus* status) {
    // The size call may already refuse the specifier. Whichever call fails first leaves its status
    // for the caller, so a test of a refusal cannot tell from this helper which of the two
    // refused.
    UInt32 size = 0;
    *status = AudioFormatGetPropertyInfo(id, specifierSize, specifier, &size);
    if (*status != noErr) return {};
    EXPECT_EQ(size, sizeof(CFStringRef));
    CFStringRef name = nullptr;
    *status = AudioFormatGetProperty(id, specifierSize, specifier, &size, &name);
    if (*status != noErr) return {};
    std::string text = Utf8(name);
    // The caller owns the returned string, so it is released here, after its text has been copied
    // out.
    CFRelease(name);
    return text;
}

// Interleaved samples, each rounded up to whole bytes: 24 bits in stereo give 2 * ((24 + 7) / 8) =
// 6 bytes per frame. One frame makes one packet, so both sizes are equal.
AudioStreamBasicDescription Lpcm(UInt32 bits, UInt32 flags, UInt32 ch = 2) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = 44100;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = flags;
    d.mBitsPerChannel = bits;
    d.mChannelsPerFrame = ch;
    d.mBytesPerFrame = d.mBytesPerPacket = ch * ((bits + 7) / 8);
    d.mFramesPerPacket = 1;
    return d;
}

TEST(AudioFormat, DecodableFormatsIncludeThePcmFamily) {
    UInt32 size = 0;
    ASSERT_EQ(AudioFormatGetPropertyInfo(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &size),
              noErr);
    ASSERT_EQ(size % 4, 0u);
    // Three IDs of 4 bytes are the least that can hold the formats looked up below.
    ASSERT_GE(size, 12u);
    std::vector<UInt32> ids(size / 4);
    ASSERT_EQ(
        AudioFormatGetProperty(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &size, ids.data()),
        noErr);
    for (UInt32 id : {kAudioFormatLinearPCM, kAudioFormatULaw, kAudioFormatALaw})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << StatusText(OSStatus(id));
    // A smaller buffer takes the whole items that fit.
    size = 5;
    ASSERT_EQ(
        AudioFormatGetProperty(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr, &size, ids.data()),
        noErr);
    // 5 bytes hold one ID with a byte left over, so the call succeeds and lowers the size to 4
    // instead of reporting an error.
    EXPECT_EQ(size, 4u);
}

TEST(AudioFormat, FormatNames) {
    const UInt32 S = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    const UInt32 F = kAudioFormatFlagsNativeFloatPacked;
    const UInt32 B = kAudioFormatFlagIsBigEndian;
    // Integers wider than 8 bits name their byte order in both directions, 8-bit samples have none
    // to name, and the floats here name it only when the big-endian flag is set.
    struct Named {
        AudioStreamBasicDescription asbd;
        const char* name;
    } cases[] = {
        {Lpcm(16, S), "16-bit Integer (Little Endian)"},
        {Lpcm(24, S | B), "24-bit Integer (Big Endian)"},
        {Lpcm(8, kAudioFormatFlagIsPacked), "8-bit Unsigned Integer"},
        {Lpcm(8, S), "8-bit Integer"},
        {Lpcm(32, F), "32-bit Float"},
        {Lpcm(64, F | B), "64-bit Float (Big Endian)"},
    };
    for (const Named& n : cases) {
        OSStatus st = 0;
        EXPECT_EQ(NameOf(kAudioFormatProperty_FormatName, &n.asbd, sizeof n.asbd, &st), n.name);
        EXPECT_EQ(st, noErr);
    }
    // Only the format ID is filled in; the names of the two companded formats depend on neither
    // rate nor channels.
    AudioStreamBasicDescription u{};
    u.mFormatID = kAudioFormatULaw;
    OSStatus st = 0;
    // C2 B5 is the micro sign in UTF-8, written as escapes so that the source encoding does not
    // matter.
    EXPECT_EQ(NameOf(kAudioFormatProperty_FormatName, &u, sizeof u, &st), "\xC2\xB5Law 2:1");
    u.mFormatID = kAudioFormatALaw;
    EXPECT_EQ(NameOf(kAudioFormatProperty_FormatName, &u, sizeof u, &st), "aLaw 2:1");
    u.mFormatID = 0x12345678;
    NameOf(kAudioFormatProperty_FormatName, &u, sizeof u, &st);
    EXPECT_EQ(st, kAudioFormatUnsupportedDataFormatError);
    // 8 bytes cover the sample rate but not the format ID behind it. The ID is still the unknown
    // one, so this also shows that the specifier size is checked before the content.
    NameOf(kAudioFormatProperty_FormatName, &u, 8, &st);
    EXPECT_EQ(st, kAudioFormatBadSpecifierSizeError);
    UInt32 size = 4;
    CFStringRef name = nullptr;
    // A known format again, so that only the 4-byte output size, too small for a 64-bit pointer,
    // can be at fault.
    u.mFormatID = kAudioFormatULaw;
    EXPECT_EQ(AudioFormatGetProperty(kAudioFormatProperty_FormatName, sizeof u, &u, &size, &name),
              kAudioFormatBadPropertySizeError);
}

// The description is input and output at once: it travels in the value buffer, and the specifier
// stays empty.
TEST(AudioFormat, FormatInfoCompletesDescriptions) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = 48000;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsSignedInteger;
    d.mBitsPerChannel = 24;
    d.mChannelsPerFrame = 6;
    UInt32 size = 0;
    ASSERT_EQ(AudioFormatGetPropertyInfo(kAudioFormatProperty_FormatInfo, 0, nullptr, &size),
              noErr);
    // An 8-byte rate and eight 4-byte fields make 40.
    ASSERT_EQ(size, 40u);
    ASSERT_EQ(AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &d),
              noErr);
    // 6 channels of 24 bits are 6 * 3 = 18 bytes. As the samples fill their bytes, the call also
    // adds the packed flag that was left out above.
    EXPECT_EQ(d.mBytesPerFrame, 18u);
    EXPECT_EQ(d.mBytesPerPacket, 18u);
    EXPECT_EQ(d.mFramesPerPacket, 1u);
    EXPECT_TRUE(d.mFormatFlags & kAudioFormatFlagIsPacked);

    AudioStreamBasicDescription a{};
    a.mSampleRate = 8000;
    a.mFormatID = kAudioFormatALaw;
    a.mChannelsPerFrame = 2;
    ASSERT_EQ(AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &a),
              noErr);
    // The bit depth was left at zero: A-law implies 8 bits, and so 2 channels * 1 byte = 2 bytes
    // per frame.
    EXPECT_EQ(a.mBitsPerChannel, 8u);
    EXPECT_EQ(a.mBytesPerFrame, 2u);
    EXPECT_EQ(a.mBytesPerPacket, 2u);
    EXPECT_EQ(a.mFramesPerPacket, 1u);

    // Starts from the completed description, so the missing bit depth is the only thing wrong with
    // it. PCM has no default for it.
    AudioStreamBasicDescription bad = d;
    bad.mBitsPerChannel = 0;
    EXPECT_EQ(AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &bad),
              kAudioFormatUnsupportedDataFormatError);
    bad.mFormatID = 0x12345678;
    EXPECT_EQ(AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &bad),
              kAudioFormatUnsupportedDataFormatError);
}

TEST(AudioFormat, ChannelLayoutNames) {
    struct Named {
        AudioChannelLayoutTag tag;
        const char* name;
    } tags[] = {
        {kAudioChannelLayoutTag_Mono, "Mono"},
        {kAudioChannelLayoutTag_Stereo, "Stereo (L R)"},
        {kAudioChannelLayoutTag_MPEG_5_1_A, "5.1 (L R C LFE Ls Rs)"},
        {kAudioChannelLayoutTag_MPEG_5_1_D, "5.1 (C L R Ls Rs LFE)"},
        {kAudioChannelLayoutTag_Quadraphonic, "Quadraphonic (L R Ls Rs)"},
        {kAudioChannelLayoutTag_MPEG_7_1_C, "7.1 (L R C LFE Ls Rs Rls Rrs)"},
        {kAudioChannelLayoutTag_AAC_6_0, "6.0 (C L R Ls Rs Cs)"},
    };
    for (const Named& n : tags) {
        AudioChannelLayout l{};
        l.mChannelLayoutTag = n.tag;
        OSStatus st = 0;
        // 12 bytes are the tag, the bitmap and the description count; a layout given by tag needs
        // no description array behind them.
        EXPECT_EQ(NameOf(kAudioFormatProperty_ChannelLayoutName, &l, 12, &st), n.name);
        EXPECT_EQ(st, noErr);
    }
    // A label list, and a bitmap, read as their labels in channel order.
    std::vector<uint8_t> storage(DD_AudioChannelLayoutSize(3));
    // The record ends in an array of variable length, so it lives in a byte vector sized for three
    // entries. The pointer is valid only as long as that vector is neither resized nor destroyed.
    auto* l = reinterpret_cast<AudioChannelLayout*>(storage.data());
    l->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
    l->mNumberChannelDescriptions = 3;
    const AudioChannelLabel labels[] = {kAudioChannelLabel_Left, kAudioChannelLabel_Right,
                                        kAudioChannelLabel_LFEScreen};
    for (int i = 0; i < 3; ++i) l->mChannelDescriptions[i].mChannelLabel = labels[i];
    OSStatus st = 0;
    EXPECT_EQ(NameOf(kAudioFormatProperty_ChannelLayoutName, l, UInt32(storage.size()), &st),
              "L R LFE");
    // A record shorter than its own description count is refused.
    NameOf(kAudioFormatProperty_ChannelLayoutName, l, DD_AudioChannelLayoutSize(2), &st);
    // The count still says 3 while the size given has room for 2; trusting the count would read
    // past the specifier.
    EXPECT_NE(st, noErr);
    AudioChannelLayout bitmap{};
    bitmap.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelBitmap;
    // The six lowest bits, which name the same speakers as the 5.1 A layout. Unlike the tag, the
    // bitmap yields the bare labels without a \"5.1\" in front.
    bitmap.mChannelBitmap = 0x3F;
    EXPECT_EQ(NameOf(kAudioFormatProperty_ChannelLayoutName, &bitmap, 12, &st), "L R C LFE Ls Rs");
    AudioChannelLayout unknown{};
    // The low 16 bits of a tag carry the channel count: two channels, but no positions that could
    // be named.
    unknown.mChannelLayoutTag = kAudioChannelLayoutTag_Unknown | 2;
    NameOf(kAudioFormatProperty_ChannelLayoutName, &unknown, 12, &st);
    EXPECT_NE(st, noErr);
    // 4 bytes cover just the tag. The same record now fails for its size, with the status kept for
    // that.
    NameOf(kAudioFormatProperty_ChannelLayoutName, &unknown, 4, &st);
    EXPECT_EQ(st, kAudioFormatBadSpecifierSizeError);
    UInt32 size = 0;
    EXPECT_EQ(AudioFormatGetPropertyInfo(0x7a7a7a7a, 0, nullptr, &size),
              kAudioFormatUnsupportedPropertyError);
}

}  // namespace

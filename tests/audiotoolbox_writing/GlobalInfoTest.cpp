// What AudioFile's global information and AudioFormat's encoder properties answer, and that what
// they list as writable really writes.
#include <algorithm>
#include <cstring>
#include <set>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

// Fetches a property whose value is an array of 32-bit codes. A failure gives an empty list, just
// as an empty answer does, so a caller that must tell them apart passes `status`.
std::vector<UInt32> GlobalList(AudioFilePropertyID id, UInt32 specifierSize = 0,
                               void* specifier = nullptr, OSStatus* status = nullptr) {
    UInt32 size = 0;
    OSStatus st = AudioFileGetGlobalInfoSize(id, specifierSize, specifier, &size);
    std::vector<UInt32> out(size / 4);
    // With nothing to fetch, the second call is skipped and the status of the size query stands.
    if (st == noErr && size)
        st = AudioFileGetGlobalInfo(id, specifierSize, specifier, &size, out.data());
    if (status) *status = st;
    if (st != noErr) return {};
    // The second call sets `size` to the bytes it really wrote, which may be fewer than announced.
    out.resize(size / 4);
    return out;
}

// Holds up to 255 bytes of text plus the terminator; a longer string fails the expectation.
std::string Utf8(CFStringRef s) {
    char text[256] = {};
    EXPECT_TRUE(CFStringGetCString(s, text, sizeof text, kCFStringEncodingUTF8));
    return text;
}

// The size query goes without a specifier, because the answer is one string reference whatever the
// type. Only the second call names the type, so an unknown type shows up there and gives an empty
// name.
std::string TypeName(UInt32 type) {
    UInt32 size = 0;
    EXPECT_EQ(AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_FileTypeName, 0, nullptr, &size),
              noErr);
    CFStringRef s = nullptr;
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_FileTypeName, 4, &type, &size, &s) != noErr)
        return "";
    std::string name = Utf8(s);
    // The property hands over a reference that the caller must release, after its text has been
    // copied.
    CFRelease(s);
    return name;
}

// Copies the strings out of the returned array, and gives an empty list if the query fails.
std::vector<std::string> Extensions(UInt32 type) {
    // As the catalogue asks: no size query, the size of one reference.
    UInt32 size = sizeof(CFArrayRef);
    CFArrayRef a = nullptr;
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_ExtensionsForType, 4, &type, &size, &a) !=
        noErr)
        return {};
    std::vector<std::string> out;
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i)
        out.push_back(Utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(a, i))));
    // Only the array is released: its strings belong to it, and they have been copied by now.
    CFRelease(a);
    return out;
}

// The query takes a pair of file type and format as its specifier. `status` holds the result of
// the last call made, so a refused pair can be told from one that has no descriptions.
std::vector<AudioStreamBasicDescription> StreamDescriptions(UInt32 type, UInt32 format,
                                                            OSStatus* status) {
    AudioFileTypeAndFormatID which{type, format};
    UInt32 size = 0;
    *status = AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_AvailableStreamDescriptionsForFormat,
                                         sizeof which, &which, &size);
    if (*status != noErr) return {};
    std::vector<AudioStreamBasicDescription> out(size / sizeof(AudioStreamBasicDescription));
    *status = AudioFileGetGlobalInfo(kAudioFileGlobalInfo_AvailableStreamDescriptionsForFormat,
                                     sizeof which, &which, &size, out.data());
    return out;
}

TEST(GlobalInfo, WritableTypesAreTheOnesWeWrite) {
    const std::vector<UInt32> types = GlobalList(kAudioFileGlobalInfo_WritableTypes);
    // Compared as sets, so the order in which the types are listed does not matter.
    EXPECT_EQ(std::set<UInt32>(types.begin(), types.end()),
              (std::set<UInt32>{Fcc("adts"), Fcc("WAVE"), Fcc("AIFF"), Fcc("AIFC"), Fcc("caff")}));
}

TEST(GlobalInfo, NamesExtensionsAndFormatsOfTypes) {
    struct Row {
        UInt32 type;
        const char* name;
        std::vector<std::string> extensions;
        std::vector<UInt32> formats;  // exactly, when the type holds one family
    };
    const UInt32 aac = Fcc("aac "), aach = Fcc("aach"), aacp = Fcc("aacp");
    // An empty format list means that the formats are not compared row by row; WAVE, AIFC and caff
    // have theirs checked by the loop after this one.
    const Row rows[] = {
        {Fcc("adts"), "AAC ADTS", {"aac", "adts"}, {aac, aach, aacp}},
        {Fcc("WAVE"), "WAVE", {"wav"}, {}},
        {Fcc("AIFF"), "AIFF", {"aif", "aiff"}, {Fcc("lpcm")}},
        {Fcc("AIFC"), "AIFC", {"aifc"}, {}},
        {Fcc("caff"), "CAF", {"caf"}, {}},
        {Fcc("MPG3"), "MPEG Layer 3", {"mp3", "mpeg", "mpa"}, {Fcc(".mp3")}},
        {Fcc("flac"), "FLAC", {"flac"}, {Fcc("flac")}},
        {Fcc("amrf"), "AMR", {"amr"}, {Fcc("samr"), Fcc("sawb")}},
        // The demuxers' stream types, each holding its own format.
        {Fcc(".mp1"), "MPEG Layer 1", {"mp1"}, {Fcc(".mp1")}},
        {Fcc(".mp2"), "MPEG Layer 2", {"mp2"}, {Fcc(".mp2")}},
        {aac, "AAC ADTS", {"aac"}, {aac, aach, aacp}},
        {Fcc("ac-3"), "AC-3", {"ac3"}, {Fcc("ac-3")}},
        {Fcc("ec-3"), "Enhanced AC-3", {"ec3"}, {Fcc("ec-3")}},
        {Fcc("samr"), "AMR", {"amr"}, {Fcc("samr")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(writefiles::StatusText(OSStatus(r.type)));
        EXPECT_EQ(TypeName(r.type), r.name);
        EXPECT_EQ(Extensions(r.type), r.extensions);
        // A copy, because the specifier is passed through a pointer that is not const while the
        // row is.
        UInt32 t = r.type;
        const std::vector<UInt32> formats =
            GlobalList(kAudioFileGlobalInfo_AvailableFormatIDs, 4, &t);
        if (!r.formats.empty()) {
            // The order counts here, unlike in the searches further down.
            EXPECT_EQ(formats, r.formats);
        }
    }
    // Linear PCM types list the companded formats they read too.
    for (const char* type : {"WAVE", "AIFC", "caff"}) {
        UInt32 t = Fcc(type);
        const std::vector<UInt32> f = GlobalList(kAudioFileGlobalInfo_AvailableFormatIDs, 4, &t);
        for (const char* format : {"lpcm", "ulaw", "alaw"})
            EXPECT_NE(std::find(f.begin(), f.end(), Fcc(format)), f.end()) << type << format;
    }
    UInt32 m4a = Fcc("m4af");
    // Only the presence of these four is required, so the type may list more formats without
    // failing the test.
    const std::vector<UInt32> f = GlobalList(kAudioFileGlobalInfo_AvailableFormatIDs, 4, &m4a);
    for (const char* format : {"aac ", "aach", "aacp", "alac"})
        EXPECT_NE(std::find(f.begin(), f.end(), Fcc(format)), f.end()) << format;
}

TEST(GlobalInfo, EveryReadableTypeHasANameExtensionsAndFormats) {
    // Goes by what the library itself reports, so a type newly listed as readable fails here until
    // it has a name, extensions and formats.
    for (UInt32 type : GlobalList(kAudioFileGlobalInfo_ReadableTypes)) {
        SCOPED_TRACE(writefiles::StatusText(OSStatus(type)));
        EXPECT_FALSE(TypeName(type).empty());
        EXPECT_FALSE(Extensions(type).empty());
        EXPECT_FALSE(GlobalList(kAudioFileGlobalInfo_AvailableFormatIDs, 4, &type).empty());
    }
}

TEST(GlobalInfo, UnknownTypesAndBadSpecifiersFail) {
    // 8 bytes is the size of the one reference that both properties return, so the type is the
    // only thing wrong in the next two calls.
    UInt32 unknown = Fcc("zzzz"), size = 8;
    CFTypeRef value = nullptr;
    EXPECT_EQ(AudioFileGetGlobalInfo(kAudioFileGlobalInfo_FileTypeName, 4, &unknown, &size, &value),
              kAudioFileUnsupportedFileTypeError);
    EXPECT_EQ(
        AudioFileGetGlobalInfo(kAudioFileGlobalInfo_ExtensionsForType, 4, &unknown, &size, &value),
        kAudioFileUnsupportedFileTypeError);
    // Neither failed call may touch the output, or a caller would go on to release a reference it
    // was never given.
    EXPECT_EQ(value, nullptr);
    OSStatus st = noErr;
    EXPECT_TRUE(GlobalList(kAudioFileGlobalInfo_AvailableFormatIDs, 4, &unknown, &st).empty());
    EXPECT_EQ(st, kAudioFileUnsupportedFileTypeError);
    UInt32 wave = Fcc("WAVE");
    size = 4;
    EXPECT_NE(
        AudioFileGetGlobalInfo(kAudioFileGlobalInfo_ExtensionsForType, 4, &wave, &size, &value),
        noErr);  // a reference takes 8 bytes
    // Two bytes cannot hold a file type code, so the size alone is reason to refuse, although the
    // type itself is known.
    EXPECT_NE(AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_AvailableFormatIDs, 2, &wave, &size),
              noErr);
}

TEST(GlobalInfo, StreamDescriptionsForFormats) {
    OSStatus st = noErr;
    const auto adts = StreamDescriptions(Fcc("adts"), Fcc("aac "), &st);
    ASSERT_EQ(st, noErr);
    // For ADTS each of the three AAC formats has exactly one description, carrying the format ID
    // that was asked for.
    ASSERT_EQ(adts.size(), 1u);
    EXPECT_EQ(adts[0].mFormatID, Fcc("aac "));
    const auto he = StreamDescriptions(Fcc("adts"), Fcc("aach"), &st);
    ASSERT_EQ(st, noErr);
    ASSERT_EQ(he.size(), 1u);
    EXPECT_EQ(he[0].mFormatID, Fcc("aach"));
    const auto v2 = StreamDescriptions(Fcc("adts"), Fcc("aacp"), &st);
    ASSERT_EQ(st, noErr);
    ASSERT_EQ(v2.size(), 1u);
    EXPECT_EQ(v2[0].mFormatID, Fcc("aacp"));
    // Both codes are known by themselves; it is the pair that has no description.
    EXPECT_TRUE(StreamDescriptions(Fcc("adts"), Fcc("lpcm"), &st).empty());
    EXPECT_NE(st, noErr);
    EXPECT_TRUE(StreamDescriptions(Fcc("WAVE"), Fcc("aac "), &st).empty());
    // MP3 files have a name, extensions and a format in the rows above, yet offer no description
    // to write with.
    EXPECT_TRUE(StreamDescriptions(Fcc("MPG3"), Fcc(".mp3"), &st).empty());
    EXPECT_TRUE(StreamDescriptions(Fcc("zzzz"), Fcc("lpcm"), &st).empty());
    // This is the status of the call just above, for the unknown type, since each call overwrites
    // `st`.
    EXPECT_EQ(st, kAudioFileUnsupportedFileTypeError);
    // Only the format ID, flags and bits per channel are filled.
    for (const char* type : {"WAVE", "AIFF", "AIFC", "caff"}) {
        const auto pcm = StreamDescriptions(Fcc(type), Fcc("lpcm"), &st);
        ASSERT_EQ(st, noErr) << type;
        EXPECT_GE(pcm.size(), 4u) << type;
        for (const AudioStreamBasicDescription& d : pcm) {
            EXPECT_EQ(d.mSampleRate, 0.0);
            // The fields are unsigned and small, so a sum of zero shows in one check that each of
            // them is zero.
            EXPECT_EQ(d.mBytesPerPacket + d.mFramesPerPacket + d.mBytesPerFrame +
                          d.mChannelsPerFrame + d.mReserved,
                      0u);
            EXPECT_NE(d.mBitsPerChannel, 0u);
        }
    }
}

// The codec ffprobe should find in a file written with description d.
std::string ExpectedCodec(UInt32 type, const AudioStreamBasicDescription& d) {
    // ffprobe gives the same codec name for plain AAC, HE-AAC and HE-AAC v2.
    if (d.mFormatID == Fcc("aac ") || d.mFormatID == Fcc("aach") || d.mFormatID == Fcc("aacp"))
        return "aac";
    const bool isFloat = d.mFormatFlags & kAudioFormatFlagIsFloat;
    // A sample of a single byte has no byte order, so the flag counts only above 8 bits.
    const bool big = (d.mFormatFlags & kAudioFormatFlagIsBigEndian) && d.mBitsPerChannel > 8;
    // For example, 16-bit big-endian integers give pcm_s16be and 32-bit little-endian floats
    // pcm_f32le. At 8 bits WAVE holds unsigned samples, pcm_u8, while the other types give pcm_s8.
    std::string c = std::string("pcm_") +
                    (isFloat                                         ? "f"
                     : d.mBitsPerChannel == 8 && type == Fcc("WAVE") ? "u"
                                                                     : "s") +
                    std::to_string(d.mBitsPerChannel);
    if (d.mBitsPerChannel > 8) c += big ? "be" : "le";
    return c;
}

TEST(GlobalInfo, EveryListedDescriptionWrites) {
    const std::string dir = ddtest::TempDir("sdid");
    for (UInt32 type : GlobalList(kAudioFileGlobalInfo_WritableTypes)) {
        UInt32 t = type;
        // The types come from one query, their formats from a second and the descriptions from a
        // third, so whatever the library adds to its lists is tried here without a change to the
        // test.
        for (UInt32 format : GlobalList(kAudioFileGlobalInfo_AvailableFormatIDs, 4, &t)) {
            OSStatus st = noErr;
            // Taken by value because it is completed in place below. A pair that the query refuses
            // gives an empty list, and the body is skipped.
            for (AudioStreamBasicDescription d : StreamDescriptions(type, format, &st)) {
                SCOPED_TRACE(writefiles::StatusText(OSStatus(type)) + " " + ExpectedCodec(type, d));
                // As the catalogue and the encoding engine make it: completed without a channel
                // count, then given the rate and channels (the sizes stay as completed).
                UInt32 size = sizeof d;
                // The description goes in partly filled and comes back completed through the same
                // pointer.
                ASSERT_EQ(
                    AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &d),
                    noErr);
                d.mSampleRate = 44100;
                d.mChannelsPerFrame = 2;
                // The type's number and the codec keep the paths apart. The three AAC formats of
                // adts share one path, which works because each file is checked before the next is
                // written.
                const std::string path = dir + "/f" + std::to_string(type) + ExpectedCodec(type, d);
                ExtAudioFileRef ext = nullptr;
                ASSERT_EQ(writefiles::Create(path, type, d, {}, &ext), noErr);
                const std::vector<float> tones = writefiles::Tones(44100, 2, 4410);
                // The client side is float whatever the file holds, so the writer has to convert
                // or encode on the way.
                ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(44100, 2)), noErr);
                // 8 is the size of a frame in bytes: two channels of 4-byte floats.
                ASSERT_EQ(writefiles::WriteAll(ext, tones.data(), 8, 2, 4410), noErr);
                // Must come before ffprobe looks at the file, since closing completes it. The
                // status is checked because what is still pending is written at this point and can
                // fail.
                ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
                EXPECT_EQ(ddtest::FfprobeStream(path, "codec_name"), ExpectedCodec(type, d));
                EXPECT_EQ(ddtest::FfprobeStream(path, "channels"), "2");
            }
        }
    }
}

// Fetches an AudioFormat property of any element type as raw bytes, which As then turns into
// values. If the size query fails, `out` keeps what it held before, so check the status before
// reading it.
OSStatus FormatList(AudioFormatPropertyID id, const AudioStreamBasicDescription* specifier,
                    std::vector<uint8_t>* out) {
    UInt32 size = 0;
    // A null specifier goes with a size of 0, for properties that need none, such as the list of
    // encodable formats.
    const UInt32 specifierSize = specifier ? sizeof *specifier : 0;
    OSStatus st = AudioFormatGetPropertyInfo(id, specifierSize, specifier, &size);
    if (st != noErr) return st;
    out->resize(size);
    st = AudioFormatGetProperty(id, specifierSize, specifier, &size, out->data());
    // Cut to what was really written, so the element count taken from it is right.
    out->resize(size);
    return st;
}

// Copies the bytes rather than casting the pointer, so alignment is no concern. T must be
// trivially copyable, and bytes beyond the last whole element are dropped.
template <typename T>
std::vector<T> As(const std::vector<uint8_t>& bytes) {
    std::vector<T> v(bytes.size() / sizeof(T));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

TEST(EncoderFormats, EncodableFormatsChannelsLayoutsAndRates) {
    std::vector<uint8_t> bytes;
    ASSERT_EQ(FormatList(kAudioFormatProperty_EncodeFormatIDs, nullptr, &bytes), noErr);
    // The exact order is part of the check, as it is for the channel, layout and rate lists below.
    EXPECT_EQ(As<UInt32>(bytes),
              (std::vector<UInt32>{Fcc("aac "), Fcc("aach"), Fcc("aacp"), Fcc("lpcm")}));

    // HE-AAC v2: stereo only (its mono element carries the stereo image), at HE-AAC's rates.
    AudioStreamBasicDescription v2{0, Fcc("aacp"), 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeNumberChannels, &v2, &bytes), noErr);
    EXPECT_EQ(As<UInt32>(bytes), (std::vector<UInt32>{2}));
    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeChannelLayoutTags, &v2, &bytes),
              noErr);
    EXPECT_EQ(As<AudioChannelLayoutTag>(bytes),
              (std::vector<AudioChannelLayoutTag>{kAudioChannelLayoutTag_Stereo}));
    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeSampleRates, &v2, &bytes), noErr);
    // Six ranges, as many as the HE-AAC rates spelled out below.
    EXPECT_EQ(bytes.size(), 6 * sizeof(AudioValueRange));

    // HE-AAC: mono, stereo and 5.1 at the rates whose half the core takes.
    AudioStreamBasicDescription he{0, Fcc("aach"), 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeNumberChannels, &he, &bytes), noErr);
    EXPECT_EQ(As<UInt32>(bytes), (std::vector<UInt32>{1, 2, 6}));
    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeChannelLayoutTags, &he, &bytes),
              noErr);
    EXPECT_EQ(As<AudioChannelLayoutTag>(bytes),
              (std::vector<AudioChannelLayoutTag>{kAudioChannelLayoutTag_Mono,
                                                  kAudioChannelLayoutTag_Stereo,
                                                  kAudioChannelLayoutTag_AAC_5_1}));
    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeSampleRates, &he, &bytes), noErr);
    std::vector<double> heRates;
    for (const AudioValueRange& r : As<AudioValueRange>(bytes)) heRates.push_back(r.mMinimum);
    // Halved, these are 8000, 11025, 12000, 16000, 22050 and 24000, each of which is in the plain
    // AAC list further down. A rate of 11025 would need a core at 5512.5 and is absent.
    EXPECT_EQ(heRates, (std::vector<double>{16000, 22050, 24000, 32000, 44100, 48000}));

    AudioStreamBasicDescription aac{0, Fcc("aac "), 0, 0, 0, 0, 0, 0, 0};
    UInt32 size = sizeof aac;
    // Completes `aac` in place; the queries that follow use the completed description as their
    // specifier.
    ASSERT_EQ(AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &aac),
              noErr);
    EXPECT_EQ(aac.mFramesPerPacket, 1024u);

    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeNumberChannels, &aac, &bytes), noErr);
    // 7 is left out: the encoder goes from 5.1 straight to the eight channels of 7.1.
    EXPECT_EQ(As<UInt32>(bytes), (std::vector<UInt32>{1, 2, 3, 4, 5, 6, 8}));
    AudioStreamBasicDescription pcm = writefiles::FloatFormat(0, 0);
    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeNumberChannels, &pcm, &bytes), noErr);
    // For linear PCM this value stands for any number of channels, in place of a list.
    EXPECT_EQ(As<UInt32>(bytes), (std::vector<UInt32>{0xFFFFFFFF}));

    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeSampleRates, &aac, &bytes), noErr);
    const auto rates = As<AudioValueRange>(bytes);
    std::vector<double> values;
    for (const AudioValueRange& r : rates) {
        // Rates are discrete too: each range has equal ends, so its minimum alone is the rate.
        EXPECT_EQ(r.mMinimum, r.mMaximum);
        values.push_back(r.mMinimum);
    }
    EXPECT_EQ(values, (std::vector<double>{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100,
                                           48000, 64000, 88200, 96000}));

    for (const char* format : {"ulaw"}) {
        AudioStreamBasicDescription d{0, Fcc(format), 0, 0, 0, 0, 0, 0, 0};
        // File types list ulaw as a format, but it is not among the encodable ones above, so all
        // three queries must refuse it.
        EXPECT_NE(FormatList(kAudioFormatProperty_AvailableEncodeNumberChannels, &d, &bytes),
                  noErr);
        EXPECT_NE(FormatList(kAudioFormatProperty_AvailableEncodeChannelLayoutTags, &d, &bytes),
                  noErr);
        EXPECT_NE(FormatList(kAudioFormatProperty_AvailableEncodeSampleRates, &d, &bytes), noErr);
    }
    // The specifier has to be a whole stream description, which is 40 bytes. The size query
    // already has to reject a wrong size, before any data is asked for.
    EXPECT_EQ(
        AudioFormatGetPropertyInfo(kAudioFormatProperty_AvailableEncodeSampleRates, 8, &aac, &size),
        kAudioFormatBadSpecifierSizeError);
}

TEST(EncoderFormats, LayoutTagsAreTheEncodersOrdersAndHaveNames) {
    // A channel count of 0 asks for the layouts of every count.
    AudioStreamBasicDescription aac{0, Fcc("aac "), 0, 0, 1024, 0, 0, 0, 0};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeChannelLayoutTags, &aac, &bytes),
              noErr);
    const std::vector<UInt32> tags = As<UInt32>(bytes);
    const std::pair<UInt32, const char*> expected[] = {
        {kAudioChannelLayoutTag_Mono, "Mono"},
        {kAudioChannelLayoutTag_Stereo, "Stereo (L R)"},
        {kAudioChannelLayoutTag_AAC_3_0, "3.0 (C L R)"},
        {kAudioChannelLayoutTag_AAC_4_0, "4.0 (C L R Cs)"},
        {kAudioChannelLayoutTag_AAC_5_0, "5.0 (C L R Ls Rs)"},
        {kAudioChannelLayoutTag_AAC_5_1, "5.1 (C L R Ls Rs LFE)"},
        {kAudioChannelLayoutTag_AAC_7_1_B, "7.1 (C L R Ls Rs Rls Rrs LFE)"},
    };
    // An assertion, not an expectation, because the loop uses the same index for both lists.
    ASSERT_EQ(tags.size(), std::size(expected));
    // Tags are matched by position, from the fewest channels to the most. The names give the
    // channels in the encoder's order, with the centre ahead of left and right from three channels
    // up.
    for (size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i], expected[i].first) << i;
        const std::vector<uint8_t> layout = writefiles::TagLayout(tags[i]);
        UInt32 size = 0;
        // Sets `size` to what the next call passes on as the room for its string reference.
        ASSERT_EQ(AudioFormatGetPropertyInfo(kAudioFormatProperty_ChannelLayoutName,
                                             UInt32(layout.size()), layout.data(), &size),
                  noErr);
        CFStringRef name = nullptr;
        ASSERT_EQ(AudioFormatGetProperty(kAudioFormatProperty_ChannelLayoutName,
                                         UInt32(layout.size()), layout.data(), &size, &name),
                  noErr);
        EXPECT_EQ(Utf8(name), expected[i].second);
        // The caller owns the returned name and releases it once it has been compared.
        CFRelease(name);
    }
    // With a channel count, the layouts of that count only.
    aac.mChannelsPerFrame = 8;
    // The same description with 8 channels now filters the list, where 0 let all seven tags
    // through.
    ASSERT_EQ(FormatList(kAudioFormatProperty_AvailableEncodeChannelLayoutTags, &aac, &bytes),
              noErr);
    EXPECT_EQ(As<UInt32>(bytes), (std::vector<UInt32>{kAudioChannelLayoutTag_AAC_7_1_B}));
}

// Every layout and rate the encoder lists makes a file that ffprobe reads as such.
TEST(EncoderFormats, EveryListedLayoutAndRateEncodes) {
    const std::string dir = ddtest::TempDir("aecl");
    struct Job {
        double rate;
        UInt32 tag;
    };
    std::vector<Job> jobs;
    // Layouts are all tried at 48 kHz and rates all in stereo, which makes 7 + 11 = 18 files
    // instead of 84 for every combination.
    for (UInt32 tag : {kAudioChannelLayoutTag_Mono, kAudioChannelLayoutTag_Stereo,
                       kAudioChannelLayoutTag_AAC_3_0, kAudioChannelLayoutTag_AAC_4_0,
                       kAudioChannelLayoutTag_AAC_5_0, kAudioChannelLayoutTag_AAC_5_1,
                       kAudioChannelLayoutTag_AAC_7_1_B})
        jobs.push_back({48000, tag});
    // 48000 is missing because the stereo job above already covers it.
    for (double rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 64000, 88200, 96000})
        jobs.push_back({rate, kAudioChannelLayoutTag_Stereo});
    for (const Job& j : jobs) {
        // The low 16 bits of these layout tags hold the channel count, so the tag for 5.1 gives 6.
        const uint32_t ch = j.tag & 0xFFFF;
        SCOPED_TRACE(std::to_string(int(j.rate)) + " Hz, " + std::to_string(ch) + " ch");
        const std::string path =
            dir + "/" + std::to_string(int(j.rate)) + "_" + std::to_string(j.tag) + ".aac";
        // Frames per packet is left at 0, so creating the file has to settle it from the format.
        AudioStreamBasicDescription f{j.rate, Fcc("aac "), 0, 0, 0, 0, ch, 0, 0};
        ExtAudioFileRef ext = nullptr;
        ASSERT_EQ(writefiles::Create(path, Fcc("adts"), f, writefiles::TagLayout(j.tag), &ext),
                  noErr);
        ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(j.rate, ch)), noErr);
        // A fifth of a second: 1600 frames even at 8000 Hz, which is more than one packet of 1024.
        const uint32_t frames = uint32_t(j.rate / 5);
        const std::vector<float> tones = writefiles::Tones(j.rate, ch, frames);
        ASSERT_EQ(writefiles::WriteAll(ext, tones.data(), 4 * ch, ch, frames), noErr);
        // Closes the file before ffprobe and ffmpeg read it, and reports any failure in finishing
        // it.
        ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
        EXPECT_EQ(ddtest::FfprobeStream(path, "channels"), std::to_string(ch));
        // The rate is compared as text, so it is cut to an integer first; every rate in the list
        // is a whole number.
        EXPECT_EQ(ddtest::FfprobeStream(path, "sample_rate"), std::to_string(int(j.rate)));
        int status = 0;
        // The stream details come from headers alone, so the whole file is also decoded, with the
        // output thrown away. At this log level ffmpeg prints only errors, so empty text means
        // that the packets decoded without complaint.
        EXPECT_EQ(writefiles::RunErrors(
                      "ffmpeg -nostdin -v error -i " + ddtest::Quote(path) + " -f null -", &status),
                  "");
    }
}

}  // namespace

// Error records to host result codes, and the host sample type from the file's bytes per
// sample.
#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Results.h"
#include "EngineFakeSupport.h"

namespace {

using namespace enginetest;
using namespace DivaradoDudurIzudod;
using appleaudiotoolbox::ATError;

// With status 0 the kind alone decides the result.
ATError Error(std::uint32_t kind, std::int32_t status = 0) {
    ATError err;
    err.kind = kind;
    err.status = status;
    return err;
}

TEST(ResultMapping, ByKind) {
    // The index is the kind, 0 to 24: kind 3 gives 31, kinds 12 and 13 give 36, and 17 and above
    // give 99. The loop passes status 1, which is none of the overriding statuses.
    const int expected[] = {0,  5,  2,  31, 34, 34, 34, 34, 34, 34, 34, 34, 36,
                            36, 34, 34, 34, 99, 99, 99, 99, 99, 99, 99, 99};
    for (std::uint32_t kind = 0; kind < std::size(expected); ++kind)
        EXPECT_EQ(MapATErrorToResult(Error(kind, 1)), expected[kind]) << "kind " << kind;
    EXPECT_EQ(MapATErrorToResult(Error(1000)), kResultUnspecifiedError);
}

TEST(ResultMapping, StatusesOverrideEveryKindButNone) {
    struct Case {
        std::int32_t status;
        int result;
    };
    // The kinds tried below map to different codes on their own, so the status must be what
    // decides: kind 1 gives 5 by itself but 29 with 'chk?'.
    for (const Case c : {Case{Fcc("chk?"), 29}, Case{Fcc("fmt?"), 34}, Case{Fcc("prm?"), 23},
                         Case{Fcc("typ?"), 2}, Case{-43, 31}, Case{Fcc("bada"), 36},
                         Case{Fcc("ddlb"), 9}}) {
        for (std::uint32_t kind : {1u, 3u, 12u, 22u, 40u})
            EXPECT_EQ(MapATErrorToResult(Error(kind, c.status)), c.result)
                << "kind " << kind << " status " << c.status;
        // Kind 0 means no error, and a status left in the record does not change that.
        EXPECT_EQ(MapATErrorToResult(Error(0, c.status)), kResultSuccess);
    }
    // Statuses near the listed ones do not count.
    EXPECT_EQ(MapATErrorToResult(Error(12, Fcc("chk!"))), kResultDecodeFailed);
    EXPECT_EQ(MapATErrorToResult(Error(12, -42)), kResultDecodeFailed);
}

TEST(ResultMapping, SampleTypeFromBytesPerSample) {
    // The type follows from bytesPerFrame / channels in whole numbers: 24 / 6 is 4 bytes, so 32
    // bit. Sizes without a type of their own, such as 10 / 2 = 5 or 2 / 3 = 0, count as
    // compressed.
    struct Case {
        UInt32 channels, bytesPerFrame;
        moxmediatypes::AudioSampleType type;
    };
    for (const Case c : {Case{2, 2, moxmediatypes::kAudioSampleType_8Bit},
                         Case{2, 4, moxmediatypes::kAudioSampleType_16Bit},
                         Case{1, 3, moxmediatypes::kAudioSampleType_24Bit},
                         Case{6, 24, moxmediatypes::kAudioSampleType_32Bit},
                         Case{2, 16, moxmediatypes::kAudioSampleType_64Bit},
                         Case{2, 10, moxmediatypes::kAudioSampleType_Compressed},  // 5 bytes
                         Case{1, 12, moxmediatypes::kAudioSampleType_Compressed},
                         Case{3, 2, moxmediatypes::kAudioSampleType_Compressed},  // < 1 each
                         Case{2, 0, moxmediatypes::kAudioSampleType_Compressed}}) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, " << c.bytesPerFrame);
        // Each case gets a fresh platform, declared before the reader so that it outlives it.
        fakeplatform::FakePlatform fake;
        AudioStreamBasicDescription format = Pcm(48000, c.channels, 8);
        format.mBytesPerFrame = format.mBytesPerPacket = c.bytesPerFrame;
        // Keeps the description consistent with the bytes, for example 8 * 24 / 6 = 32 bits, and
        // avoids dividing by zero channels.
        format.mBitsPerChannel = c.channels ? 8 * c.bytesPerFrame / c.channels : 0;
        ScriptFile(fake, format, 100);
        appleaudiotoolbox::ExtAudioFileReader reader;
        ATError err;
        ASSERT_TRUE(reader.OpenURL("/media/x.wav", err, true)) << err.kind;
        EXPECT_EQ(DeriveSampleType(reader), c.type);
    }
}

}  // namespace

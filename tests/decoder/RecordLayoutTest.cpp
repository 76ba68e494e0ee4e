// The exported classes keep the fields the host was built against, in their order and with
// nothing between: a record of the same members must have the same size, and each member must
// hold, at that record's offset, what the class answers for it.
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "DivaradoDudurIzudod/Encoder.h"
#include "TestSupport.h"

namespace {

using namespace DivaradoDudurIzudod;

// The order and the types here decide the padding and so every offset checked below. A change to
// this record alone, or to Decoder alone, breaks the match.
struct DecoderFields {
    void* engine;
    bool isOpen;
    moxmediatypes::AudioFormat audioFormat;
    std::int64_t durationFrames;
    bool canSeek;
    std::uint32_t codecID;
    moxcore::UTF16String codecDescription;
    const TkSDKErrorSuite3* dolbyWarningSuite;
    std::uint32_t dolbyWarningID;
};

struct EncoderFields {
    void* engine;
    bool tempFileMode;
    Orv::File tempFile;
    moxcore::UTF16String tempPath;
};

// Size catches many changes at compile time, but not two fields of equal size that swapped places;
// the tests below read each member at its offset for that.
static_assert(sizeof(Decoder) == sizeof(DecoderFields));
static_assert(sizeof(Encoder) == sizeof(EncoderFields));

// Measures the distance in bytes from the start of a real object to the member, so Record must be
// default-constructible.
template <typename Record, typename Member>
std::size_t OffsetOf(Member Record::*member) {
    static Record probe{};
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                                    reinterpret_cast<const char*>(&probe));
}

// The caller has to name T, and nothing checks it against what lies at the offset. The result
// refers into the object itself, so it shows the current value and its address can be compared.
template <typename T, typename Object>
const T& At(const Object& object, std::size_t offset) {
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&object) + offset);
}

TEST(RecordLayout, DecoderFieldsSitWhereTheHostLooks) {
    const std::string wav = ddtest::Fixture(
        "layout_stereo.wav", "sox -n -r 44100 -c 2 -b 16 {out} synth 0.2 sine 440 sine 660");
    Decoder decoder;
    // The decoder's own address serves as a recognisable non-null pointer; the test compares it
    // and never calls through it.
    const auto* suite = reinterpret_cast<const TkSDKErrorSuite3*>(&decoder);
    decoder.EnableDolbyWarning(suite, 0x12345678);
    EXPECT_EQ(At<const TkSDKErrorSuite3*>(decoder, OffsetOf(&DecoderFields::dolbyWarningSuite)),
              suite);
    EXPECT_EQ(At<std::uint32_t>(decoder, OffsetOf(&DecoderFields::dolbyWarningID)), 0x12345678u);
    EXPECT_FALSE(At<bool>(decoder, OffsetOf(&DecoderFields::isOpen)));
    // The engine exists from construction on, before any file is open.
    EXPECT_NE(At<void*>(decoder, OffsetOf(&DecoderFields::engine)), nullptr);

    const moxcore::UTF16String path = moxcore::string::UTF8to16(wav);
    ASSERT_EQ(decoder.Open(path, nullptr), kResultSuccess);
    EXPECT_TRUE(At<bool>(decoder, OffsetOf(&DecoderFields::isOpen)));
    // 0.2 s at 44100 Hz is 8820 frames.
    EXPECT_EQ(At<std::int64_t>(decoder, OffsetOf(&DecoderFields::durationFrames)), 8820);
    EXPECT_TRUE(At<bool>(decoder, OffsetOf(&DecoderFields::canSeek)));
    EXPECT_EQ(At<std::uint32_t>(decoder, OffsetOf(&DecoderFields::codecID)), decoder.GetCodecID());
    EXPECT_EQ(At<moxcore::UTF16String>(decoder, OffsetOf(&DecoderFields::codecDescription)),
              decoder.GetCodecDescription());
    moxmediatypes::AudioFormat format;
    decoder.GetAudioFormat(format);
    EXPECT_EQ(At<moxmediatypes::AudioFormat>(decoder, OffsetOf(&DecoderFields::audioFormat)),
              format);
    // The extra answers live behind the engine.
    EXPECT_EQ(decoder.GetSourceBitsPerSample(), 16u);
    EXPECT_EQ(decoder.GetAudioTrackCount(), 1u);
}

TEST(RecordLayout, EncoderFieldsSitWhereTheHostLooks) {
    Encoder encoder;
    EXPECT_NE(At<void*>(encoder, OffsetOf(&EncoderFields::engine)), nullptr);
    EXPECT_FALSE(At<bool>(encoder, OffsetOf(&EncoderFields::tempFileMode)));
    ASSERT_TRUE(encoder.Initialize(0x41414320, 0, 2, 44100, 128, 2, 2));
    EXPECT_TRUE(At<bool>(encoder, OffsetOf(&EncoderFields::tempFileMode)));
    // Compares addresses and not contents, so the getter must return the member itself; an equal
    // string elsewhere would not pass.
    EXPECT_EQ(&At<moxcore::UTF16String>(encoder, OffsetOf(&EncoderFields::tempPath)),
              &encoder.GetTemporaryPath());
    EXPECT_FALSE(At<Orv::File>(encoder, OffsetOf(&EncoderFields::tempFile)).IsOpen());
    encoder.Terminate();
}

}  // namespace

// The client format, the cookie hand-over, the packet table and how packet reads are sized.
#include <cmath>

#include <gtest/gtest.h>

#include "FakeReaderSupport.h"

namespace {

using namespace fakeplatform;
using namespace readertest;
using appleaudiotoolbox::ATError;
using appleaudiotoolbox::ATReader;

// Each row gives the source width, whether float is asked for, and the expected flags, width and
// bytes per sample. Without float, widths 1 and 8 give unsigned 8-bit, 12 and 16 give 16, 20 and
// 24 give 24. Widths 32, 64 and 0 (unknown) fall back to 32-bit float. In Core Audio's flag bits 1
// is float, 4 signed integer and 8 packed, so 9 is packed float, 12 packed signed and 8 packed
// unsigned.
TEST(ClientFormat, WidthFollowsTheSourceUnlessFloatIsAsked) {
    struct {
        UInt32 bits;
        bool floatOutput;
        UInt32 flags, clientBits, bytesPerSample;
    } cases[] = {
        {16, true, 9, 32, 4},   {16, false, 12, 16, 2}, {8, false, 8, 8, 1},
        {1, false, 8, 8, 1},    {12, false, 12, 16, 2}, {24, false, 12, 24, 3},
        {20, false, 12, 24, 3}, {32, false, 9, 32, 4},  {64, false, 9, 32, 4},
        {0, false, 9, 32, 4},   {0, true, 9, 32, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, float " << c.floatOutput);
        // A width of 0 is written in afterwards: the stream is built as 16-bit and then only
        // mBitsPerChannel is overwritten, so the other fields keep the values Pcm gives a 16-bit
        // source.
        AudioStreamBasicDescription source = Pcm(48000, 3, c.bits ? c.bits : 16);
        source.mBitsPerChannel = c.bits;
        const AudioStreamBasicDescription f = ATReader::MakeClientFormat(source, c.floatOutput);
        EXPECT_EQ(f.mFormatID, kAudioFormatLinearPCM);
        EXPECT_EQ(f.mFormatFlags, c.flags);
        EXPECT_EQ(f.mBitsPerChannel, c.clientBits);
        EXPECT_EQ(f.mChannelsPerFrame, 3u);
        // Samples are interleaved without padding: three channels of 24 bits take 3 * 3 = 9 bytes,
        // not 12. Three channels are used so that a hard-wired mono or stereo factor would show.
        EXPECT_EQ(f.mBytesPerFrame, 3 * c.bytesPerSample);
        EXPECT_EQ(f.mBytesPerPacket, f.mBytesPerFrame);
        EXPECT_EQ(f.mFramesPerPacket, 1u);
        EXPECT_EQ(f.mSampleRate, 48000.0);
        EXPECT_EQ(f.mReserved, 0u);
    }
}

// Halves round up (44100.5 gives 44101) and 0.49 drops to 0. Negative and NaN rates become 0, and
// 1e12 stops at 4294967295, the largest value of a 32-bit unsigned integer, so the conversion to
// whole hertz stays within range.
TEST(ClientFormat, RateIsRoundedToWholeHertzAndNonsenseRatesDoNotOverflow) {
    struct {
        double in, out;
    } cases[] = {{44100.4, 44100}, {44100.5, 44101},     {0, 0},    {-8000, 0},
                 {NAN, 0},         {1e12, 4294967295.0}, {0.49, 0}, {4294967295.0, 4294967295.0}};
    for (const auto& c : cases) {
        AudioStreamBasicDescription source = Pcm(c.in, 2, 16);
        // Exact comparison of doubles is fine here because each expected value is a whole number
        // that a double holds exactly. The input is printed on failure, since the rows have no
        // names.
        EXPECT_EQ(ATReader::MakeClientFormat(source, true).mSampleRate, c.out) << c.in;
    }
}

TEST(ClientFormat, OpenWithoutFloatGivesIntegersAtTheSameRate) {
    FakePlatform fake;
    ScriptFile(fake, Pcm(44100, 2, 16));
    TestATReader reader;
    ATError err;
    // The last argument turns float output off. The other opens in this file leave it out and get
    // 32-bit float samples.
    ASSERT_TRUE(OpenPath(reader, err, false));
    EXPECT_EQ(reader.clientFormat.mFormatFlags, 12u);
    EXPECT_EQ(reader.clientFormat.mBitsPerChannel, 16u);
    EXPECT_EQ(reader.GetClientBytesPerSample(), 2u);
    // The converter was made from the input to exactly this client format.
    const FakeConverter& c = *fake.Converters().at(0);
    EXPECT_EQ(c.output.mBitsPerChannel, 16u);
    EXPECT_EQ(c.input.mBitsPerChannel, 16u);
}

// The cookie goes to the converter for every format but linear PCM; for A-law and u-law only
// when the converter asks for a writable cookie larger than the file's.
TEST(Cookie, HandOverDependsOnTheFormat) {
    // The file's cookie is 4 bytes long, so converterSize 3, 4 and 5 test the border: equal is not
    // enough, one byte more is. infoStatus and writable are what the converter answers when asked
    // about its cookie property, and scriptConverter false leaves that property unscripted.
    struct {
        const char* name;
        UInt32 format;
        bool scriptConverter;
        OSStatus infoStatus;
        bool writable;
        UInt32 converterSize;
        bool handedOver;
    } cases[] = {
        {"lpcm", kAudioFormatLinearPCM, false, noErr, true, 64, false},
        {"aac", kAudioFormatMPEG4AAC, false, noErr, true, 64, true},
        {"alaw unsupported", kAudioFormatALaw, true, kAudioConverterErr_PropertyNotSupported, true,
         64, false},
        {"alaw query fails", kAudioFormatALaw, true, -50, true, 64, false},
        {"alaw no size", kAudioFormatALaw, true, noErr, true, 0, false},
        {"alaw read-only", kAudioFormatALaw, true, noErr, false, 64, false},
        {"alaw smaller", kAudioFormatALaw, true, noErr, true, 3, false},
        {"alaw equal", kAudioFormatALaw, true, noErr, true, 4, false},
        {"alaw larger", kAudioFormatALaw, true, noErr, true, 64, true},
        {"ulaw larger", kAudioFormatULaw, true, noErr, true, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        // The A-law and u-law streams start as 8-bit mono PCM descriptions, and writing the format
        // ID afterwards turns them into companded ones.
        AudioStreamBasicDescription f =
            c.format == kAudioFormatMPEG4AAC
                ? Compressed(c.format, 44100, 2)
                : Pcm(8000, 1, c.format == kAudioFormatLinearPCM ? 16 : 8);
        f.mFormatID = c.format;
        ScriptFile(fake, f);
        // Linear PCM gets a cookie in its file as well, so the missing hand-over in that row comes
        // from the format and not from a lack of data.
        fake.file.properties.Set(kAudioFilePropertyMagicCookieData, Bytes({1, 2, 3, 4}));
        if (c.scriptConverter)
            fake.converter.properties.Set(kAudioConverterDecompressionMagicCookie,
                                          Bytes(std::vector<UInt8>(c.converterSize))
                                              .Writable(c.writable)
                                              .FailInfo(c.infoStatus));
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        EXPECT_EQ(fake.Called("AudioConverterSetProperty 'dmgc'"), c.handedOver);
        if (c.handedOver) {
            // The converter must receive exactly the file's four bytes, even where it asked for
            // 64: the cookie is not padded to the converter's size.
            EXPECT_EQ(fake.Converters().at(0)->script.properties.written.at(
                          kAudioConverterDecompressionMagicCookie),
                      (std::vector<UInt8>{1, 2, 3, 4}));
        }
    }
}

// A size of zero and a failed size query end the same way: the cookie is not read, nothing is set
// on the converter, and the open still succeeds. The reader thus goes on with a compressed format
// that has no cookie.
TEST(Cookie, EmptyOrUnreadableSizeMeansNoCookie) {
    for (Property p : {Bytes({}), Missing(kAudioFileUnsupportedPropertyError)}) {
        FakePlatform fake;
        ScriptFile(fake, Compressed(kAudioFormatMPEG4AAC, 44100, 2));
        fake.file.properties.Set(kAudioFilePropertyMagicCookieData, p);
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        EXPECT_FALSE(fake.Called("AudioFileGetProperty 'mgic'"));
        EXPECT_FALSE(fake.Called("AudioConverterSetProperty 'dmgc'"));
    }
}

TEST(Cookie, AbsurdCookieSizeFailsTheOpenInsteadOfThrowing) {
    FakePlatform fake;
    ScriptFile(fake, Compressed(kAudioFormatMPEG4AAC, 44100, 2));
    fake.file.properties.Set(kAudioFilePropertyMagicCookieData, Bytes({1}).ReportSize(0xFFFFFFF0));
    // The property claims almost 4 GiB while the limit is 64 MiB, so the buffer for the cookie
    // cannot be had. The limit is not tied to the reader and would carry over into later tests,
    // hence the reset straight after the open.
    moxcore::allocator::MemoryRecycler::SetLimit(64u << 20);
    TestATReader reader;
    ATError err = Untouched();
    const bool ok = OpenPath(reader, err);
    moxcore::allocator::MemoryRecycler::SetLimit(0);
    EXPECT_FALSE(ok);
    // The failed allocation is reported as a property access error. Starting from Untouched()
    // proves that the open itself wrote the kind.
    EXPECT_EQ(err.kind, appleaudiotoolbox::kATError_PropertyAccess);
}

TEST(PacketTable, ValidFramesAndPrimingAreScaledToTheRates) {
    FakePlatform fake;
    // The converter works at 48000 Hz from a file that says 24000 Hz (an implicit doubling),
    // and decodes to 96000 Hz.
    AudioStreamBasicDescription file = Compressed(kAudioFormatMPEG4AAC, 24000, 2);
    AudioStreamBasicDescription in = file;
    in.mSampleRate = 48000;
    // The client format takes its rate from the source, 48000 here, so the 96000 Hz of the output
    // has to be written in afterwards.
    AudioStreamBasicDescription out = ATReader::MakeClientFormat(in, true);
    out.mSampleRate = 96000;
    ScriptFile(fake, file);
    // These two answers stand in for a converter that has settled on its own rates. The reader has
    // to work with them and not with the 24000 Hz of the file, or the scaling below would come out
    // differently.
    fake.converter.properties.Set(kAudioConverterCurrentInputStreamDescription, Value(in));
    fake.converter.properties.Set(kAudioConverterCurrentOutputStreamDescription, Value(out));
    fake.file.properties.Set(kAudioFilePropertyPacketTableInfo,
                             Value(AudioFilePacketTableInfo{1000, 1024, 500}));
    TestATReader reader;
    ATError err = Untouched();
    ASSERT_TRUE(OpenPath(reader, err));
    // An open that finds a usable packet table leaves the error as it was, unlike the open without
    // a table further down.
    EXPECT_EQ(err.kind, kUntouchedKind);
    // rOut = 96000 / 48000, rFile = 48000 / 24000.
    EXPECT_EQ(reader.validFrames, 4000);
    const std::vector<UInt8>& prime =
        fake.Converters().at(0)->script.properties.written.at(kAudioConverterPrimeInfo);
    // The size is asserted before the copy, because memcpy would otherwise read past a shorter
    // vector.
    ASSERT_EQ(prime.size(), sizeof(AudioConverterPrimeInfo));
    AudioConverterPrimeInfo info;
    std::memcpy(&info, prime.data(), sizeof info);
    // Priming is doubled once, 1024 * 2 = 2048, where the valid frames were doubled twice.
    EXPECT_EQ(info.leadingFrames, 2048u);
    EXPECT_EQ(info.trailingFrames, 0u);  // the remainder is not used
}

// Both counts are signed in the table, but leadingFrames is unsigned: -7 carried over as it stands
// would become 4294967289 frames to drop. Negative counts therefore turn into 0, and the prime
// info is still written.
TEST(PacketTable, DamagedCountsBecomeUnknownNotHuge) {
    FakePlatform fake;
    ScriptFile(fake, Compressed(kAudioFormatMPEG4AAC, 44100, 2));
    fake.file.properties.Set(kAudioFilePropertyPacketTableInfo,
                             Value(AudioFilePacketTableInfo{-5, -7, 0}));
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_EQ(reader.validFrames, 0);
    AudioConverterPrimeInfo info;
    std::memcpy(
        &info,
        fake.Converters().at(0)->script.properties.written.at(kAudioConverterPrimeInfo).data(),
        sizeof info);
    EXPECT_EQ(info.leadingFrames, 0u);
}

TEST(PacketTable, MissingTableOpensWithNothingToCutAndSaysWhy) {
    FakePlatform fake;
    ScriptFile(fake, Compressed(kAudioFormatMPEG4AAC, 44100, 2));
    fake.file.properties.Set(kAudioFilePropertyPacketTableInfo,
                             Missing(kAudioFileUnsupportedPropertyError));
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_EQ(reader.validFrames, 0);
    // The open returns true and yet fills in the error, so a caller must go by the return value
    // and cannot take a set error for a failed open.
    EXPECT_EQ(err.kind, appleaudiotoolbox::kATError_PropertyAccess);
    EXPECT_EQ(err.status, kAudioFileUnsupportedPropertyError);
    EXPECT_FALSE(fake.Called("AudioConverterGetPropertyInfo 'prim'"));
    EXPECT_NE(reader.packetDescriptions, nullptr);  // the set-up went on to the packet sizing
}

// For linear PCM the table is not even looked up, and validFrames stays at 0, the same value a
// compressed file without a table gets.
TEST(PacketTable, PcmNeverAsksForOne) {
    FakePlatform fake;
    ScriptFile(fake, Pcm(44100, 2, 16));
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_FALSE(fake.Called("AudioFileGetPropertyInfo 'pnfo'"));
    EXPECT_EQ(reader.validFrames, 0);
}

// Packets per read are 65536 divided by the bound, rounded down: 65536 / 1000 = 65. A bound of
// 70000 would give 0 packets and no progress, so one packet is the least.
TEST(PacketSizing, VariableBitRateReadsAsManyPacketsAsTheBoundAllows) {
    struct {
        UInt32 bound, packetsPerRead;
    } cases[] = {{70000, 1}, {1000, 65}, {65536, 1}, {1, 65536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        FakePlatform fake;
        ScriptFile(fake, Compressed(kAudioFormatMPEG4AAC, 44100, 2));
        fake.file.properties.Set(kAudioFilePropertyPacketSizeUpperBound, Value(c.bound));
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        EXPECT_EQ(reader.maxPacketSize, c.bound);
        EXPECT_EQ(reader.packetsPerRead, c.packetsPerRead);
        EXPECT_NE(reader.packetDescriptions, nullptr);
    }
}

// Two channels of 3 bytes make 6-byte packets, and 65536 / 6 = 10922 of them fill 65532 bytes; the
// buffer keeps its full size. Packets of one fixed size need no descriptions, so the pointer stays
// null and the upper bound is not queried.
TEST(PacketSizing, ConstantBitRateNeedsNoBoundNorDescriptions) {
    FakePlatform fake;
    ScriptFile(fake, Pcm(44100, 2, 24));
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_EQ(reader.maxPacketSize, 6u);
    EXPECT_EQ(reader.packetsPerRead, 65536u / 6);
    EXPECT_EQ(reader.packetDescriptions, nullptr);
    EXPECT_FALSE(fake.Called("AudioFileGetPropertyInfo 'pkub'"));
    EXPECT_EQ(reader.readBufferSize, 65536u);
}

}  // namespace

// The AudioFile callbacks over a demuxer.
#include <gtest/gtest.h>

#include "DemuxTestSupport.h"
#include "MainConceptSupport/MainConceptAudioDemuxer.h"
#include "MainConceptSupport/StreamBridge.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGAudioDemuxer.h"

namespace {

using MainConceptSupport::ReadFromDemuxer;
using MainConceptSupport::StreamSizeOfDemuxer;

TEST(StreamBridge, WithoutADemuxer) {
    std::uint8_t b[16];
    UInt32 actual = 77;
    // A missing demuxer is an error for a read but merely a size of 0 for the other callback,
    // which has no status to return.
    EXPECT_EQ(ReadFromDemuxer(nullptr, 0, 16, b, &actual), fnOpnErr);
    EXPECT_EQ(actual, 77u);
    EXPECT_EQ(StreamSizeOfDemuxer(nullptr), 0);
}

TEST(StreamBridge, MpegStreamToItsEndAndBeyond) {
    const demuxtest::Container c = demuxtest::MpegContainers()[1];
    const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
    ASSERT_GE(expected.size(), 3000u) << "fixture " << c.path;
    MainConceptSupport::MainConceptAudioDemuxer d;
    ASSERT_TRUE(d.Open(demuxtest::U16(c.path)));
    EXPECT_GT(StreamSizeOfDemuxer(&d), std::int64_t(expected.size()));  // the container's, so far

    std::vector<std::uint8_t> b(3000);
    UInt32 actual = 5;
    EXPECT_EQ(ReadFromDemuxer(&d, 0, 0, b.data(), &actual), noErr);
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(ReadFromDemuxer(&d, 0, 100, b.data(), nullptr), noErr);  // no count wanted
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 100, expected.begin()));

    // Those first 100 bytes were compared above, so the loop goes on at 100, where the demuxer
    // stands, and asks for no byte twice.
    std::vector<std::uint8_t> got(expected.begin(), expected.begin() + 100);
    for (;;) {
        actual = 0;
        const OSStatus s =
            ReadFromDemuxer(&d, SInt64(got.size()), UInt32(b.size()), b.data(), &actual);
        ASSERT_EQ(s, noErr);
        got.insert(got.end(), b.begin(), b.begin() + actual);
        if (actual < b.size()) break;  // the read that met the end, served in part
    }
    EXPECT_EQ(got, expected);
    // Having met the end, the demuxer knows the length of the audio and reports it in place of the
    // larger size from before.
    EXPECT_EQ(StreamSizeOfDemuxer(&d), std::int64_t(expected.size()));
    actual = 5;
    EXPECT_EQ(ReadFromDemuxer(&d, SInt64(got.size()), 100, b.data(), &actual), eofErr);
    EXPECT_EQ(actual, 5u);  // not written on failure
}

TEST(StreamBridge, BytesAlreadyHandedOnArePositionErrors) {
    const demuxtest::Container c = demuxtest::TsAc3Long();
    MainConceptSupport::MainConceptAudioDemuxer d;
    ASSERT_TRUE(d.Open(demuxtest::U16(c.path)));
    // More than one chunk holds, so the read has to go past the first chunk and byte 0 is no
    // longer kept.
    const UInt32 past = d.GetChunkCapacity() + 1000;
    std::vector<std::uint8_t> b(past);
    UInt32 actual = 0;
    ASSERT_EQ(ReadFromDemuxer(&d, 0, past, b.data(), &actual), noErr);
    EXPECT_EQ(actual, past);
    EXPECT_EQ(ReadFromDemuxer(&d, 0, 10, b.data(), &actual), posErr);
    // The refused step back has not moved the stream: the next byte in order is still served.
    EXPECT_EQ(ReadFromDemuxer(&d, past, 10, b.data(), &actual), noErr);
}

// This demuxer knows the exact audio size right after the open, and at the end it answers noErr
// with a count of 0 where the MPEG-2 one gives eofErr.
TEST(StreamBridge, AviStreamEndsWithEmptyReads) {
    const demuxtest::Container c = demuxtest::AviContainers()[0];
    const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
    FFMPEGAudioDemuxer d;
    ASSERT_TRUE(d.Open(demuxtest::U16(c.path)));
    EXPECT_EQ(StreamSizeOfDemuxer(&d), std::int64_t(expected.size()));
    std::vector<std::uint8_t> b(1000);
    UInt32 actual = 0;
    // Ten bytes before the end, so a request for 1000 comes back with 10.
    const SInt64 last = SInt64(expected.size()) - 10;
    EXPECT_EQ(ReadFromDemuxer(&d, last, 1000, b.data(), &actual), noErr);
    EXPECT_EQ(actual, 10u);
    EXPECT_EQ(ReadFromDemuxer(&d, SInt64(expected.size()), 1000, b.data(), &actual), noErr);
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(ReadFromDemuxer(&d, -5, 1000, b.data(), &actual), posErr);
    d.Close();
    // A closed demuxer is still a demuxer, hence posErr and not the fnOpnErr given for null.
    EXPECT_EQ(ReadFromDemuxer(&d, 0, 1000, b.data(), &actual), posErr);
    EXPECT_EQ(StreamSizeOfDemuxer(&d), 0);
}

}  // namespace

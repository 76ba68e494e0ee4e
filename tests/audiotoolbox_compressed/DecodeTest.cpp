// Every format decodes through AudioFile and ExtAudioFile to the samples ffmpeg decodes from
// the same file, and opens as the file type and data format it is.
#include <cstring>

#include "Fixtures.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

class Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Decode, SamplesEqualFfmpegs) {
    const Case& c = GetParam();
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    EXPECT_EQ(FileType(f.file), c.fileType) << StatusText(OSStatus(FileType(f.file)));
    const AudioStreamBasicDescription d = DataFormat(f.file);
    EXPECT_EQ(d.mFormatID, c.format) << StatusText(OSStatus(d.mFormatID));
    EXPECT_EQ(d.mSampleRate, c.rate);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    // Asked before any sample is read, so the check below tests the length announced up front, not
    // one learned by decoding.
    const int64_t length = FileFrames(f.ext);
    AudioStreamBasicDescription client{};
    UInt32 size = sizeof client;
    ASSERT_EQ(
        ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, &size, &client),
        noErr);
    const uint32_t ch = client.mChannelsPerFrame;
    EXPECT_EQ(ch, uint32_t(c.channels));
    const std::vector<float> ours = ReadAll(f.ext, ch);
    const std::vector<float> ref = FfmpegFloat(path, c.ffmpegArgs);
    ASSERT_FALSE(ours.empty());
    // The length '#frm' announced is the length read.
    EXPECT_EQ(int64_t(ours.size()), length * ch);
    if (c.reference == Reference::kWhole) {
        EXPECT_TRUE(SameSamples(ref, ours));
    } else {
        // Asserted before the slice below: with a shorter reference, ref.begin() + ours.size()
        // would run past its end.
        ASSERT_LE(ours.size(), ref.size());
        EXPECT_TRUE(SameSamples(std::vector<float>(ref.begin(), ref.begin() + ours.size()), ours));
    }
    // The encoder's delay and padding must be gone here, so the count is the source's: cx-cbr.mp3
    // has 130001 frames of 2 channels, which makes 260002 samples.
    if (c.gapless) {
        EXPECT_EQ(int64_t(ours.size()), c.frames * ch);
    }
}

// googletest takes only letters, digits and underscores in these names, so "cx-cbr.mp3" becomes
// "cx_cbr_mp3". The cast keeps negative chars away from isalnum, which is undefined for them.
std::string Name(const ::testing::TestParamInfo<Case>& info) {
    std::string s = info.param.name;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Formats, Decode, ::testing::ValuesIn(Cases()), Name);

}  // namespace

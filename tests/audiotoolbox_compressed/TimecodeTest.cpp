// The start timecode a file carries ('ddtm'), against ffprobe's reading of the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AtTest.h"
#include "TestSupport.h"

namespace {

std::string TimecodeText(const AudioFileDD_Timecode& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", t.mHours, t.mMinutes, t.mSeconds,
                  (t.mFlags & kAudioFileDD_TimecodeDropFrame) ? ';' : ':', t.mFrames);
    return text;
}

std::string MovWithTimecode(const std::string& name, const std::string& rate,
                            const std::string& timecode) {
    return ddtest::Fixture(name,
                           "ffmpeg -nostdin -v error -f lavfi -i sine=d=1 -f lavfi -i "
                           "color=s=32x32:d=1:r=" +
                               rate + " -c:v mpeg4 -c:a aac -timecode '" + timecode + "' -y {out}");
}

TEST(Timecode, QuickTimeTimecodeTracksAsFfprobeReadsThem) {
    struct Case {
        const char* name;
        const char* rate;
        const char* timecode;
        UInt32 num, den;
    };
    const Case cases[] = {
        {"tc_df2997.mov", "30000/1001", "01:02:03;04", 30000, 1001},
        {"tc_25.mov", "25", "10:00:00:00", 25, 1},
        {"tc_df5994.mov", "60000/1001", "23:59:59;58", 60000, 1001},
        {"tc_24.mov", "24", "00:00:10:23", 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MovWithTimecode(c.name, c.rate, c.timecode);
        attest::OpenFile f;
        ASSERT_EQ(attest::OpenPath(path, &f.file), noErr);
        AudioFileDD_Timecode t{};
        UInt32 size = sizeof t;
        ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_StartTimecode, &size, &t),
                  noErr);
        const std::string probed = ddtest::RunOutput(
            "ffprobe -v error -select_streams d -show_entries "
            "stream_tags=timecode -of default=noprint_wrappers=1:nokey=1 " +
            ddtest::Quote(path));
        EXPECT_EQ(TimecodeText(t), c.timecode);
        EXPECT_EQ(probed.substr(0, probed.find('\n')), c.timecode);
        // The same rate, however the file writes it (12800 / 512 is 25).
        ASSERT_GT(t.mRateDenominator, 0u);
        EXPECT_EQ(uint64_t(t.mRateNumerator) * c.den, uint64_t(c.num) * t.mRateDenominator);
        EXPECT_EQ(t.mFlags & kAudioFileDD_TimecodeRateAssumed, 0u);
    }
}

TEST(Timecode, FilesWithoutOneOrWithARateOfNothingHaveNone) {
    const std::string plain = ddtest::Fixture(
        "tc_none.mov", "ffmpeg -nostdin -v error -f lavfi -i sine=d=1 -c:a aac -y {out}");
    // A timecode entry whose frames a second are 0: no timecode a host could use.
    std::vector<uint8_t> bytes =
        ddtest::ReadFile(MovWithTimecode("tc_zero_src.mov", "25", "10:00:00:00"));
    const std::string tmcd = "tmcd";
    bool patched = false;
    for (size_t i = 0; i + 30 < bytes.size(); ++i) {
        // The sample entry: its size (0x24 or more) before the type, then 6 + 2 + 4 + 4 bytes
        // to the timescale.
        if (std::equal(tmcd.begin(), tmcd.end(), bytes.begin() + long(i)) && i >= 4 &&
            bytes[i - 4] == 0 && bytes[i - 3] == 0 && bytes[i - 2] == 0 && bytes[i - 1] >= 0x22 &&
            bytes[i + 11] == 1) {
            bytes[i + 28] = 0;  // frames a second
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    const std::string zero = ddtest::FixtureBytes("tc_zero.mov", bytes);
    for (const std::string& path : {plain, zero}) {
        SCOPED_TRACE(path);
        attest::OpenFile f;
        ASSERT_EQ(attest::OpenPath(path, &f.file), noErr);
        AudioFileDD_Timecode t{};
        UInt32 size = sizeof t;
        EXPECT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_StartTimecode, &size, &t),
                  kAudioFileUnsupportedPropertyError);
    }
}

}  // namespace

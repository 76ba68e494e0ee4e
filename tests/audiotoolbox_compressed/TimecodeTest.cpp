// The start timecode a file carries ('ddtm'), against ffprobe's reading of the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AtTest.h"
#include "TestSupport.h"
#include "ByteBuilder.h"

namespace {

// Makes a one-second QuickTime file with a tone and a small video at the given rate, and has
// ffmpeg store the start timecode in it. The timecode stays in single quotes because the
// drop-frame form holds a semicolon, which a shell would take as the end of the command.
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
    // A semicolon before the frames marks drop-frame counting, so both separators are covered, at
    // whole and at 1001-based rates. The rate is given twice: as ffmpeg's option, and as the
    // numerator and denominator the property must report.
    const Case cases[] = {
        {"tc_df2997.mov", "30000/1001", "01:02:03;04", 30000, 1001},
        {"tc_25.mov", "25", "10:00:00:00", 25, 1},
        {"tc_df5994.mov", "60000/1001", "23:59:59;58", 60000, 1001},
        {"tc_24.mov", "24", "00:00:10:23", 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument picks out the data streams, where ffprobe reports a QuickTime timecode
        // track's tag.
        audiofiles::ExpectTimecodeAsProbed(MovWithTimecode(c.name, c.rate, c.timecode), c.timecode,
                                           c.num, c.den,
                                           "-select_streams d -show_entries stream_tags=timecode");
    }
}

// Both ways of having no usable timecode must end in the same error: a file with no entry at all,
// and one whose entry is present but counts 0 frames a second.
TEST(Timecode, FilesWithoutOneOrWithARateOfNothingHaveNone) {
    const std::string plain = ddtest::Fixture(
        "tc_none.mov", "ffmpeg -nostdin -v error -f lavfi -i sine=d=1 -c:a aac -y {out}");
    // A timecode entry whose frames a second are 0: no timecode a host could use.
    std::vector<uint8_t> bytes =
        ddtest::ReadFile(MovWithTimecode("tc_zero_src.mov", "25", "10:00:00:00"));
    const std::string tmcd = "tmcd";
    bool patched = false;
    // The bound keeps the furthest byte touched, i + 28, inside the file. The four letters alone
    // are not enough to go by, since QuickTime also uses them as a handler type and a track
    // reference. The zero high size bytes, the minimum size and the data reference index of 1 at i
    // + 11 single out the sample entry.
    for (size_t i = 0; i + 30 < bytes.size(); ++i) {
        // The sample entry: its size (0x24 or more) before the type, then 6 + 2 + 4 + 4 bytes
        // to the timescale.
        if (std::equal(tmcd.begin(), tmcd.end(), bytes.begin() + long(i)) && i >= 4 &&
            bytes[i - 4] == 0 && bytes[i - 3] == 0 && bytes[i - 2] == 0 && bytes[i - 1] >= 0x22 &&
            bytes[i + 11] == 1) {
            // From the type at i: 4 bytes of type, 6 reserved, 2 of index, 4 reserved and 4 of
            // flags put the timescale at i + 20. The frame duration follows at i + 24 and this
            // one-byte count at i + 28.
            bytes[i + 28] = 0;  // frames a second
            patched = true;
        }
    }
    // If no entry matched, the fixture is at fault and not the reader, so the test stops here.
    ASSERT_TRUE(patched);
    const std::string zero = ddtest::FixtureBytes("tc_zero.mov", bytes);
    for (const std::string& path : {plain, zero}) {
        SCOPED_TRACE(path);
        audiofiles::OpenFile f;
        ASSERT_EQ(audiofiles::OpenPath(path, &f.file), noErr);
        AudioFileDD_Timecode t{};
        UInt32 size = sizeof t;
        EXPECT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_StartTimecode, &size, &t),
                  kAudioFileUnsupportedPropertyError);
    }
}

// A chunk appended to a RIFF file, its size and the RIFF size set.
void AppendChunk(std::vector<uint8_t>& riff, const char* id, const std::string& body) {
    // The size written is the body's own length, without the pad byte.
    const uint32_t size = uint32_t(body.size());
    ddtest::AppendTag(riff, id);
    ddtest::AppendLE(riff, size, 4);
    riff.insert(riff.end(), body.begin(), body.end());
    // RIFF chunks start on even offsets. The "30000/1001" and "DF" text is 127 bytes long, so its
    // size field says 127 while the file grows by 8 + 127 + 1 = 136.
    if (size & 1) riff.push_back(0);
    // Comes last, because the RIFF size counts everything after its first 8 bytes, the pad
    // included.
    ddtest::PutLE(riff, 4, riff.size() - 8, 4);
}

std::string Ixml(const char* rate, const char* flag) {
    return std::string("<?xml version=\"1.0\"?><BWFXML><SPEED><TIMECODE_RATE>") + rate +
           "</TIMECODE_RATE><TIMECODE_FLAG>" + flag + "</TIMECODE_FLAG></SPEED></BWFXML>";
}

// A broadcast WAVE's time reference (samples since midnight, as ffprobe reads it) at the rate
// iXML states, after the audio as recorders write it, or at 25 frames a second when none is.
TEST(Timecode, BroadcastWaveTimeReferenceAtItsIxmlRate) {
    struct Case {
        const char* name;
        uint64_t reference;  // at 48 kHz
        const char* rate;    // iXML's; null: none
        const char* flag;
        const char* timecode;
        UInt32 num, den;
    };
    // At 25 frames a second a frame is 1920 samples, and at 24 it is 2000. One hour at 30000/1001
    // is 107892 whole frames: drop-frame counting labels that 01:00:00;00, while plain counting by
    // 30 gives 3596 seconds and 12 frames, 00:59:56:12.
    const Case cases[] = {
        {"bwf_25_assumed.wav", 3600ull * 48000 + 48000 * 2 + 1920 * 3, nullptr, "", "01:00:02:03",
         25, 1},
        {"bwf_2997_df.wav", 3600ull * 48000, "30000/1001", "DF", "01:00:00;00", 30000, 1001},
        {"bwf_2997_ndf.wav", 3600ull * 48000, "30000/1001", "NDF", "00:59:56:12", 30000, 1001},
        {"bwf_24.wav", 10ull * 3600 * 48000 + 48000 * 30 + 2000 * 5, "24", "NDF", "10:00:30:05", 24,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string made = ddtest::Fixture(
            std::string("src_") + c.name,
            "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.2:sample_rate=48000 -write_bext 1 "
            "-metadata time_reference=" +
                std::to_string(c.reference) + " -y {out}");
        std::vector<uint8_t> bytes = ddtest::ReadFile(made);
        if (c.rate) AppendChunk(bytes, "iXML", Ixml(c.rate, c.flag));
        const std::string path = ddtest::FixtureBytes(c.name, bytes);
        // Confirms that the appended chunk left the time reference readable, so a wrong timecode
        // below comes from the conversion.
        EXPECT_EQ(ddtest::RunOutput("ffprobe -v error -show_entries format_tags=time_reference "
                                    "-of default=noprint_wrappers=1:nokey=1 " +
                                    ddtest::Quote(path)),
                  std::to_string(c.reference) + "\n");
        audiofiles::OpenFile f;
        ASSERT_EQ(audiofiles::OpenPath(path, &f.file), noErr);
        AudioFileDD_Timecode t{};
        UInt32 size = sizeof t;
        ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_StartTimecode, &size, &t),
                  noErr);
        EXPECT_EQ(audiofiles::TimecodeText(t), c.timecode);
        EXPECT_EQ(t.mRateNumerator, c.num);
        EXPECT_EQ(t.mRateDenominator, c.den);
        // The flag must tell a stated rate from the fallback: set when there was no iXML, clear
        // otherwise.
        EXPECT_EQ((t.mFlags & kAudioFileDD_TimecodeRateAssumed) != 0, c.rate == nullptr);
    }
}

// A time reference of a day or more is no time of day.
TEST(Timecode, ATimeReferenceBeyondADayIsNone) {
    // 4147200000 is 24 x 3600 x 48000, exactly one day, so this checks the first value out of
    // range. It still fits in 32 bits.
    const std::string path = ddtest::Fixture(
        "bwf_beyond.wav",
        "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.2:sample_rate=48000 -write_bext 1 "
        "-metadata time_reference=4147200000 -y {out}");
    audiofiles::OpenFile f;
    ASSERT_EQ(audiofiles::OpenPath(path, &f.file), noErr);
    AudioFileDD_Timecode t{};
    UInt32 size = sizeof t;
    EXPECT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_StartTimecode, &size, &t),
              kAudioFileUnsupportedPropertyError);
}

}  // namespace

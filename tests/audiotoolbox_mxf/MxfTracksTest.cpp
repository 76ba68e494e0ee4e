// MXF's track table as AudioFile lists it ('ddtl'), the start of each track on the material
// package's timeline, and the timecode component's start ('ddtm') against ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AtTest.h"
#include "MxfFixtures.h"
#include "TestSupport.h"
#include "containers/mxf/MxfTracks.h"

namespace {

TEST(MxfTracks, FourMonoTracksAreListedAsTheMaterialPackageHasThem) {
    audiofiles::OpenFile f;
    ASSERT_EQ(audiofiles::OpenPath(mxftest::MakeFixture("mxf_s24_4tracks_2997.mxf"), &f.file),
              noErr);
    const std::vector<AudioFileDD_TrackDescription> tracks = audiofiles::TrackList(f.file);
    ASSERT_EQ(tracks.size(), 4u);
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        const AudioFileDD_TrackDescription& t = tracks[i];
        // The material package's numbers: its timecode and picture tracks come first.
        EXPECT_EQ(t.mTrackID, i + 3);
        EXPECT_EQ(t.mFormat.mFormatID, kAudioFormatLinearPCM);
        EXPECT_EQ(t.mFormat.mSampleRate, 48000);
        EXPECT_EQ(t.mFormat.mChannelsPerFrame, 1u);
        EXPECT_EQ(t.mFormat.mBitsPerChannel, 24u);
        // 60 units at 30000/1001 Hz, all starting with the picture.
        ASSERT_GT(t.mDurationScale, 0u);
        EXPECT_DOUBLE_EQ(double(t.mDurationValue) / t.mDurationScale, 60 * 1001 / 30000.0);
        EXPECT_EQ(t.mStartValue, 0);
        const UInt32 flags =
            kAudioFileDD_TrackEnabled | (i == 0 ? UInt32(kAudioFileDD_TrackDefault) : 0u);
        EXPECT_EQ(t.mFlags, flags);
        EXPECT_STREQ(t.mName, "");
    }
}

// A structure as a camera's file has it: the picture from the timeline's start, a sound track
// whose clip comes after 2 units of filler, and one whose origin puts 0.04 s before the
// timeline's zero (so that it starts the timeline); names on the material or the source track.
TEST(MxfTracks, StartsAreOnTheMaterialTimelineFromTheEarliestTrack) {
    using namespace ddat;
    MxfStructure s;
    MxfUmid sourceId{};
    sourceId[31] = 1;
    auto clip = [&](uint32_t track, int64_t duration) {
        MxfComponent c;
        c.kind = kMxfSourceClip;
        c.package = sourceId;
        c.trackId = track;
        c.duration = duration;
        return c;
    };
    MxfComponent filler;
    filler.kind = kMxfFiller;
    filler.duration = 2;
    MxfPackage material;
    material.material = true;
    material.tracks = {
        {1, 0, "", {25, 1}, 0, MxfDataKind::kPicture, 50, {clip(1, 50)}},
        {2, 0, "Boom", {25, 1}, 0, MxfDataKind::kSound, 52, {filler, clip(2, 50)}},
        {3, 0, "", {48000, 1}, 1920, MxfDataKind::kSound, 96000, {clip(3, 96000)}},
    };
    MxfPackage source;
    source.umid = sourceId;
    source.tracks = {
        {1, 0x15010500, "", {25, 1}, 0, MxfDataKind::kPicture, 50, {}},
        {2, 0x16020300, "Left", {25, 1}, 0, MxfDataKind::kSound, 50, {}},
        {3, 0x16020301, "Right", {48000, 1}, 0, MxfDataKind::kSound, 96000, {}},
    };
    s.packages = {material, source};
    s.essence = {{sourceId, 1, 2}};
    const std::vector<MxfSoundTrack> sounds = FindSoundTracks(s);
    ASSERT_EQ(sounds.size(), 2u);
    const std::vector<TrackDescription> d = DescribeMxfTracks(s, sounds);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].id, 2u);
    EXPECT_EQ(d[0].name, "Boom");
    // 2 units of 1/25 s after a zero 0.04 s before the picture.
    EXPECT_EQ(d[0].start.scale, 25u);
    EXPECT_EQ(d[0].start.value, 3);
    EXPECT_EQ(d[0].duration.value, 52);
    EXPECT_EQ(d[1].id, 3u);
    EXPECT_EQ(d[1].name, "Right");
    EXPECT_EQ(d[1].start.value, 0);
    EXPECT_EQ(d[1].duration.scale, 48000u);
    EXPECT_EQ(d[1].duration.value, 96000);
}

TEST(MxfTimecode, TheTimecodeComponentsStartAsFfprobeReadsIt) {
    struct Case {
        const char* name;
        const char* rate;
        const char* timecode;
        UInt32 num, den;
    };
    const Case cases[] = {
        {"mxf_tc_25.mxf", "25", "10:00:00:00", 25, 1},
        {"mxf_tc_2997.mxf", "30000/1001", "01:02:03;04", 30000, 1001},
        {"mxf_tc_5994.mxf", "60000/1001", "23:59:59;58", 60000, 1001},
        {"mxf_tc_50.mxf", "50", "00:00:10:49", 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ddtest::Fixture(
            c.name, std::string("ffmpeg -nostdin -v error -f lavfi -i color=s=32x32:d=0.5:r=") +
                        c.rate + " -f lavfi -i sine=d=0.5:r=48000 -c:v mpeg2video -c:a pcm_s16le " +
                        "-timecode '" + c.timecode + "' -f mxf -y {out}");
        audiofiles::ExpectTimecodeAsProbed(path, c.timecode, c.num, c.den,
                                           "-show_entries format_tags=timecode");
    }
}

TEST(MxfTimecode, AFileWithoutATimecodeTrackHasNone) {
    // ffmpeg's OP-Atom audio file keeps a timecode track; a patched one names it no timecode:
    // its data definition made that of data.
    const std::string path =
        mxftest::Patched("mxf_tc_none.mxf", "mxf_atom_s16.mxf", [](std::vector<uint8_t>& b) {
            const std::vector<uint8_t> timecode = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                                   0x01, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00};
            for (size_t at : mxftest::FindAll(b, timecode)) b[at + 11] = 0x03;
            // And its component no timecode component.
            const std::vector<uint8_t> key = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                              0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x14, 0x00};
            for (size_t at : mxftest::FindAll(b, key)) b[at + 14] = 0x09;
        });
    audiofiles::OpenFile f;
    ASSERT_EQ(audiofiles::OpenPath(path, &f.file), noErr);
    AudioFileDD_Timecode t{};
    UInt32 size = sizeof t;
    EXPECT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_StartTimecode, &size, &t),
              kAudioFileUnsupportedPropertyError);
}

}  // namespace

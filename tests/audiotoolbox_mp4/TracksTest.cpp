// Files of several audio tracks: the track table as AudioFile lists it ('ddtl'), and each
// track read once it is chosen ('ddct'), against ffmpeg's decode of that track.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AtTest.h"
#include "Fixtures.h"
#include "TestSupport.h"

namespace {

// A picture and three AAC tracks of one tone each, in three languages.
std::string ThreeTrackMov() {
    return ddtest::Fixture(
        "tracks_three.mov",
        "ffmpeg -nostdin -v error -f lavfi -i color=s=64x64:d=1 -f lavfi -i sine=f=440:d=1 "
        "-f lavfi -i sine=f=660:d=1 -f lavfi -i sine=f=880:d=1 -map 0 -map 1 -map 2 -map 3 "
        "-c:v mpeg4 -c:a aac -b:a 96k -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra "
        "-metadata:s:a:2 language=spa -y {out}");
}

UInt32 CurrentTrack(AudioFileID file) {
    UInt32 track = 99, size = sizeof track;
    EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDD_CurrentTrack, &size, &track), noErr);
    return track;
}

TEST(Tracks, EverySoundTrackIsListedWithItsLanguageAndFlags) {
    audiofiles::OpenFile f;
    ASSERT_EQ(audiofiles::OpenPath(ThreeTrackMov(), &f.file), noErr);
    const std::vector<AudioFileDD_TrackDescription> tracks = audiofiles::TrackList(f.file);
    ASSERT_EQ(tracks.size(), 3u);
    UInt32 count = 0, size = sizeof count;
    ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_AudioTrackCount, &size, &count),
              noErr);
    EXPECT_EQ(count, 3u);
    const char* languages[] = {"eng", "fra", "spa"};
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(tracks[i].mLanguage, languages[i]);
        EXPECT_EQ(tracks[i].mFormat.mFormatID, kAudioFormatMPEG4AAC);
        EXPECT_EQ(tracks[i].mFormat.mSampleRate, 44100);
        EXPECT_EQ(tracks[i].mFormat.mChannelsPerFrame, 1u);
        ASSERT_GT(tracks[i].mDurationScale, 0u);
        EXPECT_NEAR(double(tracks[i].mDurationValue) / tracks[i].mDurationScale, 1.0, 0.05);
        // The picture is no audio track: the ids are the file's, not counted from the audio.
        EXPECT_EQ(tracks[i].mTrackID, i + 2);
    }
    // One track of each kind plays by default; the others are listed, not played.
    EXPECT_EQ(tracks[0].mFlags, UInt32(kAudioFileDD_TrackEnabled | kAudioFileDD_TrackDefault));
    EXPECT_EQ(tracks[1].mFlags & kAudioFileDD_TrackDefault, 0u);
    EXPECT_EQ(CurrentTrack(f.file), 0u);
}

TEST(Tracks, EachTrackChosenDecodesAsFfmpegDecodesIt) {
    const std::string path = ThreeTrackMov();
    for (UInt32 track = 0; track < 3; ++track) {
        SCOPED_TRACE(track);
        audiofiles::OpenFile f;
        ASSERT_EQ(audiofiles::OpenPath(path, &f.file), noErr);
        ASSERT_EQ(
            AudioFileSetProperty(f.file, kAudioFilePropertyDD_CurrentTrack, sizeof track, &track),
            noErr);
        EXPECT_EQ(CurrentTrack(f.file), track);
        ASSERT_EQ(audiofiles::WrapFloat(f.file, &f.ext), noErr);
        const std::vector<float> ours = audiofiles::ReadAll(f.ext, 1);
        int status = -1;
        const std::string raw =
            ddtest::RunOutput("ffmpeg -nostdin -v error -i " + ddtest::Quote(path) +
                                  " -map 0:a:" + std::to_string(track) + " -f f32le -",
                              &status);
        ASSERT_EQ(status, 0);
        std::vector<float> theirs(raw.size() / sizeof(float));
        std::memcpy(theirs.data(), raw.data(), theirs.size() * sizeof(float));
        // ffmpeg drops the priming as the edit list says, but not the padding at the end.
        ASSERT_EQ(ours.size(), 44100u);
        ASSERT_GE(theirs.size(), ours.size());
        EXPECT_GT(compressedfiles::SnrDb(theirs.data(), ours.data(), ours.size()), 90.0);
        // The track's own tone (lavfi's sine is at an eighth of full scale), and not another's.
        for (UInt32 other = 0; other < 3; ++other) {
            const double level =
                ddtest::ToneAmplitude(ours, 1, 0, 440.0 + 220.0 * other, 44100, 4096, 40000);
            if (other == track)
                EXPECT_GT(level, 0.1);
            else
                EXPECT_LT(level, 0.01);
        }
    }
}

TEST(Tracks, TheTrackIsChangedOnlyWhileNothingReadsThroughIt) {
    audiofiles::OpenFile f;
    ASSERT_EQ(audiofiles::OpenPath(ThreeTrackMov(), &f.file), noErr);
    UInt32 track = 3;
    EXPECT_EQ(AudioFileSetProperty(f.file, kAudioFilePropertyDD_CurrentTrack, sizeof track, &track),
              kAudio_ParamError);
    EXPECT_EQ(AudioFileSetProperty(f.file, kAudioFilePropertyDD_CurrentTrack, 2, &track),
              kAudioFileBadPropertySizeError);
    EXPECT_EQ(AudioFileSetProperty(f.file, kAudioFilePropertyDataFormat, sizeof track, &track),
              kAudioFileOperationNotSupportedError);
    ASSERT_EQ(audiofiles::WrapFloat(f.file, &f.ext), noErr);
    track = 1;
    EXPECT_EQ(AudioFileSetProperty(f.file, kAudioFilePropertyDD_CurrentTrack, sizeof track, &track),
              kAudioFileOperationNotSupportedError);
    track = 0;  // the one read already
    EXPECT_EQ(AudioFileSetProperty(f.file, kAudioFilePropertyDD_CurrentTrack, sizeof track, &track),
              noErr);
    ExtAudioFileDispose(f.ext);
    f.ext = nullptr;
    track = 2;
    EXPECT_EQ(AudioFileSetProperty(f.file, kAudioFilePropertyDD_CurrentTrack, sizeof track, &track),
              noErr);
    EXPECT_EQ(CurrentTrack(f.file), 2u);
}

}  // namespace

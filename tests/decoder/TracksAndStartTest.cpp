// Where the audio sits and which audio is read: the file's tracks, the choice of one before or
// after the open, the audio's start against the picture, and the recording's timecode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

// A picture and three AAC tracks of one tone each, in three languages.
std::string ThreeTrackMov() {
    // The tones differ (440, 660 and 880 Hz), so comparing samples shows which track was really
    // read. The picture is mapped first, but audio tracks are counted on their own, from 0.
    return ddtest::Fixture(
        "dec_tracks_three.mov",
        "ffmpeg -nostdin -v error -f lavfi -i color=s=64x64:d=1 -f lavfi -i sine=f=440:d=1 "
        "-f lavfi -i sine=f=660:d=1 -f lavfi -i sine=f=880:d=1 -map 0 -map 1 -map 2 -map 3 "
        "-c:v mpeg4 -c:a aac -b:a 96k -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra "
        "-metadata:s:a:2 language=spa -y {out}");
}

// ffmpeg's decode of one audio track, without the padding after its end.
std::vector<float> FfmpegTrack(const std::string& path, int track, std::size_t frames) {
    // Counts frames as samples, which holds because the tracks used here are mono.
    int status = -1;
    const std::string raw =
        ddtest::RunOutput("ffmpeg -nostdin -v error -i " + ddtest::Quote(path) +
                              " -map 0:a:" + std::to_string(track) + " -f f32le -",
                          &status);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function must return
    // one. After a failure the comparison goes on with whatever was decoded.
    EXPECT_EQ(status, 0);
    // The division drops an incomplete sample at the end of the output, and the copy below takes
    // only whole floats.
    std::vector<float> out(raw.size() / sizeof(float));
    std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
    // AAC is coded in whole packets, so the decode can run past the real end; a shorter decode is
    // left as it is.
    if (out.size() > frames) out.resize(frames);
    return out;
}

TEST(DecoderTracks, EveryTrackIsListedAndEachCanBeChosenAfterTheOpen) {
    const std::string path = ThreeTrackMov();
    Decoder decoder;
    ASSERT_EQ(OpenByPath(decoder, path), kResultSuccess);
    const moxcore::Vector<AudioTrackInfo> tracks = decoder.GetAudioTracks();
    ASSERT_EQ(tracks.size(), 3u);
    const char16_t* languages[] = {u"eng", u"fra", u"spa"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tracks[i].language, languages[i]);
        EXPECT_EQ(tracks[i].codecID, 0x61616320u);  // 'aac '
        EXPECT_EQ(tracks[i].sampleRate, 44100);
        EXPECT_EQ(tracks[i].channels, 1u);
        // The listing may be off by 1 percent, 441 frames. Once a track is selected, its duration
        // must be exactly 44100.
        EXPECT_NEAR(double(tracks[i].durationFrames), 44100, 441);
        EXPECT_EQ(tracks[i].isDefault, i == 0);
    }
    EXPECT_EQ(decoder.GetSelectedAudioTrack(), 0u);
    EXPECT_EQ(decoder.GetAudioTrackCount(), 3u);
    // Goes down to 0 so that every selection is a real change from the track before, and so that
    // track 0 is the one that must survive the refused index after the loop.
    for (int track : {2, 1, 0}) {
        SCOPED_TRACE(track);
        ASSERT_EQ(decoder.SelectAudioTrack(std::uint32_t(track)), kResultSuccess);
        EXPECT_EQ(decoder.GetSelectedAudioTrack(), std::uint32_t(track));
        ASSERT_EQ(decoder.GetDuration(), 44100);
        int result = -1;
        // No new Open comes between the selection and this read: the choice takes effect on the
        // open decoder at once.
        const std::vector<float> ours = ReadFrames(decoder, 1, 0, 44100, 4096, &result);
        EXPECT_EQ(result, kResultSuccess);
        EXPECT_TRUE(SamplesMatch(ours, FfmpegTrack(path, track, 44100), 1e-6));
    }
    // An index the file does not have: refused, and the track read stays.
    EXPECT_EQ(decoder.SelectAudioTrack(3), kResultGeneralError);
    EXPECT_EQ(decoder.GetSelectedAudioTrack(), 0u);
    int result = -1;
    // Reading again shows that the samples still come from track 0, not just that the index is
    // unchanged.
    EXPECT_TRUE(SamplesMatch(ReadFrames(decoder, 1, 0, 4096, 4096, &result),
                             FfmpegTrack(path, 0, 4096), 1e-6));
}

TEST(DecoderTracks, ATrackChosenBeforeTheOpenIsTheOneOpened) {
    const std::string path = ThreeTrackMov();
    Decoder decoder;
    // With no file open there is nothing to check the index against, so it is accepted and kept
    // for the open.
    ASSERT_EQ(decoder.SelectAudioTrack(1), kResultSuccess);
    EXPECT_EQ(decoder.GetSelectedAudioTrack(), 1u);
    ASSERT_EQ(OpenByPath(decoder, path), kResultSuccess);
    EXPECT_EQ(decoder.GetSelectedAudioTrack(), 1u);
    int result = -1;
    // Blocks of 1000 frames do not line up with AAC's packets of 1024, so reads begin and end
    // inside packets.
    EXPECT_TRUE(SamplesMatch(ReadFrames(decoder, 1, 0, 44100, 1000, &result),
                             FfmpegTrack(path, 1, 44100), 1e-6));

    Decoder beyond;
    // An index that is too high is accepted here as well; the open is what refuses it, where
    // SelectAudioTrack itself refuses it on an open file.
    ASSERT_EQ(beyond.SelectAudioTrack(3), kResultSuccess);
    EXPECT_EQ(OpenByPath(beyond, path), kResultGeneralError);
}

TEST(DecoderStart, TheAudiosPlaceAgainstThePicture) {
    struct Case {
        const char* name;
        const char* command;
        // The audio's delay times the sample rate: 1 s gives 44100 and 0.5 s gives 22050. It is 0
        // when the audio comes first or there is no picture.
        std::int64_t start;  // frames at 44.1 kHz
    };
    // ALAC has no priming, so the first delivered sample is the first the fixture delayed.
    const Case cases[] = {
        {"dec_start_late.mp4",
         "ffmpeg -nostdin -v error -f lavfi -i color=s=32x32:d=3 -itsoffset 1 -f lavfi -i "
         "sine=d=2 -c:v mpeg4 -c:a alac -y {out}",
         44100},
        {"dec_start_late.mov",
         "ffmpeg -nostdin -v error -f lavfi -i color=s=32x32:d=3 -itsoffset 0.5 -f lavfi -i "
         "sine=d=2 -c:v mpeg4 -c:a alac -y {out}",
         22050},
        // The picture starts late: the audio starts the timeline.
        {"dec_start_early.mov",
         "ffmpeg -nostdin -v error -itsoffset 1 -f lavfi -i color=s=32x32:d=3 -f lavfi -i "
         "sine=d=2 -c:v mpeg4 -c:a alac -y {out}",
         0},
        {"dec_start_none.wav", "sox -n -r 44100 -c 1 -b 16 {out} synth 0.5 sine 440", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder decoder;
        ASSERT_EQ(OpenByPath(decoder, ddtest::Fixture(c.name, c.command)), kResultSuccess);
        // Within a tick of the movie's millisecond timescale.
        EXPECT_NEAR(double(decoder.GetStartFrame()), double(c.start), 44.1);
    }
    // A decoder that never opened a file answers 0 rather than failing.
    Decoder closed;
    EXPECT_EQ(closed.GetStartFrame(), 0);
}

TEST(DecoderTimecode, TheRecordingsTimecodeAsFfprobeGivesIt) {
    const std::string path = ddtest::Fixture(
        "dec_timecode.mov",
        "ffmpeg -nostdin -v error -f lavfi -i sine=d=1 -f lavfi -i color=s=32x32:d=1:r=30000/1001 "
        "-c:v mpeg4 -c:a aac -timecode '01:02:03;04' -y {out}");
    Decoder decoder;
    Timecode t;
    // Without an open file there is no timecode to give.
    EXPECT_FALSE(decoder.GetStartTimecode(t));
    ASSERT_EQ(OpenByPath(decoder, path), kResultSuccess);
    ASSERT_TRUE(decoder.GetStartTimecode(t));
    EXPECT_EQ(t.hours, 1u);
    EXPECT_EQ(t.minutes, 2u);
    EXPECT_EQ(t.seconds, 3u);
    EXPECT_EQ(t.frames, 4u);
    // The semicolon before the frames in '01:02:03;04' is what marks drop-frame.
    EXPECT_TRUE(t.dropFrame);
    EXPECT_TRUE(t.rateStated);
    // Cross-multiplied, so any fraction equal to 30000/1001 passes, whether or not it is reduced.
    EXPECT_EQ(t.rateNumerator * 1001u, t.rateDenominator * 30000u);

    Decoder none;
    ASSERT_EQ(OpenByPath(none, ThreeTrackMov()), kResultSuccess);
    // Only the return value counts here: t was filled by the first decoder and may still hold its
    // timecode.
    EXPECT_FALSE(none.GetStartTimecode(t));
}

}  // namespace

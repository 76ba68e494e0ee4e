// Where the audio starts: the PTS of the first frame its bufstream receives. Where the first
// PES packets carry no PTS (a recording cut before one that does), their frames still come
// first, so the start lies that many frames before the first PTS: where ffprobe puts the first
// frame of the file before the cut.
#include <gtest/gtest.h>

#include <cstdlib>

#include "McDemuxDriver.h"
#include "McDemuxFixtures.h"
#include "TestSupport.h"
#include "TsDamage.h"

namespace demuxfixtures {
namespace {

using namespace tsdamage;

mp2dmux_stream_format AudioOf(const std::string& path) {
    Demux d;
    EXPECT_EQ(d.Open(path), 0) << path;
    StreamRef s;
    EXPECT_TRUE(d.ChooseAudio(&s)) << path;
    return s.format;
}

// ffprobe's first PTS of the stream with that PID, in 90 kHz ticks.
int64_t FfprobeFirstPts(const std::string& path, uint32_t pid) {
    const std::string out = ddtest::RunOutput(
        "ffprobe -v error -show_entries stream=id,start_pts -of csv=p=0 " + ddtest::Quote(path));
    const std::string id = Hex(pid) + ",";
    const size_t at = out.find(id);
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + id.size());
}

TEST(SurveyStart, FramesBeforeTheFirstTimestampPlayBeforeIt) {
    const std::string dir = ddtest::TempDir("survey-start");
    for (const Source& s : Sources()) {
        if (s.packet == 0) continue;  // (the damage is done to transport packets)
        SCOPED_TRACE(s.name);
        const mp2dmux_stream_format whole = AudioOf(s.path);
        const int64_t first = FfprobeFirstPts(s.path, s.pid);
        EXPECT_EQ(int64_t(whole.start_pts), first);
        EXPECT_EQ(int64_t(whole.first_frame_pts), first);

        std::vector<uint8_t> bytes = ddtest::ReadFile(s.path);
        TakeAwayFirstPts(bytes, s, 2);
        const std::string path = dir + "/cut" + s.path.substr(s.path.rfind('.'));
        ddtest::WriteFile(path, bytes.data(), bytes.size());
        const mp2dmux_stream_format cut = AudioOf(path);
        EXPECT_GT(int64_t(cut.start_pts), first);
        // Within a tick: the frames' samples fall between the clock's ticks.
        EXPECT_NEAR(double(cut.first_frame_pts), double(first), 1.0);
    }
}

}  // namespace
}  // namespace demuxfixtures

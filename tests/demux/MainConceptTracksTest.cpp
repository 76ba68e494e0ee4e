// The MPEG-2 demuxer's track list and starts from the demux library's records: the order of
// the tracks, and the start of each on its programme's 33-bit 90 kHz clock, wrapped or not.
#include <gtest/gtest.h>

#include <cstring>

#include "MainConceptSupport/MainConceptTracks.h"

namespace {

using MainConceptSupport::ListTracks;
using MainConceptSupport::ProgramRecords;
using MainConceptSupport::StartOf;

constexpr std::int64_t kWrap = std::int64_t(1) << 33;

mp2dmux_stream_format Stream(std::uint8_t kind, std::uint32_t format, std::int64_t pts,
                             std::uint32_t id = 0) {
    mp2dmux_stream_format f{};
    f.stream_id = id;
    f.kind = kind;
    f.format = format;
    f.sample_rate = 48000;
    f.channels = 2;
    f.start_pts = pts;
    f.first_frame_pts = kind == MP2DMUX_KIND_AUDIO ? pts : -1;
    f.duration = 27000000;
    return f;
}

mp2dmux_stream_format Video(std::int64_t pts) {
    return Stream(MP2DMUX_KIND_VIDEO, MP2DMUX_FORMAT_MPEG2_VIDEO, pts);
}
mp2dmux_stream_format Audio(std::int64_t pts, std::uint32_t format = MP2DMUX_FORMAT_AC3) {
    return Stream(MP2DMUX_KIND_AUDIO, format, pts);
}

ProgramRecords Program(std::vector<mp2dmux_stream_format> streams) {
    ProgramRecords p;
    p.streams = std::move(streams);
    p.info.stream_count = std::int32_t(p.streams.size());
    return p;
}

TEST(MainConceptTracks, StartsOnTheProgrammesClock) {
    const struct Case {
        const char* name;
        std::vector<mp2dmux_stream_format> others;
        mp2dmux_stream_format audio;
        std::optional<std::int64_t> ticks;  // from the programme's zero; nothing: left out
    } cases[] = {
        {"a second after the picture", {Video(126000)}, Audio(216000), 90000},
        {"the picture just short of the wrap", {Video(kWrap - 45000)}, Audio(45000), 90000},
        {"the sound first", {Video(126000)}, Audio(36000), 0},
        {"the sound first, across the wrap", {Video(36000)}, Audio(kWrap - 54000), 0},
        {"another track first", {Video(126000), Audio(100000)}, Audio(216000), 116000},
        // Subtitles and data need not keep to the programme's clock.
        {"subtitles far off",
         {Video(126000), Stream(MP2DMUX_KIND_SUBTITLE, MP2DMUX_FORMAT_DVB_SUBTITLE, 3000000000)},
         Audio(216000),
         90000},
        {"no other stream", {}, Audio(216000), 0},
        // No start from which every other lies ahead by less than half the clock's range.
        {"a third of the range apart", {Video(0), Audio(kWrap / 3)}, Audio(2 * kWrap / 3), {}},
        {"half the range apart", {Video(0)}, Audio(kWrap / 2), {}},
        {"no timestamp", {Video(126000)}, Audio(-1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRecords program = Program(c.others);
        program.streams.push_back(c.audio);
        std::string problem;
        const auto start = StartOf(program, c.audio, problem);
        ASSERT_EQ(start.has_value(), c.ticks.has_value()) << problem;
        if (c.ticks) {
            EXPECT_EQ(*start, boost::rational<long long>(*c.ticks, 90000));
            EXPECT_TRUE(problem.empty());
        } else {
            EXPECT_FALSE(problem.empty());
        }
    }
}

// The sound's own first timestamp belongs to a later frame than the first one served: the
// frames before it count, and frames of unknown length before it leave the start unknown.
TEST(MainConceptTracks, TheFirstFrameServedStartsTheSound) {
    mp2dmux_stream_format audio = Audio(216000);
    audio.first_frame_pts = 216000 - 2880;  // a frame of 1536 samples at 48 kHz earlier
    ProgramRecords program = Program({Video(126000), audio});
    std::string problem;
    EXPECT_EQ(StartOf(program, audio, problem), boost::rational<long long>(87120, 90000));
    audio.first_frame_pts = -1;
    program.streams[1] = audio;
    EXPECT_FALSE(StartOf(program, audio, problem));
    EXPECT_NE(problem.find("unknown length"), std::string::npos) << problem;
}

TEST(MainConceptTracks, TheDemuxersProgrammeFirstThenTheOthers) {
    mp2dmux_stream_format opus = Audio(90000, MP2DMUX_FORMAT_OTHER_AUDIO);
    mp2dmux_stream_format moved = Audio(90000);  // the AC-3 under a new PID after a PMT change
    moved.continues = 0x200;
    std::vector<ProgramRecords> programs = {
        Program({Video(90000), opus}),
        Program({Audio(90000, MP2DMUX_FORMAT_AAC_ADTS), opus,
                 Audio(90000, MP2DMUX_FORMAT_MPEG_LAYER2)}),
        Program({Stream(MP2DMUX_KIND_AUDIO, MP2DMUX_FORMAT_AC3, 90000, 0x200), moved}),
    };
    std::memcpy(programs[1].streams[2].language, "deu", 3);
    const MainConceptSupport::ListedTracks listed = ListTracks(programs);
    const struct {
        std::int32_t program, stream;
        std::uint32_t format;
    } expected[] = {
        {1, 0, MP2DMUX_FORMAT_AAC_ADTS},    {1, 2, MP2DMUX_FORMAT_MPEG_LAYER2},
        {1, 1, MP2DMUX_FORMAT_OTHER_AUDIO}, {0, 1, MP2DMUX_FORMAT_OTHER_AUDIO},
        {2, 0, MP2DMUX_FORMAT_AC3},
    };
    ASSERT_EQ(listed.tracks.size(), std::size(expected));
    ASSERT_EQ(listed.places.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listed.places[i].program, expected[i].program);
        EXPECT_EQ(listed.places[i].stream, expected[i].stream);
        EXPECT_EQ(listed.tracks[i].streamType, expected[i].format);
        EXPECT_EQ(listed.tracks[i].isDefault, i == 0);
        // (against a rational: Boost 1.74 compares one with an int without end)
        EXPECT_EQ(listed.tracks[i].duration, boost::rational<long long>(1));
    }
    EXPECT_EQ(listed.tracks[1].language, "deu");

    // Nothing the demuxer hands on: the tracks are listed, none is the default.
    const MainConceptSupport::ListedTracks none = ListTracks({Program({Video(0), opus})});
    ASSERT_EQ(none.tracks.size(), 1u);
    EXPECT_FALSE(none.tracks[0].isDefault);
}

}  // namespace

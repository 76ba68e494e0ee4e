// A container too big to be read whole at open gets its audio duration from the timestamps at
// its end, checked against the frames they lead to: it comes out as the count that a whole
// read gives, on the sample grid, past one wild timestamp and past a tail of zeros.
#include <gtest/gtest.h>

#include "McDemuxDriver.h"
#include "TestSupport.h"
#include "TsDamage.h"

namespace demuxfixtures {
namespace {

using namespace tsdamage;

int64_t DurationOf(const std::string& path, const mp2dmux_limits* limits) {
    Demux d(nullptr, limits);
    EXPECT_EQ(d.Open(path), 0) << path;
    StreamRef s;
    if (!d.ChooseAudio(&s)) return -1;
    return s.format.duration;
}

TEST(SurveyDuration, EndTimestampsGiveTheCountedLength) {
    // Small limits make the survey read the start and the end only.
    mp2dmux_limits tail{};
    tail.survey_bytes = 64 * 1024;
    tail.tail_bytes = 16 * 1024;
    const std::string dir = ddtest::TempDir("survey-duration");
    for (const Source& s : Sources()) {
        ASSERT_FALSE(s.path.empty()) << s.name;
        const auto bytes = ddtest::ReadFile(s.path);
        const int64_t counted = DurationOf(s.path, nullptr);
        EXPECT_EQ(DurationOf(s.path, &tail), counted) << s.name;
        const double frame = double(s.frame) * 27e6 / double(s.rate);

        std::vector<uint8_t> zeros = bytes;
        zeros.resize(bytes.size() + 3 * 1024 * 1024, 0);  // a card copied only in part
        const std::string zpath = dir + "/zeros" + s.path.substr(s.path.rfind('.'));
        ddtest::WriteFile(zpath, zeros.data(), zeros.size());
        EXPECT_EQ(DurationOf(zpath, &tail), counted) << s.name << ": zeros at the end";
        EXPECT_EQ(DurationOf(zpath, nullptr), counted) << s.name << ": zeros at the end, whole";

        if (s.packet == 188) {
            // The audio moves to a new PID halfway: the end shows it only there.
            std::vector<uint8_t> moved = bytes;
            ASSERT_GT(RewritePmtFrom(moved, moved.size() / 2, 1, s.pid, s.pid + 1, 0), 0);
            const std::string mpath = dir + "/moved.ts";
            ddtest::WriteFile(mpath, moved.data(), moved.size());
            EXPECT_NEAR(double(DurationOf(mpath, &tail)), double(counted), frame)
                << s.name << ": new PID";
            Demux whole(nullptr, &tail), clean(nullptr, &tail);
            StreamRef a, b;
            ASSERT_EQ(whole.Open(mpath), 0);
            ASSERT_EQ(clean.Open(s.path), 0);
            ASSERT_TRUE(whole.ChooseAudio(&a) && clean.ChooseAudio(&b));
            std::vector<uint8_t> got, want;
            whole.Drain(a, 65536, &got);
            clean.Drain(b, 65536, &want);
            EXPECT_TRUE(got == want)
                << s.name << ": new PID, " << got.size() << " bytes of " << want.size();
        }
        for (const Damage& d : Damages()) {
            if (d.ts_only && s.packet == 0) continue;
            std::vector<uint8_t> copy = bytes;
            d.apply(copy, s);
            const std::string path = dir + "/" + std::to_string(&d - Damages().data()) +
                                     s.path.substr(s.path.rfind('.'));
            ddtest::WriteFile(path, copy.data(), copy.size());
            EXPECT_NEAR(double(DurationOf(path, &tail)), double(DurationOf(path, nullptr)), frame)
                << s.name << ": " << d.name;
        }
    }
}

}  // namespace
}  // namespace demuxfixtures

// A stream's timestamps followed against its frames: a bad timestamp is passed over, a real
// jump is followed once a second timestamp confirms it, and the 33-bit clock wraps.
#include <gtest/gtest.h>

#include "Clock.h"

namespace mcdemux {
namespace {

constexpr int64_t kFrame = 1536;  // AC-3 at 48 kHz: 32 ms, 2880 ticks of 90 kHz
constexpr int64_t kTicks = 2880;

TEST(ClockTest, BadTimestampsArePassedOverAndRealJumpsFollowed) {
    const int64_t top = kPtsMask + 1;
    const struct {
        const char* name;
        std::vector<int64_t> pts;  // of frames 0, 1, 2, ... (-1: none)
        std::vector<bool> followed;
    } cases[] = {
        {"steady", {9000, 9000 + kTicks, 9000 + 2 * kTicks}, {true, true, true}},
        {"within the tolerance",
         {9000, 9000 + kTicks + 700, 9000 + 2 * kTicks - 700},
         {true, true, true}},
        {"one wild timestamp",
         {9000, 900000, 9000 + 2 * kTicks, 9000 + 3 * kTicks},
         {true, false, true, true}},
        {"a jump, confirmed",
         {9000, 900000, 900000 + kTicks, 900000 + 2 * kTicks},
         {true, false, true, true}},
        {"a jump back, confirmed", {900000, 9000, 9000 + kTicks}, {true, false, true}},
        {"two wild ones that disagree",
         {9000, 900000, 5000000, 9000 + 3 * kTicks},
         {true, false, false, true}},
        {"the clock wraps", {top - kTicks, 0, kTicks}, {true, true, true}},
    };
    for (const auto& c : cases) {
        ClockFollower clock;
        clock.SetRate(48000, kFrame);
        for (size_t i = 0; i < c.pts.size(); ++i)
            EXPECT_EQ(clock.Follow(c.pts[i], int64_t(i) * kFrame), c.followed[i])
                << c.name << ", frame " << i;
    }
}

TEST(ClockTest, AfterLostDataATimestampIsTakenAsItIs) {
    ClockFollower clock;
    clock.SetRate(48000, kFrame);
    ASSERT_TRUE(clock.Follow(9000, 0));
    // Three frames lost: the next timestamp lies ahead of the frames served by as many.
    EXPECT_EQ(clock.Ahead(9000 + 4 * kTicks, kFrame), 3 * kFrame);
    EXPECT_TRUE(clock.Follow(9000 + 4 * kTicks, kFrame, true));
    EXPECT_EQ(clock.pts(), 9000 + 4 * kTicks);
    EXPECT_EQ(clock.at(), kFrame);
    // Without a rate nothing is followed.
    ClockFollower none;
    EXPECT_FALSE(none.Follow(9000, 0));
    EXPECT_FALSE(none.following());
}

TEST(ClockTest, ToleranceIsHalfAFrameAndAtLeastTenMilliseconds) {
    ClockFollower clock;
    clock.SetRate(48000, kFrame);
    EXPECT_EQ(clock.tolerance(), kFrame / 2);
    clock.SetRate(48000, 256);  // E-AC-3 of one block
    EXPECT_EQ(clock.tolerance(), 480);
    EXPECT_EQ(PtsSamples(kPtsMask, 90, 48000), 49);  // across the wrap: 91 ticks
    EXPECT_EQ(PtsSamples(90000, 0, 48000), -48000);
}

}  // namespace
}  // namespace mcdemux

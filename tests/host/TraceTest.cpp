// The host's trace facility and the per-site cache every trace site of the system uses.
#include "host/moxcore/Debug.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Utilities/Trace/TraceSite.h"

namespace {

namespace debug = moxcore::debug;

struct Record {
    int level;
    std::string category;
    std::string text;
};

// Captures records while alive and leaves the facility as it found it.
class TraceCapture {
public:
    TraceCapture() {
        // Clearing the levels first gives each test the same start, whatever an earlier one set.
        debug::ClearTraceLevels();
        debug::SetTraceSink([this](int level, std::string_view category, std::string_view text) {
            // The views are copied into strings because the records are looked at long after the
            // sink call has returned.
            records.push_back({level, std::string(category), std::string(text)});
        });
    }
    ~TraceCapture() {
        // The sink holds a pointer to this object, so it has to be removed before records is
        // destroyed.
        debug::SetTraceSink(nullptr);
        debug::ClearTraceLevels();
    }
    std::vector<Record> records;
};

TEST(TraceFacility, LevelsPerCategoryAndDefault) {
    TraceCapture capture;
    EXPECT_FALSE(debug::TraceEnabled("appleaudiotoolbox", 5, true));  // off until set
    // A level admits everything up to itself: with 6 set, 5 and 6 are on and 7 is off.
    debug::SetTraceLevel("appleaudiotoolbox", 6);
    EXPECT_TRUE(debug::TraceEnabled("appleaudiotoolbox", 5, true));
    EXPECT_TRUE(debug::TraceEnabled("appleaudiotoolbox", 6, true));
    EXPECT_FALSE(debug::TraceEnabled("appleaudiotoolbox", 7, true));
    EXPECT_FALSE(debug::TraceEnabled("MCCallback", 5, true));

    // "*" sets the level for categories that have none of their own.
    debug::SetTraceLevel("*", 8);
    EXPECT_TRUE(debug::TraceEnabled("MCCallback", 8, true));
    // The same question with false as the last argument is answered no, although level 8 is
    // covered by "*".
    EXPECT_FALSE(debug::TraceEnabled("MCCallback", 8, false));
    EXPECT_FALSE(debug::TraceEnabled("appleaudiotoolbox", 7, true));  // its own level wins

    // Level 0 is still the category's own setting: it switches the category off and does not fall
    // back to the 8 of "*".
    debug::SetTraceLevel("appleaudiotoolbox", 0);
    EXPECT_FALSE(debug::TraceEnabled("appleaudiotoolbox", 5, true));
}

TEST(TraceFacility, EveryConfigurationChangeMovesTheCount) {
    TraceCapture capture;
    // Only inequality is checked below, so the size of the step is left open.
    const auto c0 = debug::TraceChangeCount();
    debug::SetTraceLevel("FFMPEGParser", 6);
    const auto c1 = debug::TraceChangeCount();
    debug::ClearTraceLevels();
    const auto c2 = debug::TraceChangeCount();
    EXPECT_NE(c0, c1);
    EXPECT_NE(c1, c2);
    EXPECT_EQ(c2, debug::TraceChangeCount());  // and nothing else does
}

TEST(TraceFacility, RecordsGoToStandardErrorWithALineEach) {
    // Without a sink, records go to standard error. TraceCapture is not used here, as its sink
    // would take them.
    debug::SetTraceSink(nullptr);
    testing::internal::CaptureStderr();
    // This text brings its own line break and gets no second one; the next has none and gets one
    // added.
    debug::Trace(6, "appleaudiotoolbox", " Input Format: 2 ch\n");
    debug::Trace(5, "MCCallback", std::u16string_view(u"err_printf: caf\u00E9"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "appleaudiotoolbox(6):  Input Format: 2 ch\n"
              "MCCallback(5): err_printf: caf\xC3\xA9\n");
}

TEST(TraceSite, AsksAgainOnlyWhenTheConfigurationChanged) {
    TraceCapture capture;
    static Utilities::TraceSite site("appleaudiotoolbox", 6);
    // The query count is shared by the whole process, so the checks below compare with this
    // starting value.
    const auto q0 = debug::TraceEnabledQueryCount();
    EXPECT_FALSE(site.Enabled());
    EXPECT_FALSE(site.Enabled());
    EXPECT_FALSE(site.Enabled());
    // Three looks cost one query: a cached "off" is reused just like a cached "on".
    EXPECT_EQ(debug::TraceEnabledQueryCount(), q0 + 1);

    // Changing a level makes the cached answer stale. The next look asks once more, and the one
    // after it uses the new answer.
    debug::SetTraceLevel("appleaudiotoolbox", 6);
    EXPECT_TRUE(site.Enabled());
    EXPECT_TRUE(site.Enabled());
    EXPECT_EQ(debug::TraceEnabledQueryCount(), q0 + 2);

    // Level 5 lies below the site's 6, so the fresh query turns the site off again.
    debug::SetTraceLevel("appleaudiotoolbox", 5);
    EXPECT_FALSE(site.Enabled());
    EXPECT_EQ(debug::TraceEnabledQueryCount(), q0 + 3);
}

TEST(TraceSite, ComposesTextOnlyWhenEnabled) {
    TraceCapture capture;
    int composed = 0;
    auto compose = [&composed] {
        ++composed;
        return std::string("Client Format: 2 ch\n");
    };
    for (int i = 0; i < 3; ++i) {
        // This is a single trace site passed three times. The first pass finds it off and composes
        // nothing; then the level is set, so passes two and three compose and record, which makes
        // 2.
        DD_TRACE("appleaudiotoolbox", 6, compose());
        if (i == 0) debug::SetTraceLevel("appleaudiotoolbox", 6);
    }
    EXPECT_EQ(composed, 2);
    // The count has to hold before records[0] is read, so a mismatch ends the test here.
    ASSERT_EQ(capture.records.size(), 2u);
    EXPECT_EQ(capture.records[0].level, 6);
    EXPECT_EQ(capture.records[0].category, "appleaudiotoolbox");
    EXPECT_EQ(capture.records[0].text, "Client Format: 2 ch\n");
}

TEST(TraceSite, ThreadsSeeTheLatestConfiguration) {
    TraceCapture capture;
    static Utilities::TraceSite site("FFMPEGParser", 7);
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) (void)site.Enabled();
        });
    // Even steps set 8, which turns this level 7 site on, and odd steps set 0, which turns it off.
    // The last step, 199, is odd, so the run ends with the site off.
    for (int i = 0; i < 200; ++i) debug::SetTraceLevel("FFMPEGParser", i % 2 ? 0 : 8);
    stop = true;
    // The readers use the local stop flag, so they must have ended before the test returns;
    // destroying a thread that was not joined would also end the program.
    for (auto& th : readers) th.join();
    // The last setting (0) is the one every later look sees.
    EXPECT_FALSE(site.Enabled());
    debug::SetTraceLevel("FFMPEGParser", 7);
    EXPECT_TRUE(site.Enabled());
}

}  // namespace

// Assertion reports: what they say, and the per-site silence flag.
#include "host/moxcore/Debug.h"

#include <string>

#include <gtest/gtest.h>

namespace {

namespace debug = moxcore::debug;

// Makes one report with fixed texts and returns what it wrote to stderr. Only the flag differs
// between calls, so the flag alone decides whether two calls count as the same site. An empty
// result means the report was silenced.
std::string Report(debug::AssertSilenceFlag* flag) {
    testing::internal::CaptureStderr();
    debug::BreakAfterAssertDialog(flag, "inBuffer != NULL", "MC Deallocating NULL pointer",
                                  "MainConceptSupport/API/Inc/MCMPEGRCFunction", 69,
                                  "void (anonymous namespace)::DeAllocateMemory(void *)");
    return testing::internal::GetCapturedStderr();
}

TEST(BreakAfterAssertDialog, ReportsEverythingAndContinues) {
    debug::AssertSilenceFlag flag{false};
    // The count covers the whole process, so only its growth is checked.
    const auto before = debug::AssertionCount();
    const std::string text = Report(&flag);
    for (const char* part : {"inBuffer != NULL", "MC Deallocating NULL pointer",
                             "MainConceptSupport/API/Inc/MCMPEGRCFunction:69",
                             "void (anonymous namespace)::DeAllocateMemory(void *)"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_EQ(debug::AssertionCount(), before + 1);
}

// A site's first report sets its flag, and the flag then mutes that site alone. A muted report is
// not counted either: three calls here, one of them muted, raise the count by two.
TEST(BreakAfterAssertDialog, SiteFlagSilencesTheRestOfTheProcess) {
    debug::SetAssertPolicy(debug::AssertPolicy::kReportOncePerSite);
    debug::AssertSilenceFlag site{false}, other{false};
    const auto before = debug::AssertionCount();
    EXPECT_FALSE(Report(&site).empty());
    EXPECT_TRUE(site.load());
    EXPECT_TRUE(Report(&site).empty());
    EXPECT_FALSE(Report(&other).empty());  // another site still reports
    EXPECT_EQ(debug::AssertionCount(), before + 2);

    // A flag that is already set mutes even the first report.
    debug::AssertSilenceFlag preset{true};
    EXPECT_TRUE(Report(&preset).empty());

    // Under this policy the flag is neither obeyed nor set, so both calls report and it stays
    // false.
    debug::SetAssertPolicy(debug::AssertPolicy::kReportAlways);
    debug::AssertSilenceFlag loud{false};
    EXPECT_FALSE(Report(&loud).empty());
    EXPECT_FALSE(Report(&loud).empty());
    EXPECT_FALSE(loud.load());
    // The policy is shared by the whole process, so the next test must find the one-per-site
    // setting again.
    debug::SetAssertPolicy(debug::AssertPolicy::kReportOncePerSite);
}

// Without a flag there is nowhere to remember silence, and each missing text must be tolerated.
// The fixed heading must still appear.
TEST(BreakAfterAssertDialog, NullTextsAndNoFlagAreSafe) {
    testing::internal::CaptureStderr();
    debug::BreakAfterAssertDialog(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Assertion failed"), std::string::npos);
    // The answer depends on how the test runs; asking must simply work.
    (void)debug::IsDebuggerAttached();
}

}  // namespace

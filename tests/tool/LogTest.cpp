// FFmpeg's own log lines: never on standard error unasked, under the trace category "libav" when
// asked. A 7.1 AAC makes libavcodec's decoder warn about its channel configuration.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

using tooltest::Divarado;

std::string WarnedAbout() {
    return ddtest::Fixture("tool_log_71.m4a",
                           "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -af "
                           "\"pan=7.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0|c6=c0|c7=c0\" -c:a aac "
                           "{out}");
}

constexpr char kWarning[] = "Assuming an incorrectly encoded 7.1 channel layout";

TEST(ToolLog, FfmpegsLinesReachStandardErrorOnlyAsTheTrace) {
    const std::string in = WarnedAbout();
    ASSERT_FALSE(in.empty());
    // ffmpeg's own decode says it, so the file does make libavcodec talk.
    EXPECT_NE(ddtest::RunOutput("ffmpeg -nostdin -i " + ddtest::Quote(in) + " -f null - 2>&1")
                  .find(kWarning),
              std::string::npos);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", in},
                                                 {"-q", "info", "--json", in},
                                                 {"decode", in, "-o", "-", "--raw"},
                                                 {"--trace", "libav:5", "info", in},
                                                 {"--trace", "appleaudiotoolbox:6", "info", in}}) {
        SCOPED_TRACE(args.back() + " " + args.front());
        const tooltest::Run run = Divarado(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err.find(kWarning), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(" @ 0x"), std::string::npos) << run.err;
    }
    // A warning is information, level 6, in its own category, with libavcodec's prefix.
    for (const char* trace : {"libav:6", "*:8"}) {
        SCOPED_TRACE(trace);
        const tooltest::Run traced = Divarado({"--trace", trace, "info", in});
        EXPECT_EQ(traced.status, 0);
        EXPECT_NE(traced.err.find(std::string("libav(6): [aac @ 0x")), std::string::npos)
            << traced.err;
        EXPECT_NE(traced.err.find(kWarning), std::string::npos) << traced.err;
    }
}

}  // namespace

// The command line: help on every command, bad usage as exit status 2, the demo, traces.
#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Version.h"
#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

using tooltest::Divarado;

TEST(ToolUsage, HelpOnEveryCommand) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"help"},
                                                 {"info", "--help"},
                                                 {"decode", "--help"},
                                                 {"demo", "--help"},
                                                 {"decode", "x.wav", "--help"}}) {
        SCOPED_TRACE(args.back());
        const tooltest::Run run = Divarado(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("Usage: divarado"), std::string::npos);
        EXPECT_TRUE(run.err.empty());
    }
}

TEST(ToolUsage, BadUsageExitsWithTwoAndSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    for (const Case& c : {
             Case{{}, "Usage: divarado"},
             Case{{"transcode"}, "unknown command"},
             Case{{"help", "transcode"}, "unknown command 'transcode'"},
             Case{{"--verbose", "info"}, "unknown option"},
             Case{{"info"}, "no FILE"},
             Case{{"info", "--xml", "a.wav"}, "unknown option --xml"},
             Case{{"decode", "a.wav"}, "no OUT"},
             Case{{"decode", "-o", "out.wav"}, "no FILE"},
             Case{{"decode", "a.wav", "b.wav", "-o", "o.wav"}, "more than one FILE"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--block", "0"}, "--block"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--start", "-5"}, "--start"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--frames", "ten"}, "--frames"},
             Case{{"decode", "a.wav", "-o"}, "-o needs OUT"},
             Case{{"demo", "extra"}, "unexpected argument"},
             Case{{"--trace", "appleaudiotoolbox", "demo"}, "CATEGORY:LEVEL"},
             Case{{"--trace", "appleaudiotoolbox:high", "demo"}, "CATEGORY:LEVEL"},
             Case{{"--trace"}, "CATEGORY:LEVEL"},
             Case{{"--trace=nosuchcategory:5", "demo"}, "CATEGORY:LEVEL"},
             Case{{"demo", "--trace", "appleaudiotoolbox:9"}, "a level from 0 to 8"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--sample-format", "u8"}, "--sample-format"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--dither"}, "--dither needs an integer"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--frames=9", "--duration=1"}, "one or the"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--start", "1:60"}, "--start"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--duration", "5 s"}, "--duration"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--duration", "1.0000000001x"}, "--duration"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--start", "99999999999:00"}, "--start"},
             Case{{"info", "--type", "../x", "-"}, "--type needs an extension"},
             Case{{"encode", "a.wav", "-o", "a.m4a"},
                  "AAC in ADTS, named .aac or .adts; not a.m4a"},
             Case{{"encode", "a.wav", "-o", "a.aac", "--mode=vbr", "--bitrate=96"},
                  "not --bitrate"},
         }) {
        SCOPED_TRACE(c.says);
        const tooltest::Run run = Divarado(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

// One version, from the project's: the tool says the library's, which matches its headers.
// 'help COMMAND' is the command's own help.
TEST(ToolUsage, HelpOnACommand) {
    const tooltest::Run run = Divarado({"help", "encode"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Divarado({"encode", "--help"}).out);
    EXPECT_EQ(run.out.rfind("Usage: divarado encode IN -o OUT", 0), 0u) << run.out;
}

TEST(ToolUsage, VersionIsTheLibrarys) {
    const std::string want =
        std::string("divarado ") + DivaradoDudurIzudod::GetVersionString() + "\n";
    EXPECT_EQ(DivaradoDudurIzudod::GetVersionString(), std::string(DIVARADO_VERSION_STRING));
    EXPECT_EQ(std::to_string(DIVARADO_VERSION_MAJOR) + "." +
                  std::to_string(DIVARADO_VERSION_MINOR) + "." +
                  std::to_string(DIVARADO_VERSION_PATCH),
              DIVARADO_VERSION_STRING);
    for (const char* flag : {"--version", "-v"}) {
        const tooltest::Run run = Divarado({flag});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, want);
    }
}

// Values after '=' or as the next argument alike; -h, -q and -o as the short forms.
TEST(ToolUsage, OptionSpellings) {
    const std::string wav = tooltest::StereoWav();
    const tooltest::Run spaced =
        Divarado({"decode", wav, "-o", "-", "--raw", "--start", "100", "--frames", "50"});
    const tooltest::Run joined =
        Divarado({"decode", wav, "-o", "-", "--raw", "--start=100", "--frames=50"});
    const tooltest::Run quiet =
        Divarado({"-q", "decode", wav, "-o", "-", "--raw", "--start=100", "--frames", "50"});
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    EXPECT_EQ(spaced.out.size(), 50u * 2 * 4);
    EXPECT_EQ(joined.out, spaced.out);
    EXPECT_EQ(quiet.out, spaced.out);
    const tooltest::Run help = Divarado({"info", "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: divarado info", 0), 0u);
}

TEST(ToolUsage, DemoChecksItsOwnSignal) {
    const tooltest::Run run = Divarado({"demo"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("kResultSuccess (0)"), std::string::npos);
    EXPECT_NE(run.out.find("100 101 (Stereo)"), std::string::npos);
    EXPECT_NE(run.out.find("48000 frames, 1.000000 s"), std::string::npos);
    EXPECT_NE(run.out.find("All checks passed."), std::string::npos);
    EXPECT_EQ(run.out.find("FAILED"), std::string::npos);
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(ToolUsage, TraceShowsTheLibrarysTraceLines) {
    const std::string wav = ddtest::Fixture(
        "tool_stereo.wav", "sox -n -r 44100 -c 2 -b 16 {out} synth 0.2 sine 440 sine 660");
    // Before the command and after it alike.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--trace", "appleaudiotoolbox:6", "info", wav},
          {"info", "--trace=appleaudiotoolbox:6", wav}}) {
        const tooltest::Run run = Divarado(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.err.find(" Input Format: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Client Format: "), std::string::npos) << run.err;
    }
    // Level 5 shows errors only.
    const tooltest::Run quiet = Divarado({"--trace", "appleaudiotoolbox:5", "info", wav});
    EXPECT_EQ(quiet.err.find("Input Format"), std::string::npos) << quiet.err;
}

}  // namespace

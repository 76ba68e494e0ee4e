// The command line: help on every command, bad usage as exit status 2, the demo, traces.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "DivaradoDudurIzudod/Version.h"
#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

using tooltest::Divarado;

// Help has to win over missing arguments: the last case gives decode a FILE but no OUT, which is
// bad usage without --help, and still expects status 0.
TEST(ToolUsage, HelpOnEveryCommand) {
    // The first element alone spells out its type: the loop deduces the list's element type from
    // it, and the bare braces after it convert to that type.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"help"},
                                                 {"info", "--help"},
                                                 {"decode", "--help"},
                                                 {"demo", "--help"},
                                                 {"decode", "x.wav", "--help"}}) {
        SCOPED_TRACE(args.back());
        const tooltest::Run run = Divarado(args);
        EXPECT_EQ(run.status, 0);
        // Asked-for help goes to standard output and leaves standard error empty, the reverse of
        // what bad usage does in the next test.
        EXPECT_NE(run.out.find("Usage: divarado"), std::string::npos);
        EXPECT_TRUE(run.err.empty());
    }
}

// Nothing here creates a.wav or the other files named, and the expected texts are about the
// arguments, so the tool must report a bad argument before it reports a file it cannot open.
TEST(ToolUsage, BadUsageExitsWithTwoAndSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        // A part of the message, not the whole of it: an entry such as "--block" only asks that
        // the message name the option, while longer entries pin the wording.
        const char* says;
    };
    // Many cases are near misses of valid input. OptionSpellings below has --start take 100f, yet
    // 1.5f is refused here, and 5x and "5 s" begin with a good number, so a parser that stopped at
    // the first odd character would let them through. A new option with a value wants a case for a
    // missing value and one for a malformed value.
    for (const Case& c : {
             // No arguments at all print the usage line too, but as an error: on standard error
             // with status 2, where --help gives it on standard output with status 0.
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
             Case{{"decode", "a.wav", "-o"}, "-o/--output needs OUT"},
             Case{{"decode", "a.wav", "--output"}, "-o/--output needs OUT"},
             Case{{"decode", "a.wav", "-o", "o.flac"},
                  "OUT's extension names no kind of file decode writes: o.flac; name it .wav, "
                  ".rf64, .aif, .aiff, .caf or .raw (or give --raw)"},
             Case{{"decode", "a.wav", "-o", "o"}, "names no kind of file decode writes"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--frames", "0.05"},
                  "--frames needs a number"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--start", "5x"}, "--start needs a TIME"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--start", "1.5f"}, "--start needs a TIME"},
             Case{{"decode", "a.wav", "-o", "o.wav", "--type", "wav"},
                  "--type is for standard input ('-')"},
             Case{{"info", "--type", "mp3", "a.mp3"}, "--type is for standard input ('-')"},
             Case{{"info", "--stdin-limit", "lots", "-"}, "--stdin-limit needs a size"},
             Case{{"encode", "a.wav", "-o", "a.aac", "--quality", "1"},
                  "--quality is for --mode vbr; --mode cbr is driven by --bitrate"},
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
        // Standard output has to stay empty on an error because decode can write audio there (-o
        // -), and a message would end up among the samples.
        EXPECT_TRUE(run.out.empty());
    }
}

// One version, from the project's: the tool says the library's, which matches its headers.
// 'help COMMAND' is the command's own help.
TEST(ToolUsage, HelpOnACommand) {
    const tooltest::Run run = Divarado({"help", "encode"});
    EXPECT_EQ(run.status, 0);
    // The two spellings are compared by their full text, so neither can gain a line of its own.
    EXPECT_EQ(run.out, Divarado({"encode", "--help"}).out);
    // rfind with position 0 can match only at the start, so this is a "starts with" test. It also
    // keeps the comparison above from passing on two empty outputs.
    EXPECT_EQ(run.out.rfind("Usage: divarado encode IN -o OUT", 0), 0u) << run.out;
}

TEST(ToolUsage, VersionIsTheLibrarys) {
    // The whole output, line break included, so the flags may print nothing besides this one line.
    const std::string want =
        std::string("divarado ") + DivaradoDudurIzudod::GetVersionString() + "\n";
    // The function's answer comes from the library that was linked and the macro from the header
    // compiled in here, so a library and headers of different versions fail. Making one side a
    // std::string has the texts compared, not two addresses.
    EXPECT_EQ(DivaradoDudurIzudod::GetVersionString(), std::string(DIVARADO_VERSION_STRING));
    // The three numbers must spell the string exactly: 1, 2 and 3 go with "1.2.3", and a suffix
    // after the last number would fail.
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

// Values after '=' or as the next argument alike; -h, -q and -o as the short forms of --help,
// --quiet and --output.
TEST(ToolUsage, OptionSpellings) {
    const std::string wav = tooltest::StereoWav();
    // With -o - and --raw the samples alone reach standard output, with no file header, which lets
    // the runs be compared byte for byte and the size be worked out.
    const tooltest::Run spaced =
        Divarado({"decode", wav, "-o", "-", "--raw", "--start", "100f", "--frames", "50"});
    // In --output=- the lone dash is a value meaning standard output and must not be read as an
    // option.
    const tooltest::Run joined =
        Divarado({"decode", wav, "--output=-", "--raw", "--start=100f", "--frames=50"});
    const tooltest::Run quiet = Divarado(
        {"--quiet", "decode", wav, "--output", "-", "--raw", "--start=100f", "--frames", "50"});
    // The other two runs are measured against this one's output, so there is no point in going on
    // if it failed.
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    // 50 frames of 2 channels at 4 bytes a sample, 400 bytes: raw output is 4 bytes a sample when
    // no --sample-format is given.
    EXPECT_EQ(spaced.out.size(), 50u * 2 * 4);
    EXPECT_EQ(joined.out, spaced.out);
    EXPECT_EQ(quiet.out, spaced.out);
    const tooltest::Run help = Divarado({"info", "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: divarado info", 0), 0u);
}

TEST(ToolUsage, DemoChecksItsOwnSignal) {
    const tooltest::Run run = Divarado({"demo"});
    // The demo reports its failed checks in its own output, so both streams are printed when the
    // status is wrong.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("kResultSuccess (0)"), std::string::npos);
    EXPECT_NE(run.out.find("100 101 (Stereo)"), std::string::npos);
    EXPECT_NE(run.out.find("48000 frames, 1.000000 s"), std::string::npos);
    EXPECT_NE(run.out.find("All checks passed."), std::string::npos);
    // Looked for apart from the closing line, so that a failed check cannot hide behind a summary
    // that says all passed.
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
        // Trace lines go to standard error, which leaves the command's own output usable while
        // tracing.
        EXPECT_NE(run.err.find(" Input Format: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Client Format: "), std::string::npos) << run.err;
    }
    // Level 5 shows errors only.
    const tooltest::Run quiet = Divarado({"--trace", "appleaudiotoolbox:5", "info", wav});
    // The file and command are those of the loop above, so the missing line is down to the level
    // alone: 6 shows the formats, 5 does not.
    EXPECT_EQ(quiet.err.find("Input Format"), std::string::npos) << quiet.err;
}

}  // namespace

namespace {

// The options a help text describes: the names at the start of its option lines
// ("  -o, --output OUT  ...", "  --json  ...").
std::set<std::string> DescribedOptions(const std::string& help) {
    std::set<std::string> names;
    for (const std::string& line : tooltest::Lines(help)) {
        // Exactly two spaces and a dash open an option line. Deeper-indented continuation lines
        // and prose that mentions an option are passed over.
        if (line.rfind("  -", 0) != 0) continue;
        std::istringstream words(line);
        // Reads names until the first word without a dash: "  -o, --output OUT  ..." gives -o and
        // --output and stops at OUT, so options mentioned later in the description are not
        // counted. An extracted word is never empty, so word[0] exists.
        for (std::string word; words >> word && word[0] == '-';) {
            if (word.back() == ',') word.pop_back();
            names.insert(word);
        }
    }
    return names;
}

// The options the parser takes for a command, as the completion script lists them, without
// those every command inherits from the top level.
std::set<std::string> ParsedOptions(const std::string& script, const std::string& command) {
    // The start of the command's branch in the script's case statement, matched to the exact
    // indentation and line break. A change to the script's layout has to be repeated here.
    const std::string head = "        " + command + ")\n            opts=\"";
    const std::size_t at = script.find(head);
    // An empty set means the branch was not found; the caller asserts against it, so a changed
    // script shows up as that and not as a list of undescribed options.
    if (at == std::string::npos) return {};
    const std::size_t from = at + head.size();
    // substr takes a length, hence the subtraction of the start from the closing quote's position.
    std::istringstream words(script.substr(from, script.find('"', from) - from));
    std::set<std::string> names;
    // Leaves out what the top level's help describes for every command. -h and --help stay in the
    // set, and the caller removes them.
    for (std::string word; words >> word;)
        if (word != "--trace" && word != "-q" && word != "--quiet") names.insert(word);
    return names;
}

}  // namespace

// Every option a command's help describes is one its parser takes, and every one it takes is
// described (--help itself is the top level's to explain).
TEST(ToolUsage, EveryHelpDescribesExactlyTheOptionsItsCommandTakes) {
    const tooltest::Run completion = Divarado({"bash-completion"});
    ASSERT_EQ(completion.status, 0);
    // Written out by hand: a new command is compared with its help only once it is added here.
    for (const char* command : {"info", "decode", "encode", "caps", "formats", "demo"}) {
        SCOPED_TRACE(command);
        const tooltest::Run help = Divarado({command, "--help"});
        ASSERT_EQ(help.status, 0);
        std::set<std::string> parsed = ParsedOptions(completion.out, command);
        ASSERT_FALSE(parsed.empty()) << completion.out;
        parsed.erase("-h");
        parsed.erase("--help");
        // Comparing sets catches a difference in either direction, and neither the order nor a
        // repeated name matters.
        EXPECT_EQ(DescribedOptions(help.out), parsed) << help.out;
    }
    // The top level's own.
    const tooltest::Run top = Divarado({"--help"});
    // A new option for every command belongs in this set and in the names ParsedOptions leaves
    // out; otherwise each command's own help would be expected to describe it.
    EXPECT_EQ(DescribedOptions(top.out), (std::set<std::string>{"--trace", "-q", "--quiet", "-h",
                                                                "--help", "-v", "--version"}));
}

// The demo's help names each format it encodes, and the demo runs each.
TEST(ToolUsage, DemoHelpNamesEveryFormatItRuns) {
    const tooltest::Run help = Divarado({"demo", "--help"});
    const tooltest::Run top = Divarado({"--help"});
    // The names are looked for in both texts, so the top level's help has to keep up with the
    // demo's own.
    for (const char* format : {"AAC-LC", "HE-AAC", "HE-AAC v2"}) {
        EXPECT_NE(help.out.find(format), std::string::npos) << format << "\n" << help.out;
        EXPECT_NE(top.out.find(format), std::string::npos) << format << "\n" << top.out;
    }
}

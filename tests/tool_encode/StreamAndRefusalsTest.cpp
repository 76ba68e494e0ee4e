// `divarado encode --stream` against the path form, and the requests it refuses before
// making OUT.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolEncodeSupport.h"

namespace {

using namespace toolencode;
namespace fs = std::filesystem;

// The path form is the reference here: its file is read once per sample width, then compared with
// the streamed file and with two runs that write to standard output. A failed ASSERT leaves the
// whole test, so a broken first width means the second is not tried.
TEST(ToolEncodeStream, IsThePathFormsFileByteForByte) {
    const std::string dir = ddtest::TempDir("tool-stream");
    const std::string input = ToneWav("tones-44100-stereo.wav", 44100, "stereo", 2, 2.0, 0.25);
    ASSERT_FALSE(input.empty());
    for (const char* width : {"2", "3"}) {
        SCOPED_TRACE(width);
        const std::string whole = dir + "/whole.aac", streamed = dir + "/streamed.aac";
        ASSERT_EQ(Divarado({"encode", input, "-o", whole, "--sample-bytes", width}).status, 0);
        const ToolRun run =
            Divarado({"encode", input, "-o", streamed, "--stream", "--sample-bytes", width});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::uint8_t> a = ddtest::ReadFile(whole);
        // Two empty vectors compare equal, so without this check a pair of runs that wrote nothing
        // would pass.
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(ddtest::ReadFile(streamed) == a);
        // Standard output gets the same bytes, --stream or not.
        for (const char* stream : {"--stream", "--sample-bytes"}) {
            SCOPED_TRACE(stream);
            std::vector<std::string> args = {"encode", input, "-o", "-", "--sample-bytes", width};
            // --sample-bytes is already among the arguments and only labels the round without
            // --stream, so just one of the two rounds adds an option.
            if (std::string(stream) == "--stream") args.push_back(stream);
            const ToolRun toStdout = Divarado(args);
            ASSERT_EQ(toStdout.status, 0) << toStdout.err;
            // out holds the whole of standard output, so a status line printed there would break
            // the equality just as a wrong audio byte would.
            EXPECT_TRUE(toStdout.out == std::string(a.begin(), a.end()));
        }
    }
}

// HE-AAC through the tool: an HE-AAC file at the input's rate, and its streamed form the same
// file, the closing bytes included.
TEST(ToolEncodeStream, HEAACEncodesInBothForms) {
    const std::string dir = ddtest::TempDir("tool-aac1");
    const std::string input = ToneWav("tones-44100-stereo.wav", 44100, "stereo", 2, 2.0, 0.25);
    ASSERT_FALSE(input.empty());
    const std::string whole = dir + "/whole.aac", streamed = dir + "/streamed.aac";
    const ToolRun run =
        Divarado({"encode", input, "-o", whole, "--format", "AAC1", "--bitrate", "48"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ddtest::FfprobeStream(whole, "profile"), "HE-AAC");
    EXPECT_EQ(ddtest::FfprobeStream(whole, "sample_rate"), "44100");
    // The format is spelled in lower case here and in upper case above, so equal files also show
    // that the option's case makes no difference.
    ASSERT_EQ(Divarado({"encode", input, "-o", streamed, "--format", "aac1", "--bitrate", "48",
                        "--stream"})
                  .status,
              0);
    const std::vector<std::uint8_t> a = ddtest::ReadFile(whole);
    const std::vector<std::uint8_t> b = ddtest::ReadFile(streamed);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << a.size() << " vs " << b.size() << " bytes";
}

// Three groups of refusals share one folder, and their order matters. Settings the encoder cannot
// take come first, while the folder is still empty and is_empty can prove that no OUT was made.
// Then come OUT paths that cannot be written, then temporary directories that cannot be used. The
// last step checks that a file already at OUT survives a refusal.
TEST(ToolEncodeRefusals, WhatTheEncoderCannotTakeIsRefusedBeforeOutIsMade) {
    const std::string dir = ddtest::TempDir("tool-refuse");
    const std::string stereo = ToneWav("tones-44100-stereo.wav", 44100, "stereo", 2, 2.0, 0.25);
    const std::string seven = ToneWav("tones-48000-7.wav", 48000, "6.1", 7, 0.5, 0.1);
    const std::string odd = ToneWav("tones-7350-stereo.wav", 7350, "stereo", 2, 0.5, 0.1);
    ASSERT_FALSE(stereo.empty() || seven.empty() || odd.empty());
    // args starts with the input file. says is searched for inside the error text in the first
    // table, but is the complete reason in the folders table.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{stereo, "--bitrate", "100"},
         "cannot take 100 kbit/s; it takes 28, 32, 40, 48, 56, 64, 72, 80, 96, 112, 128, 144, "
         "160, 192, 224, 256, 288 or 320 kbit/s"},
        {{stereo, "--mode", "lta", "--bitrate", "500"}, "(lta) at 44100 Hz with 2 channels"},
        {{stereo, "--format", "AAC1", "--bitrate", "128"}, "it takes 24, 28, 32, 36, 40, 48"},
        {{stereo, "--format", "aac2", "--bitrate", "64"}, "it takes 16, 20, 24, 28 or 32"},
        {{seven}, "cannot take 7 channels; it takes 1, 2, 3, 4, 5, 6 or 8"},
        {{odd}, "cannot take 7350 Hz; it takes 8000, 11025"},
        {{stereo, "--format", "AAC1", "--mode", "vbr"},
         "cannot encode: HE-AAC has no quality-driven mode (vbr); it has cbr, lta and cvbr"},
        {{stereo, "--format", "AAC2", "--mode", "vbr", "--quality", "1"},
         "cannot encode: HE-AAC v2 has no quality-driven mode (vbr)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const std::string out = dir + "/out.aac";
        // The options and OUT go ahead of the case's own arguments, so the input file is parsed
        // after -o here. The folders loop below cannot share this line, since there OUT is the
        // thing that varies.
        std::vector<std::string> args{"encode", "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Divarado(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // This works only while nothing else is put in dir; the input WAVs come from ToneWav,
        // which is not given this folder.
        EXPECT_TRUE(fs::is_empty(dir)) << "a file was left behind";
    }
    // An OUT the folder will not take: the reason, before any encoding.
    const bool root = geteuid() == 0;  // a read-only folder is writable to root; /sys is not
    const std::string locked = root ? "/sys" : dir + "/locked";
    if (!root) {
        fs::create_directory(locked);
        // Read and execute without write lets the path be looked up but no file be created in it,
        // so the failure is about permission and not about a missing folder.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Each row is input, -o, OUT, which is why the loop below can take the path from args[2]. A
    // row with another order would make the expected message name the wrong argument.
    const Case folders[] = {
        {{stereo, "-o", dir + "/missing/out.aac"}, "cannot write: no folder " + dir + "/missing"},
        {{stereo, "-o", locked + "/out.aac"},
         "cannot write: Permission denied (in " + locked + ")"},
        {{stereo, "-o", dir}, "cannot write: is a folder"},
    };
    for (const Case& c : folders) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args{"encode"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Divarado(args);
        EXPECT_EQ(run.status, 1);
        // The comparison is exact, so the reason must be the only thing printed. For the first row
        // that is "divarado: ", then dir/missing/out.aac, then ": cannot write: no folder " and
        // dir/missing.
        EXPECT_EQ(run.err, "divarado: " + c.args[2] + ": " + c.says + "\n");
    }
    // The stream form's file goes to the temporary directory: the platform's reason, there.
    struct TempCase {
        std::string tmp;
        std::string says;
    };
    // dir/missing must still not exist at this point, so the first row also relies on the refused
    // encode above not having created it.
    for (const TempCase& c :
         {TempCase{dir + "/missing",
                   "the encoder cannot make its file: kResultFileOpenFailed (31)"},
          TempCase{locked, "the encoder cannot make its file: kResultPermissionDenied (23)"}}) {
        SCOPED_TRACE(c.tmp);
        int status = 0;
        // The command is built by hand because Divarado() offers no way to set TMPDIR for the run.
        // The order of the redirections matters: standard error is first joined to the captured
        // output and only then is standard output dropped. Swapped, both would go to /dev/null and
        // err would be empty.
        const std::string err = ddtest::RunOutput(
            "TMPDIR=" + ddtest::Quote(c.tmp) + " " + ddtest::Quote(DIVARADO_PATH) + " encode " +
                ddtest::Quote(stereo) + " --stream -o " + ddtest::Quote(dir + "/out.aac") +
                " 2>&1 >/dev/null",
            &status);
        EXPECT_EQ(status, 1);
        // rfind with position 0 can match only at the start, so this is a prefix test. The message
        // has to name a file under TMPDIR, not OUT, whose own folder is writable.
        EXPECT_EQ(err.rfind("divarado: " + c.tmp + "/", 0), 0u) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    // Removing an empty folder needs write permission on its parent only, so the mode set above
    // need not be restored. As root, locked is /sys and must be left alone.
    if (!root) fs::remove(locked);

    // An existing OUT is kept when the encoding is refused.
    const std::string kept = dir + "/kept.aac";
    ddtest::WriteFile(kept, "old", 3);
    // 1 kbit/s is below the lowest rate in the list expected above, 28, so the request is refused
    // for its settings while OUT itself is writable.
    EXPECT_EQ(Divarado({"encode", stereo, "-o", kept, "--bitrate", "1"}).status, 1);
    // Opening OUT for writing before checking the request would have cut the file to zero bytes,
    // which this comparison would show.
    EXPECT_EQ(ddtest::ReadFile(kept), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// Without --bitrate each format takes a bit rate of its own list for the input's rate and
// channels, where 128 kbit/s is in none of them; ffmpeg reads what it made.
TEST(ToolEncode, EachFormatHasADefaultBitRateOfItsOwn) {
    const std::string dir = ddtest::TempDir("tool-default-rate");
    const std::string stereo = ToneWav("tones-44100-stereo.wav", 44100, "stereo", 2, 2.0, 0.25);
    const std::string low = ToneWav("tones-8000-mono.wav", 8000, "mono", 1, 1.0, 0.1);
    struct Case {
        std::string input;
        const char* format;
        const char* profile;  // as ffprobe names it
        int kbps;             // the default's kbit/s
    };
    // The same stereo input gives 128, 64 and 32 kbit/s as the format changes, and the 8000 Hz
    // mono input gives 28 for plain AAC, so the default depends on both the format and the input.
    for (const Case& c : {Case{stereo, "AAC", "LC", 128}, Case{stereo, "AAC1", "HE-AAC", 64},
                          Case{stereo, "AAC2", "HE-AACv2", 32}, Case{low, "AAC", "LC", 28}}) {
        SCOPED_TRACE(std::string(c.format) + " " + c.input);
        const std::string out = dir + "/out.aac";
        const ToolRun run = Divarado({"encode", c.input, "-o", out, "--format", c.format});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ddtest::FfprobeStream(out, "profile"), c.profile);
        // The same bytes as that bit rate asked for.
        const std::string asked = dir + "/asked.aac";
        ASSERT_EQ(Divarado({"encode", c.input, "-o", asked, "--format", c.format, "--bitrate",
                            std::to_string(c.kbps)})
                      .status,
                  0);
        // ADTS headers state no bit rate, so the default is identified by encoding again with the
        // expected rate and comparing whole files. This relies on the encoder giving the same
        // bytes for the same settings.
        EXPECT_TRUE(ddtest::ReadFile(out) == ddtest::ReadFile(asked));
    }
}

// Exit status 2 stands for a command line that makes no sense and 1 for a sensible request that
// failed. in.wav is not created by this test, so getting 2 for it shows that the arguments are
// judged before the input is opened.
TEST(ToolEncodeRefusals, BadUsage) {
    const std::string dir = ddtest::TempDir("tool-usage");
    const std::string out = dir + "/out.aac";
    // Several rows pair options that are each valid alone: cvbr and the default mode refuse a
    // quality, and vbr refuses a bit rate. The out.m4a and out rows show that OUT's extension is
    // checked as well.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"encode"},
             {"encode", "in.wav"},
             {"encode", "in.wav", "-o", out, "--quality", "1"},
             {"encode", "in.wav", "-o", out, "--mode", "cvbr", "--quality", "2"},
             {"encode", "in.wav", "-o", out, "--format", "MP3"},
             {"encode", "in.wav", "-o", out, "--mode", "abr"},
             {"encode", "in.wav", "-o", out, "--quality", "3"},
             {"encode", "in.wav", "-o", out, "--sample-bytes", "8"},
             {"encode", "in.wav", "-o", out, "--bitrate", "x"},
             {"encode", "in.wav", "-o", out, "--bogus"},
             {"encode", "in.wav", "-o", dir + "/out.m4a"},
             {"encode", "in.wav", "-o", dir + "/out"},
             {"encode", "in.wav", "-o", out, "--mode", "vbr", "--bitrate", "128"},
             {"encode", "in.wav", "-o", out, "--type", "a/b"},
             {"caps"},
             {"caps", "MP3"},
             {"caps", "AAC", "--channels", "0"},
             {"formats", "extra"},
         }) {
        const ToolRun run = Divarado(args);
        EXPECT_EQ(run.status, 2) << args.back() << ": " << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos);
    }
    // One check after the loop is enough, since a file left by an earlier row would still be here.
    EXPECT_TRUE(fs::is_empty(dir));
    // The arguments are well formed this time and only the input is absent, hence status 1 instead
    // of 2.
    const ToolRun missing = Divarado({"encode", dir + "/missing.wav", "-o", out});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace

namespace {

TEST(ToolEncodeOutput, DevicesAreWrittenInPlaceLinksFollowedPermissionsKept) {
    const std::string dir = ddtest::TempDir("tool-out");
    const std::string input =
        toolencode::ToneWav("tones-44100-stereo.wav", 44100, "stereo", 2, 2.0, 0.25);
    ASSERT_FALSE(input.empty());
    for (const char* form : {"--sample-bytes", "--stream"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> args{"encode", input, "-o", "/dev/null", form};
        // --sample-bytes needs a value and --stream takes none, so only the first form gets
        // another argument.
        if (std::string(form) == "--sample-bytes") args.push_back("2");
        const toolencode::ToolRun run = toolencode::Divarado(args);
        EXPECT_EQ(run.status, 0) << run.err;
        struct stat st {};
        ASSERT_EQ(stat("/dev/null", &st), 0);
        // A tool that writes a temporary file and renames it over OUT could turn the device into a
        // regular file; it must still be a character device after both forms.
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    const std::string target = dir + "/target.aac", link = dir + "/link.aac";
    ddtest::WriteFile(target, "old", 3);
    // The mode is set explicitly so that the umask has no say in it, and 0640 differs from the
    // common default of 0644, so a newly created replacement would be noticed.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const toolencode::ToolRun run = toolencode::Divarado({"encode", input, "-o", link});
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat st {};
    // lstat looks at the link itself where stat would follow it, so this tells a kept link from
    // one replaced by a regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Two seconds at the default 128 kbit/s come to about 32000 bytes, so 10000 is a loose floor
    // that the three old bytes cannot reach.
    EXPECT_GT(st.st_size, 10000);
    // The two entries are the target and the link; a temporary file left beside them would make
    // three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

}  // namespace

namespace {

// A layout of speakers the Encoder's layout has no place for is refused, never taken in its
// order (quad's left would play from the centre, 2.1's LFE from the right); mono is mono
// whatever it is called.
TEST(ToolEncodeNotes, LayoutsWithoutAPlaceAreRefused) {
    const std::string dir = ddtest::TempDir("tool-notes");
    const std::string mono =
        toolencode::ToneWav("tones-44100-mono-short.wav", 44100, "mono", 1, 0.3, 0.1);
    const std::string quad =
        toolencode::ToneWav("tones-48000-quad-short.wav", 48000, "quad", 4, 0.3, 0.1);
    const std::string twoOne =
        toolencode::ToneWav("tones-48000-2.1-short.wav", 48000, "2.1", 3, 0.3, 0.1);
    struct Case {
        std::string input;
        int status;
        std::string err;
    };
    // The channel counts agree in both refused cases, so the labels decide. Quad's 104 and 105 are
    // not among 102 100 101 106, and 2.1's 103 is not among 102 100 101. The mono row expects an
    // empty error text, so a success must print nothing there.
    for (const Case& c :
         {Case{mono, 0, ""},
          Case{quad, 1,
               "divarado: " + quad +
                   ": cannot encode: the file's channels 100 101 104 105 (Quad) have no place in "
                   "the Encoder's layout 102 100 101 106 (4.0)\n"},
          Case{twoOne, 1,
               "divarado: " + twoOne +
                   ": cannot encode: the file's channels 100 101 103 (2.1) have no place in the "
                   "Encoder's layout 102 100 101 (3.0)\n"}}) {
        SCOPED_TRACE(c.input);
        const std::string out = dir + "/o.aac";
        const toolencode::ToolRun run = toolencode::Divarado({"encode", c.input, "-o", out});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        if (c.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
        // Mono's output has to go before the next case, whose check is that this same path does
        // not exist. For a refused case there is nothing to delete, and remove then just returns
        // false.
        std::filesystem::remove(out);
    }
}

}  // namespace

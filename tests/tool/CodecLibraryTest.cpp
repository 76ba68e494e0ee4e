// The tool on a machine whose libavcodec cannot be loaded: a file on the dynamic loader's path
// under the library's soname that is no library at all stands in for a broken or missing one.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

using tooltest::Divarado;

// "LD_LIBRARY_PATH=DIR" for a folder holding an empty libavcodec.so.59.
std::string BrokenCodecLibrary() {
    const std::string dir = ddtest::TempDir("tool-nolib");
    ddtest::WriteFile(dir + "/libavcodec.so.59", "", 0);
    return "LD_LIBRARY_PATH=" + ddtest::Quote(dir);
}

TEST(ToolCodecLibrary, ACompressedFileNamesTheLibraryThatCannotBeLoaded) {
    const std::string environment = BrokenCodecLibrary();
    const tooltest::Run run = Divarado(environment, {"info", tooltest::ToneMp3()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kResultNoDecoder (9)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Codec library missing: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("libavcodec.so.59"), std::string::npos) << run.err;
    // Nothing of the trace shows that --trace did not ask for.
    EXPECT_EQ(run.err.find("appleaudiotoolbox(5)"), std::string::npos) << run.err;

    // WAV needs no codec.
    const tooltest::Run wav = Divarado(environment, {"info", tooltest::StereoWav()});
    EXPECT_EQ(wav.status, 0) << wav.err;
}

// Asked for, the trace line shows as it happens, and the failure still says why.
TEST(ToolCodecLibrary, TracedTheLineShowsAsItHappens) {
    const tooltest::Run run = Divarado(
        BrokenCodecLibrary(), {"--trace", "appleaudiotoolbox:5", "info", tooltest::ToneMp3()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("appleaudiotoolbox(5): Codec library missing: "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("(Codec library missing: "), std::string::npos) << run.err;
}

// encode says once that the codec library is missing and why, and nothing of modes the format
// has or lacks, whatever was asked of it; nothing is made.
TEST(ToolCodecLibrary, EncodeSaysOnceThatTheCodecLibraryIsMissing) {
    const std::string environment = BrokenCodecLibrary();
    const std::string dir = ddtest::TempDir("tool-nolib-encode");
    for (const std::vector<std::string>& extra : {std::vector<std::string>{},
                                                  {"--format", "AAC1", "--mode", "vbr"},
                                                  {"--mode", "lta"},
                                                  {"--format", "AAC2", "--bitrate", "32"}}) {
        SCOPED_TRACE(extra.empty() ? "default" : extra.back());
        std::vector<std::string> args = {"encode", tooltest::StereoWav(), "-o", dir + "/out.aac"};
        args.insert(args.end(), extra.begin(), extra.end());
        const tooltest::Run run = Divarado(environment, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("divarado: " + tooltest::StereoWav() +
                                    ": cannot encode: the codec library is missing: ",
                                0),
                  0u)
            << run.err;
        EXPECT_NE(run.err.find("libavcodec.so.59"), std::string::npos) << run.err;
        EXPECT_EQ(tooltest::Lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.err.find("mode"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("missing", run.err.find("missing") + 1), std::string::npos)
            << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace

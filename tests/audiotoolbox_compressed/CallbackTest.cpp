// Elementary streams served through the AudioFile callbacks, as the demuxers serve them: the
// open looks at no more than a 64 KiB prefix, later reads go strictly forward from the first
// byte, a short read or -39 ends the stream, and the samples are those of the same file
// opened by path.
#include <filesystem>

#include "Fixtures.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

struct StreamCase {
    const char* file;      // a case of Cases()
    AudioFileTypeID hint;  // what a demuxer passes (content decides)
};

class Stream : public ::testing::TestWithParam<StreamCase> {};

std::vector<StreamCase> StreamCases() {
    std::vector<StreamCase> out;
    for (const Case& c : Cases())
        if (c.streamHint) out.push_back({c.name, c.streamHint});
    // Streams of other kinds, and hints that name another kind than the content.
    out.push_back({"cx.flac", 0});
    out.push_back({"cx-lsf.mp3", kAudioFormatMPEG4AAC});
    out.push_back({"cx.aac", kAudioFormatAC3});
    return out;
}

TEST_P(Stream, DecodesLikeTheFileReadingOnlyForward) {
    const Case& c = FindCase(GetParam().file);
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    uint32_t ch = 0;
    int64_t fileFrames = 0;
    const std::vector<float> byPath = DecodeFile(path, &ch, &fileFrames);
    for (bool eofStatus : {false, true}) {
        for (bool reportSize : {true, false}) {
            SCOPED_TRACE(std::string(eofStatus ? "-39 at the end" : "short read at the end") +
                         (reportSize ? ", size told" : ", size unknown"));
            const StreamDecode d =
                DecodeThroughCallbacks(path, GetParam().hint, eofStatus, reportSize);
            ASSERT_EQ(d.openStatus, noErr) << StatusText(d.openStatus);
            EXPECT_EQ(d.fileType, c.fileType);
            EXPECT_LE(d.furthestDuringOpen, 64 * 1024);
            EXPECT_EQ(d.readsOutOfOrder, 0);
            // The length is known only where the stream says it (a LAME header).
            const bool lame = c.format == kAudioFormatMPEGLayer3 && c.gapless;
            EXPECT_EQ(d.lengthAtOpen, lame ? fileFrames : 0);
            EXPECT_EQ(d.channels, ch);
            EXPECT_TRUE(SameSamples(byPath, d.samples));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Stream, ::testing::ValuesIn(StreamCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             std::string s = info.param.file;
                             for (char& ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s + "_" + std::to_string(info.index);
                         });

// A layer I stream of the compliance corpus, opened with the hint '.mp1'.
TEST(StreamCorpus, LayerOneWithItsHint) {
    DD_REQUIRE_CORPUS();
    const std::string dir = ddtest::CorpusDir() + "/mpeg-audio-compliance/layer1";
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".mp1") continue;
        SCOPED_TRACE(e.path().string());
        ++files;
        const std::vector<float> byPath = DecodeFile(e.path().string());
        const StreamDecode d = DecodeThroughCallbacks(e.path().string(), kAudioFormatMPEGLayer1);
        ASSERT_EQ(d.openStatus, noErr);
        EXPECT_EQ(d.fileType, kAudioFileMP1Type);
        EXPECT_EQ(d.readsOutOfOrder, 0);
        EXPECT_TRUE(SameSamples(byPath, d.samples));
    }
    EXPECT_GT(files, 0);
}

// An MP4 file whose movie box comes first (written for streaming) also reads through
// callbacks; one whose movie box lies beyond the prefix cannot be opened that way.
TEST(StreamMp4, MovieBoxFirstReadsMovieBoxLastFails) {
    // Ten seconds at 256 kbit/s: the audio before a trailing movie box fills more than the
    // prefix the open may read.
    const std::string late = ddtest::Fixture(
        "cx-late.m4a", "ffmpeg -nostdin -v error -i " + ddtest::Quote(SourceWav(44100, 2, 441000)) +
                           " -c:a aac -aac_pns 0 -b:a 256k {out}");
    ASSERT_FALSE(late.empty());
    const std::string early =
        ddtest::Fixture("cx-early.m4a", "ffmpeg -nostdin -v error -i " + ddtest::Quote(late) +
                                            " -c copy -movflags +faststart {out}");
    ASSERT_FALSE(early.empty());
    const StreamDecode d = DecodeThroughCallbacks(early, 0);
    ASSERT_EQ(d.openStatus, noErr) << StatusText(d.openStatus);
    EXPECT_EQ(d.readsOutOfOrder, 0);
    EXPECT_LE(d.furthestDuringOpen, 64 * 1024);
    EXPECT_TRUE(SameSamples(DecodeFile(early), d.samples));
    const StreamDecode l = DecodeThroughCallbacks(late, 0);
    EXPECT_NE(l.openStatus, noErr);
    EXPECT_LE(l.furthestDuringOpen, 64 * 1024);
}

}  // namespace

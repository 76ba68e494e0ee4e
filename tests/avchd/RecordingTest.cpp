// Recordings cut into several clips, in a BDMV tree, read as one stream by the MPEG-2 demuxer.
#include <gtest/gtest.h>

#include <boost/rational.hpp>

#include "AVCHDUtils/SpannedFile.h"
#include "DivaradoDudurIzudod/Engine/DecoderEngine.h"
#include "MainConceptSupport/StreamBridge.h"
#include "AvchdTestSupport.h"
#include "MainConceptSupport/MainConceptAudioDemuxer.h"
#include "TestSupport.h"

namespace {

using avchdtest::Concatenation;
using avchdtest::FfmpegAudioCopy;
using avchdtest::U16;
using MainConceptSupport::MainConceptAudioDemuxer;

// One set of file extensions; each test runs once with the long forms and once with the short
// ones.
struct Form {
    const char* stream;    // extension of the stream files
    const char* playlist;  // of the playlists
    const char* clipinf;   // of the clip information files
};

// GoogleTest finds this overload by argument-dependent lookup and prints the extensions in its
// messages instead of the raw bytes of the struct.
void PrintTo(const Form& form, std::ostream* os) {
    *os << form.stream << " " << form.playlist << " " << form.clipinf;
}

class Recording : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        a = avchdtest::RecordingA();
        b = avchdtest::RecordingB();
        // The clip list and the tests index a up to 2 and b up to 1, so a wrong count must stop
        // the set-up here.
        ASSERT_EQ(a.size(), 3u);
        ASSERT_EQ(b.size(), 2u);
        tree = avchdtest::MakeTree("recording");
        // 00001-00003: recording A; 00004-00005: recording B; 00009: a clip on its own.
        const std::vector<std::string> clips = {a[0], a[1], a[2], b[0], b[1]};
        for (std::size_t i = 0; i < clips.size(); ++i) Place(int(i) + 1, clips[i]);
        // Clip 9 has the same content as clip 5 but a playlist that names it alone, so a
        // difference between the two comes from the playlists and not from the data.
        Place(9, b[1]);
        // Conditions 1, 6, 6 and 1, 6 split this one playlist into two runs. Opening clip 2 must
        // therefore stop before clip 4, although both are named in the same file.
        avchdtest::WriteBytes(
            tree.playlist + "/00001" + GetParam().playlist,
            avchdtest::MakePlaylist(
                {{"00001", 1}, {"00002", 6}, {"00003", 6}, {"00004", 1}, {"00005", 6}}));
        avchdtest::WriteBytes(tree.playlist + "/00009" + GetParam().playlist,
                              avchdtest::MakePlaylist({{"00009", 1}}));
    }

    void Place(int number, const std::string& from) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d", number);
        avchdtest::CopyFile(from, Clip(number));
        // The matching file in CLIPINF gets a size but no real clip information.
        avchdtest::Touch(tree.clipinf + "/" + name + GetParam().clipinf, 64);
    }

    std::string Clip(int number) const {
        char name[16];
        std::snprintf(name, sizeof name, "%05d", number);
        return tree.stream + "/" + name + GetParam().stream;
    }

    std::vector<std::string> a, b;
    avchdtest::Tree tree;
};

// The whole elementary stream, in reads of `size` bytes.
std::vector<std::uint8_t> ReadAll(MainConceptAudioDemuxer& d, std::uint64_t size) {
    // The buffer is reused for each read, and only the bytes reported as read are appended.
    std::vector<std::uint8_t> all, buffer(size);
    std::int64_t position = 0;
    for (;;) {
        std::uint64_t got = 0;
        // A failed read ends the loop like the end of the stream does, so an error shows up as a
        // result shorter than the expected audio.
        if (!d.ReadBytes(position, buffer.data(), size, &got)) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + long(got));
        position += std::int64_t(got);
        // A short read marks the end. If the stream length is a multiple of the read size, one
        // more read is needed to notice it.
        if (got < size) break;
    }
    return all;
}

std::vector<std::uint8_t> ReadSpanned(AVCHDUtils::SpannedFile& s) {
    // The 100 spare bytes let a read that runs beyond the reported size show up as extra data;
    // resizing to the returned count then drops the unused tail.
    std::vector<std::uint8_t> all(std::size_t(s.GetSize()) + 100);
    const std::int64_t h = s.OpenHandle();
    all.resize(s.ReadHandle(h, all.data(), std::uint32_t(all.size())));
    s.CloseHandle(h);
    return all;
}

TEST_P(Recording, AnyClipOfARunOpensTheWholeRecording) {
    const std::vector<std::uint8_t> expectedA = FfmpegAudioCopy(a, "ac3");
    const std::vector<std::uint8_t> expectedB = FfmpegAudioCopy(b, "ac3");
    ASSERT_FALSE(expectedA.empty());
    // Each clip of a run, first, middle or last, must lead to the same files and the same audio.
    struct Case {
        int clip;
        const std::vector<std::string>* files;
        const std::vector<std::uint8_t>* audio;
    } cases[] = {{1, &a, &expectedA},
                 {2, &a, &expectedA},
                 {3, &a, &expectedA},
                 {4, &b, &expectedB},
                 {5, &b, &expectedB}};
    for (const Case& c : cases) {
        SCOPED_TRACE("clip " + std::to_string(c.clip));
        MainConceptAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(Clip(c.clip))));
        EXPECT_EQ(d.GetStreamType(), 150u);
        ASSERT_NE(d.GetSpannedFile(), nullptr);
        // The sequence is the run's clips, byte for byte in order (read through a handle of
        // its own beside the library's).
        EXPECT_EQ(ReadSpanned(*d.GetSpannedFile()), Concatenation(*c.files));
        // The size is checked on both sides of the full read because it changes: until the stream
        // has been read it is the byte count of the joined clips, afterwards that of the audio
        // alone. Moving this check below ReadAll would break it.
        EXPECT_EQ(d.GetStreamSize(), std::int64_t(Concatenation(*c.files).size()));
        EXPECT_EQ(ReadAll(d, 4000), *c.audio);
        EXPECT_EQ(d.GetStreamSize(), std::int64_t(c.audio->size()));
    }
}

TEST_P(Recording, ClipNamedAloneIsReadDirectly) {
    MainConceptAudioDemuxer d;
    ASSERT_TRUE(d.Open(U16(Clip(9))));
    // A run of one clip needs no joining, so no spanned file is created.
    EXPECT_EQ(d.GetSpannedFile(), nullptr);
    EXPECT_EQ(ReadAll(d, 65536), FfmpegAudioCopy({Clip(9)}, "ac3"));
}

TEST_P(Recording, DurationIsTheWholeRecording) {
    MainConceptAudioDemuxer d;
    ASSERT_TRUE(d.Open(U16(Clip(2))));
    const boost::rational<long long> duration = d.GetDuration();
    const double seconds = double(duration.numerator()) / double(duration.denominator());
    // ffprobe over the concatenation: first to last audio timestamp plus one AC-3 frame.
    const std::string input = "concat:" + a[0] + "|" + a[1] + "|" + a[2];
    // Prints the timestamp of each audio packet on a line of its own.
    const std::string out = ddtest::RunOutput(
        "ffprobe -v error -select_streams a:0 -show_entries packet=pts_time -of csv=p=0 " +
        ddtest::Quote(input));
    // The start values lie outside any real timestamp, so the first line read replaces both. With
    // no usable line the probed duration becomes hugely negative and the comparison fails.
    double first = 1e30, last = -1e30;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        // atof turns N/A into 0, which would pull the first timestamp down to zero and lengthen
        // the probed duration.
        if (line.empty() || line.compare(0, 3, "N/A") == 0) continue;
        first = std::min(first, std::atof(line.c_str()));
        last = std::max(last, std::atof(line.c_str()));
    }
    // The last timestamp marks where the last frame starts, so its length is added: 1536 samples
    // at 48 kHz are 0.032 seconds. The tolerance is just over one such frame.
    const double probed = last - first + 0.032;
    EXPECT_NEAR(seconds, probed, 0.033);
    EXPECT_GT(seconds, 2.5);
}

TEST_P(Recording, DecodesThroughTheReaderAsTheConcatenatedClips) {
    DivaradoDudurIzudod::DecoderEngine engine;
    // The engine is passed to the reader as the callbacks' context, so its demuxer has to be set
    // and open before the reader is opened.
    engine.demuxer = std::make_shared<MainConceptAudioDemuxer>();
    ASSERT_TRUE(engine.demuxer->Open(U16(Clip(3))));
    appleaudiotoolbox::ATError err;
    const appleaudiotoolbox::ATReaderCallbacks bridge = {
        MainConceptSupport::ExternalDemuxerReadProc,
        MainConceptSupport::ExternalDemuxerGetSizeProc};
    if (!engine.reader.OpenWithCallbacks(&engine, bridge, 0x61632D33 /* 'ac-3' */, err, false)) {
        // Only the unsupported file type skips the test; any other status is a failure.
        if (err.status == kAudioFileUnsupportedFileTypeError)
            GTEST_SKIP() << "the platform's AudioFile does not read AC-3 streams yet";
        FAIL() << "open failed: kind " << err.kind << " status " << err.status;
    }
    ASSERT_TRUE(engine.demuxer->Seek(0));
    // There is a single plane below, so a second channel would have no buffer to go to.
    ASSERT_EQ(engine.reader.GetChannelCount(), 1u);
    std::vector<float> decoded, block(4096);
    void* planes[] = {block.data()};
    for (std::int64_t at = 0;;) {
        // The count goes in as the room in the block and comes back as the frames delivered, so it
        // is set again on each pass. Zero means the end.
        std::uint32_t frames = 4096;
        ASSERT_TRUE(engine.reader.ReadDeinterleaved(at, frames, planes, 4, err)) << err.kind;
        if (frames == 0) break;
        decoded.insert(decoded.end(), block.begin(), block.begin() + frames);
        at += frames;
    }
    const std::vector<float> reference =
        ddtest::FfmpegDecodeF32("concat:" + a[0] + "|" + a[1] + "|" + a[2], "-map 0:a:0");
    ASSERT_FALSE(reference.empty());
    // The samples are compared for exact equality, without a tolerance.
    EXPECT_EQ(decoded, reference);
}

INSTANTIATE_TEST_SUITE_P(Forms, Recording,
                         ::testing::Values(Form{".m2ts", ".mpls", ".clpi"},
                                           Form{".MTS", ".MPL", ".CPI"}),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             // The second character tells the forms apart: m in .m2ts gives Long,
                             // M in .MTS gives Short.
                             return std::string(info.param.stream[1] == 'm' ? "Long" : "Short");
                         });

}  // namespace

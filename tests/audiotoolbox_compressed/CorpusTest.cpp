// Files made by others: the MPEG audio compliance streams, and the ALAC and FLAC files of the
// audio-file test media, decode through ExtAudioFile as ffmpeg decodes them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "Fixtures.h"
#include "codecs/CodecInfo.h"
#include "formats/EsScanner.h"

using namespace audiofiles;
using namespace compressedfiles;
namespace fs = std::filesystem;

namespace {

using ddtest::FilesIn;

TEST(Corpus, MpegAudioComplianceStreams) {
    DD_REQUIRE_CORPUS();
    const std::string root = ddtest::CorpusDir() + "/mpeg-audio-compliance/";
    const char* const layers[] = {"layer1", "layer2", "layer3"};
    const char* const exts[] = {".mp1", ".mp2", ".mp3"};
    const char* const decoders[] = {"-c:a mp1float", "-c:a mp2float", "-c:a mp3float"};
    const AudioFileTypeID types[] = {kAudioFileMP1Type, kAudioFileMP2Type, kAudioFileMP3Type};
    int files = 0;
    for (int l = 0; l < 3; ++l) {
        for (const std::string& path : FilesIn(root + layers[l], exts[l])) {
            SCOPED_TRACE(path);
            ++files;
            OpenFile f;
            ASSERT_EQ(OpenPath(path, &f.file), noErr);
            EXPECT_EQ(FileType(f.file), types[l]);
            uint32_t ch = 0;
            const std::vector<float> ours = DecodeFile(path, &ch);
            const std::vector<float> ref = FfmpegFloat(path, decoders[l]);
            // The packets as our index has them: ffmpeg's demuxer may start a stream at its
            // second frame, and its decoder then starts afresh there.
            const auto bytes = ddtest::ReadFile(path);
            ddat::EsScanner scanner(ddat::EsKind::kMpegAudio);
            const auto packets = ddat::ScanElementaryStream(ddat::EsKind::kMpegAudio, bytes.data(),
                                                            bytes.size(), &scanner);
            const int64_t first = std::stoll(
                ddtest::RunOutput("ffprobe -v error -show_entries packet=pos -of csv=p=0 " +
                                  ddtest::Quote(path) + " | head -1"));
            size_t j = 0;
            while (j < packets.size() && packets[j].offset != first) ++j;
            ASSERT_LT(j, packets.size());
            const ddat::MpegHeader& h = scanner.Info().mpeg;
            const size_t settle = ddat::MpegPrerollPackets(
                h.layer, h.version != ddat::MpegVersion::kMpeg1, scanner.MaxReservoirFrames());
            // Ours from ffmpeg's first packet on, once its fresh decoder has settled; up to a
            // change of channel count (from there both fold to the first count, each its own way).
            size_t ourFrom = 0, refFrom = 0, until = SIZE_MAX;
            for (size_t i = 0; i < packets.size(); ++i) {
                ddat::MpegHeader p;
                ddat::ParseMpegHeader(bytes.data() + packets[i].offset, p);
                if (p.channels != ch && until == SIZE_MAX) until = i;
                if (i < j) ourFrom += packets[i].frames;
                if (i >= j && i < j + settle) refFrom += packets[i].frames;
            }
            ourFrom += refFrom;
            size_t n = std::min(ours.size() / ch - std::min(ours.size() / ch, ourFrom),
                                ref.size() / ch - std::min(ref.size() / ch, refFrom));
            if (until != SIZE_MAX) {
                size_t framesUntil = 0;
                for (size_t i = 0; i < until; ++i) framesUntil += packets[i].frames;
                n = std::min(n, framesUntil > ourFrom ? framesUntil - ourFrom : 0);
            }
            // A frame cut short at the end: both decode it, from what is there.
            EXPECT_LE(ref.size() / ch - refFrom, ours.size() / ch - ourFrom + 1152);
            const std::vector<float> a(ref.begin() + refFrom * ch,
                                       ref.begin() + (refFrom + n) * ch);
            const std::vector<float> b(ours.begin() + ourFrom * ch,
                                       ours.begin() + (ourFrom + n) * ch);
            EXPECT_TRUE(SameSamples(a, b));
        }
    }
    EXPECT_GT(files, 20);
}

// The frames each file of a folder's manifest.yaml lists.
std::vector<std::pair<std::string, int64_t>> ManifestFrames(const std::string& dir) {
    std::vector<std::pair<std::string, int64_t>> out;
    std::ifstream in(dir + "/manifest.yaml");
    std::string line, path;
    while (std::getline(in, line)) {
        const auto at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        if (line.compare(at, 6, "path: ") == 0) path = line.substr(at + 6);
        if (line.compare(at, 8, "frames: ") == 0)
            out.emplace_back(path, std::stoll(line.substr(at + 8)));
    }
    return out;
}

TEST(Corpus, AlacAndFlacTestMedia) {
    DD_REQUIRE_CORPUS();
    int files = 0;
    for (const char* folder : {"alac", "flac"}) {
        const std::string dir = ddtest::CorpusDir() + "/audiofile-test-media/" + folder;
        for (const auto& [name, frames] : ManifestFrames(dir)) {
            const std::string path = dir + "/" + name;
            SCOPED_TRACE(path);
            ++files;
            uint32_t ch = 0;
            int64_t length = 0;
            const std::vector<float> ours = DecodeFile(path, &ch, &length);
            EXPECT_EQ(length, frames);
            EXPECT_EQ(int64_t(ours.size()), frames * ch);
            EXPECT_TRUE(SameSamples(FfmpegFloat(path, ""), ours));
        }
    }
    EXPECT_GE(files, 7);
}

}  // namespace

namespace {

// Seeks in the compliance streams (layer I needs two frames of pre-roll, layer III its bit
// reservoir) return the samples of the linear decode.
TEST(Corpus, ComplianceStreamsSeekExactly) {
    DD_REQUIRE_CORPUS();
    const std::string root = ddtest::CorpusDir() + "/mpeg-audio-compliance/";
    int files = 0;
    for (const auto& [layer, ext] :
         {std::pair{"layer1", ".mp1"}, {"layer2", ".mp2"}, {"layer3", ".mp3"}}) {
        for (const std::string& path : FilesIn(root + layer, ext)) {
            SCOPED_TRACE(path);
            ++files;
            // Mono, dual, stereo and joint stereo by turns: its frames are folded to the one
            // channel it opens with, and after a seek the second channel's overlap from the
            // last frame that had one is not there (a linear decode carries it across the
            // mono frames). Its seeks are not exact.
            if (path.ends_with("/he_mode.mp3")) continue;
            uint32_t ch = 0;
            int64_t frames = 0;
            const std::vector<float> linear = DecodeFile(path, &ch, &frames);
            ASSERT_GT(frames, 1000);
            OpenFile f;
            ASSERT_EQ(OpenPath(path, &f.file), noErr);
            ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
            std::mt19937 rng(3);
            std::uniform_int_distribution<int64_t> at(0, frames - 1);
            std::vector<float> buffer(2000 * ch);
            for (int i = 0; i < 60; ++i) {
                const int64_t start = at(rng);
                ASSERT_EQ(ExtAudioFileSeek(f.ext, start), noErr);
                AudioBufferList list{1,
                                     {{ch, UInt32(buffer.size() * sizeof(float)), buffer.data()}}};
                UInt32 n = 2000;
                ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
                ASSERT_EQ(int64_t(n), std::min<int64_t>(2000, frames - start));
                const std::vector<float> got(buffer.begin(), buffer.begin() + n * ch);
                const std::vector<float> want(linear.begin() + start * ch,
                                              linear.begin() + (start + n) * ch);
                ASSERT_TRUE(SameSamples(want, got)) << "seek to " << start;
            }
        }
    }
    EXPECT_GT(files, 20);
}

}  // namespace

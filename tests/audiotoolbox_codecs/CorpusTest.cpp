// Real files made by others: the MPEG audio compliance streams and the ALAC and FLAC files of
// the audio-file test media decode as ffmpeg decodes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "formats/EsDescriptor.h"
#include "formats/MpegAudio.h"
#include "formats/Recognise.h"

using namespace ddat;
namespace fs = std::filesystem;

namespace {

using ddtest::FilesIn;

// `tailSlack`: ffmpeg also decodes a frame cut short at the end, which we leave out.
// `compare`: how many samples to compare (0: all).
void ExpectSameDecode(const std::string& path, const AudioStreamBasicDescription& format,
                      const std::vector<uint8_t>& cookie,
                      const std::vector<codecfiles::Packet>& packets, const std::string& reference,
                      size_t tailSlack = 0, size_t compare = 0) {
    OSStatus status = -1;
    auto d = PacketDecoder::Create(format, cookie.data(), cookie.size(), &status);
    ASSERT_TRUE(d) << status;
    const codecfiles::Decoded ours = codecfiles::DecodeAll(*d, packets);
    int rc = -1;
    const std::string raw = ddtest::RunOutput(
        "ffmpeg -nostdin -v error " + reference + " -i " + ddtest::Quote(path) + " -f f32le -",
        &rc);
    ASSERT_EQ(rc, 0);
    std::vector<float> ref(raw.size() / sizeof(float));
    std::memcpy(ref.data(), raw.data(), ref.size() * sizeof(float));
    ASSERT_LE(ours.samples.size(), ref.size());
    ASSERT_LE(ref.size() - ours.samples.size(), tailSlack * ours.channels);
    const size_t n = compare ? std::min(compare, ours.samples.size()) : ours.samples.size();
    EXPECT_EQ(codecfiles::FirstDifference(ours.samples.data(), ref.data(), n), -1);
}

TEST(Corpus, MpegAudioComplianceStreams) {
    DD_REQUIRE_CORPUS();
    const std::string root = ddtest::CorpusDir() + "/mpeg-audio-compliance/";
    const std::pair<const char*, const char*> layers[] = {
        {"layer1", ".mp1"}, {"layer2", ".mp2"}, {"layer3", ".mp3"}};
    static const char* const kFloat[] = {"-c:a mp1float", "-c:a mp2float", "-c:a mp3float"};
    int files = 0;
    for (int l = 0; l < 3; ++l) {
        for (const std::string& path : FilesIn(root + layers[l].first, layers[l].second)) {
            SCOPED_TRACE(path);
            ++files;
            const auto file = ddtest::ReadFile(path);
            const EsRecognition r = RecogniseElementaryStream(file.data(), file.size(), true);
            ASSERT_EQ(r.kind, EsKind::kMpegAudio);
            EXPECT_EQ(r.info.mpeg.layer, l + 1);
            EsScanner s(EsKind::kMpegAudio);
            std::vector<codecfiles::Packet> packets =
                codecfiles::ScanPackets(EsKind::kMpegAudio, file, &s);
            const auto offsets = ScanElementaryStream(EsKind::kMpegAudio, file.data(), file.size());
            // ffmpeg's demuxer starts layer I and II streams at their second frame (or later):
            // decode from where it starts.
            const int64_t first = std::stoll(
                ddtest::RunOutput("ffprobe -v error -show_entries packet=pos -of csv=p=0 " +
                                  ddtest::Quote(path) + " | head -1"));
            size_t j = 0;
            while (j < offsets.size() && offsets[j].offset != first) ++j;
            ASSERT_LT(j, offsets.size()) << "ffmpeg starts at " << first;
            packets.erase(packets.begin(), packets.begin() + static_cast<long>(j));
            // A stream that switches between mono and stereo is compared up to the switch:
            // ffmpeg's tool then remixes, we keep the first channel count.
            size_t compare = 0;
            for (size_t i = j, frames = 0; i < offsets.size(); ++i) {
                MpegHeader h;
                ParseMpegHeader(file.data() + offsets[i].offset, h);
                if (h.channels != s.Info().channels) {
                    compare = frames * s.Info().channels;
                    break;
                }
                frames += offsets[i].frames;
            }
            ExpectSameDecode(path, codecfiles::DescriptionOf(s.Info()), {}, packets, kFloat[l],
                             s.SkippedBytes() > s.LeadingJunkBytes() ? 1152 : 0, compare);
        }
    }
    EXPECT_GT(files, 20);
}

TEST(Corpus, AlacAndFlacTestMedia) {
    DD_REQUIRE_CORPUS();
    const std::string root = ddtest::CorpusDir() + "/audiofile-test-media/";
    int files = 0;
    for (const std::string& path : FilesIn(root + "alac", ".caf")) {
        SCOPED_TRACE(path);
        ++files;
        const codecfiles::Demuxed d = codecfiles::DemuxWithLibav(path);
        AudioStreamBasicDescription f{};
        f.mFormatID = kAudioFormatAppleLossless;
        f.mSampleRate = d.sampleRate;
        f.mChannelsPerFrame = static_cast<UInt32>(d.channels);
        // The bare 24-byte configuration, as a CAF 'kuki' may hold it.
        ASSERT_EQ(d.extradata.size(), 36u);
        const std::vector<uint8_t> bare(d.extradata.begin() + 12, d.extradata.end());
        ExpectSameDecode(path, f, bare, d.packets, "");
    }
    for (const std::string& path : FilesIn(root + "flac", ".flac")) {
        SCOPED_TRACE(path);
        ++files;
        const auto file = ddtest::ReadFile(path);
        ASSERT_EQ(RecogniseElementaryStream(file.data(), file.size(), true).kind, EsKind::kFlac);
        EsScanner s(EsKind::kFlac);
        const auto packets = codecfiles::ScanPackets(EsKind::kFlac, file, &s);
        ExpectSameDecode(path, codecfiles::DescriptionOf(s.Info()), MakeFlacCookie(s.Info().flac),
                         packets, "");
    }
    EXPECT_GE(files, 7);
}

}  // namespace

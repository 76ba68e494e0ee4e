// Real files made by others: the MPEG audio compliance streams and the ALAC and FLAC files of
// the audio-file test media decode as ffmpeg decodes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "formats/EsDescriptor.h"
#include "formats/Recognise.h"

using namespace ddat;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> FilesIn(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ext) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

void ExpectSameDecode(const std::string& path, const AudioStreamBasicDescription& format,
                      const std::vector<uint8_t>& cookie,
                      const std::vector<cttest::Packet>& packets, const std::string& reference) {
    OSStatus status = -1;
    auto d = PacketDecoder::Create(format, cookie.data(), cookie.size(), &status);
    ASSERT_TRUE(d) << status;
    const cttest::Decoded ours = cttest::DecodeAll(*d, packets);
    int rc = -1;
    const std::string raw = ddtest::RunOutput(
        "ffmpeg -nostdin -v error " + reference + " -i " + ddtest::Quote(path) + " -f f32le -",
        &rc);
    ASSERT_EQ(rc, 0);
    std::vector<float> ref(raw.size() / sizeof(float));
    std::memcpy(ref.data(), raw.data(), ref.size() * sizeof(float));
    ASSERT_EQ(ours.samples.size(), ref.size());
    EXPECT_EQ(cttest::FirstDifference(ours.samples.data(), ref.data(), ref.size()), -1);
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
            const auto packets = cttest::ScanPackets(EsKind::kMpegAudio, file, &s);
            ExpectSameDecode(path, cttest::DescriptionOf(s.Info()), {}, packets, kFloat[l]);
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
        const cttest::Demuxed d = cttest::DemuxWithLibav(path);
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
        const auto packets = cttest::ScanPackets(EsKind::kFlac, file, &s);
        ExpectSameDecode(path, cttest::DescriptionOf(s.Info()), MakeFlacCookie(s.Info().flac),
                         packets, "");
    }
    EXPECT_GE(files, 7);
}

}  // namespace

// What Matroska and Ogg files are made of beyond one track from start to end: several audio
// tracks beside a video track (their names, languages, flags and starts; the default one
// read), a live recording stopped short or with clusters of unknown size, and chained Ogg
// streams.
#include <cmath>

#include "MkvOggSupport.h"
#include "audiofile/ContainerRegistry.h"

using namespace audiofiles;
using namespace mkvoggfiles;

namespace {

TEST(MkvTracks, DescribedAndTheDefaultOneRead) {
    // Video, a French commentary in AAC (not default), the main track in Opus half a second
    // later (default).
    const std::string path = Derived(
        "mo-tracks.mkv", 48000, 2, 144000,
        "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=3 -i {in} "
        "-itsoffset 0.5 -i {in} -map 0:v -map 1:a -map 2:a -c:v mpeg4 -c:a:0 aac -c:a:1 libopus "
        "-metadata:s:a:0 language=fre -metadata:s:a:0 title=Commentary -metadata:s:a:1 "
        "language=eng -metadata:s:a:1 title=Main -disposition:a:0 0 -disposition:a:1 default "
        "{out}");
    ASSERT_FALSE(path.empty());
    OSStatus st = noErr;
    std::unique_ptr<ddat::ByteSource> source = ddat::OpenFileSource(path, &st);
    ASSERT_TRUE(source);
    std::string why;
    ddat::OpenedContainer opened;
    std::unique_ptr<ddat::TrackReader> track = ddat::OpenContainer(*source, 0, &st, &why, &opened);
    ASSERT_TRUE(track) << why;
    const auto& tracks = opened.container->Tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].language, "fre");
    EXPECT_EQ(tracks[0].name, "Commentary");
    EXPECT_FALSE(tracks[0].isDefault);
    EXPECT_EQ(tracks[0].format.mFormatID, kAudioFormatMPEG4AAC);
    EXPECT_EQ(tracks[1].language, "eng");
    EXPECT_EQ(tracks[1].name, "Main");
    EXPECT_TRUE(tracks[1].isDefault);
    EXPECT_EQ(tracks[1].format.mFormatID, kAudioFormatOpus);
    EXPECT_EQ(opened.container->DefaultTrack(), 1u);
    EXPECT_EQ(track->Info().format.mFormatID, kAudioFormatOpus);
    // Starts on the timeline, whose zero is the earliest of any track: the video's.
    ASSERT_EQ(tracks[1].start.scale, 1000000000u);
    EXPECT_NEAR(double(tracks[0].start.value) / 1e9, 0.0, 0.03);
    EXPECT_NEAR(double(tracks[1].start.value) / 1e9, 0.5, 0.03);
    // The track count, through AudioFile; each track decodes as ffmpeg decodes it.
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    UInt32 count = 0, size = sizeof count;
    EXPECT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_AudioTrackCount, &size, &count),
              noErr);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    // (ffmpeg reads the default track too.)
    EXPECT_TRUE(SameSamples(compressedfiles::FfmpegFloat(path, ""), ReadAll(f.ext, 2)));
    std::unique_ptr<ddat::TrackReader> first = ddat::OpenContainerTrack(opened, 0, &st, &why);
    ASSERT_TRUE(first) << why;
    EXPECT_EQ(first->Info().format.mFormatID, kAudioFormatMPEG4AAC);
}

// The live recording's file with every cluster's size made unknown, as a recorder leaves
// them when it stops without going back to write them.
std::string UnknownSizes(const std::string& path) {
    std::vector<uint8_t> b = ddtest::ReadFile(path);
    int changed = 0;
    for (size_t i = 0; i + 6 < b.size(); ++i) {
        if (!(b[i] == 0x1F && b[i + 1] == 0x43 && b[i + 2] == 0xB6 && b[i + 3] == 0x75)) continue;
        const uint8_t first = b[i + 4];
        int n = 1;
        while (n <= 8 && !(first & (0x80 >> (n - 1)))) ++n;
        if (n > 8 || i + 4 + n > b.size()) continue;
        b[i + 4] = uint8_t(first | (0xFF >> n));
        for (int k = 1; k < n; ++k) b[i + 4 + k] = 0xFF;
        ++changed;
    }
    EXPECT_GT(changed, 5);
    return ddtest::FixtureBytes("mo-live-unknown.webm", b);
}

TEST(MkvLive, ClustersOfUnknownSizeAndAFileStoppedShort) {
    const MoCase* live = nullptr;
    for (const MoCase& c : Cases())
        if (std::string(c.name) == "mo-live.webm") live = &c;
    ASSERT_TRUE(live);
    const std::string path = MakeFixture(*live);
    ASSERT_FALSE(path.empty());
    const std::string unknown = UnknownSizes(path);
    const std::vector<uint8_t> bytes = ddtest::ReadFile(unknown);
    const std::string dir = ddtest::TempDir("mo-live");
    const std::string cut = dir + "/cut.webm";
    // Cut in the middle of a cluster, and of a block.
    ddtest::WriteFile(cut, bytes.data(), bytes.size() * 3 / 5 + 17);
    for (const std::string& p : {unknown, cut}) {
        SCOPED_TRACE(p);
        uint32_t ch = 0;
        int64_t frames = 0;
        const std::vector<float> ours = compressedfiles::DecodeFile(p, &ch, &frames);
        const std::vector<float> reference = compressedfiles::FfmpegFloat(p, "");
        EXPECT_EQ(frames * ch, int64_t(reference.size()));
        EXPECT_TRUE(SameSamples(reference, ours));
    }
}

TEST(OggChain, LinksOfOneConfigurationReadOnOneTimeline) {
    // Two links of the same encoder settings, as a stream capture cuts them; then a third
    // of one channel, where reading stops.
    const std::string a = Derived("mo-chain-a.ogg", 44100, 2, 88200,
                                  "ffmpeg -nostdin -v error -i {in} -c:a libvorbis {out}");
    const std::string b = Derived("mo-chain-b.ogg", 44100, 2, 132300,
                                  "ffmpeg -nostdin -v error -i {in} -af volume=0.5 -c:a "
                                  "libvorbis {out}");
    const std::string mono = Derived("mo-chain-m.ogg", 44100, 1, 44100,
                                     "ffmpeg -nostdin -v error -i {in} -c:a libvorbis {out}");
    ASSERT_FALSE(a.empty() || b.empty() || mono.empty());
    std::vector<uint8_t> chain = ddtest::ReadFile(a);
    for (const std::string& p : {b, mono}) {
        const std::vector<uint8_t> more = ddtest::ReadFile(p);
        chain.insert(chain.end(), more.begin(), more.end());
    }
    const std::string path = ddtest::FixtureBytes("mo-chain.ogg", chain);
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> ours = compressedfiles::DecodeFile(path, &ch, &frames);
    ASSERT_EQ(ch, 2u);
    // The first link whole, then the second (each link's last packets are played out whole,
    // its granule position's end trim aside: a packet or two more than ffmpeg gives).
    const std::vector<float> first = compressedfiles::FfmpegFloat(a, "");
    const std::vector<float> second = compressedfiles::FfmpegFloat(b, "");
    EXPECT_GE(frames * 2, int64_t(first.size() + second.size()));
    EXPECT_LE(frames * 2, int64_t(first.size() + second.size()) + 2 * 2 * 2048);
    const std::vector<float> head(ours.begin(), ours.begin() + int64_t(first.size()));
    EXPECT_TRUE(SameSamples(first, head));
    // The second link's samples are there at the end: its last second, as ffmpeg decodes it.
    ASSERT_GE(ours.size(), second.size());
    const size_t tail = 44100 * 2;
    const std::vector<float> want(second.end() - int64_t(tail), second.end());
    const std::vector<float> got(ours.end() - int64_t(tail), ours.end());
    EXPECT_GT(compressedfiles::SnrDb(want.data(), got.data(), tail), 60.0);
}

}  // namespace

namespace {

// A hand-made Matroska file of ffmpeg's AC-3 frames with their sync bytes stripped (header
// stripping, as some muxers write AC-3 and MPEG audio), or of PCM with a header stripped.
Bytes StrippedTrack(const char* codec, const Bytes& header, const Bytes& audio) {
    const Bytes encodings = Element(
        0x6D80, Element(0x6240, Element(0x5034, Cat({UInt(0x4254, 3), Element(0x4255, header)}))));
    return Element(0x1654AE6B, Element(0xAE, Cat({UInt(0xD7, 1), UInt(0x83, 2), Text(0x86, codec),
                                                  Element(0xE1, audio), encodings})));
}

TEST(MkvStripped, FramesReadWithTheHeaderTheBlocksLeaveOut) {
    const std::string ac3 = ddtest::Fixture(
        "mkv_stripped_src.ac3",
        "ffmpeg -nostdin -v error -f lavfi -i sine=f=440:d=1:sample_rate=48000 -ac 2 -c:a ac3 "
        "-b:a 192k -y {out}");
    const Bytes bytes = ddtest::ReadFile(ac3);
    // 192 kbit/s at 48 kHz: every frame 768 bytes, 32 ms.
    constexpr size_t kFrame = 768;
    ASSERT_EQ(bytes.size() % kFrame, 0u);
    Bytes blocks;
    for (size_t at = 0, i = 0; at < bytes.size(); at += kFrame, ++i) {
        ASSERT_EQ(bytes[at], 0x0B);
        ASSERT_EQ(bytes[at + 1], 0x77);
        blocks =
            Cat({blocks, SimpleBlock(int16_t(i * 32), Bytes(bytes.begin() + long(at) + 2,
                                                            bytes.begin() + long(at + kFrame)))});
    }
    const Bytes info = Element(0x1549A966, UInt(0x2AD7B1, 1000000));
    const Bytes audio = Cat({Float(0xB5, 48000), UInt(0x9F, 2)});
    const std::string path = ddtest::FixtureBytes(
        "mkv_stripped_ac3.mka",
        MatroskaFile(Cat({info, StrippedTrack("A_AC3", {0x0B, 0x77}, audio),
                          Element(0x1F43B675, Cat({UInt(0xE7, 0), blocks}))})));
    uint32_t channels = 0;
    int64_t frames = 0;
    const std::vector<float> ours = compressedfiles::DecodeFile(path, &channels, &frames);
    const std::vector<float> theirs = compressedfiles::FfmpegFloat(ac3, "");
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(size_t(frames) * 2, theirs.size());
    EXPECT_TRUE(SameSamples(theirs, ours));

    // Linear PCM, read by the byte, has no place for a header.
    const std::string pcm = ddtest::FixtureBytes(
        "mkv_stripped_pcm.mka",
        MatroskaFile(
            Cat({info,
                 StrippedTrack("A_PCM/INT/LIT", {1, 2},
                               Cat({Float(0xB5, 8000), UInt(0x9F, 1), UInt(0x6264, 16)})),
                 Element(0x1F43B675, Cat({UInt(0xE7, 0), SimpleBlock(0, Bytes(80, 0))}))})));
    std::string why;
    EXPECT_EQ(OpenStatus(pcm, &why), kAudioFileUnsupportedDataFormatError);
    EXPECT_EQ(why, "Matroska: track 1: header stripping of 2 bytes on linear PCM");
}

}  // namespace

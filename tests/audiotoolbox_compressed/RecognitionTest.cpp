// Recognition by content is strict: containers the demuxers handle (transport and program
// streams, AVI, video-only MP4) and random bytes are never taken for an elementary stream;
// they give 'typ?' or open as what they really are, by path and through callbacks with the
// demuxers' hints alike.
#include <random>

#include "Fixtures.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

bool IsElementaryType(UInt32 type) {
    return type == kAudioFileMP1Type || type == kAudioFileMP2Type || type == kAudioFileMP3Type ||
           type == kAudioFileAAC_ADTSType || type == kAudioFileAC3Type ||
           type == kAudioFileAMRType || type == kAudioFileFLACType;
}

struct Foreign {
    const char* name;
    const char* command;  // {src}: a stereo source WAV
};

const Foreign kForeign[] = {
    {"cx-mp2.ts", "ffmpeg -nostdin -v error -i {src} -c:a mp2 -f mpegts {out}"},
    {"cx-aac.ts", "ffmpeg -nostdin -v error -i {src} -c:a aac -f mpegts {out}"},
    {"cx-ac3.ts", "ffmpeg -nostdin -v error -i {src} -c:a ac3 -f mpegts {out}"},
    {"cx-mp2.mpg", "ffmpeg -nostdin -v error -i {src} -c:a mp2 -f mpeg {out}"},
    {"cx-ac3.vob", "ffmpeg -nostdin -v error -i {src} -c:a ac3 -f vob {out}"},
    {"cx-mp3.avi", "ffmpeg -nostdin -v error -i {src} -c:a libmp3lame -f avi {out}"},
    {"cx-video.mp4",
     "ffmpeg -nostdin -v error -f lavfi -i testsrc=d=1:s=160x120 -c:v mpeg4 -f mp4 {out}"},
    {"cx-video.ts",
     "ffmpeg -nostdin -v error -f lavfi -i testsrc=d=1:s=160x120 -c:v mpeg2video -f mpegts {out}"},
    {"cx-av.mp4",
     "ffmpeg -nostdin -v error -f lavfi -i testsrc=d=1:s=160x120 -i {src} -c:v mpeg4 -c:a aac "
     "-shortest -f mp4 {out}"},
};

TEST(Recognition, ForeignContainersAreNeverElementaryStreams) {
    const std::string src = ddtest::Quote(SourceWav(48000, 2, 48000));
    for (const Foreign& f : kForeign) {
        SCOPED_TRACE(f.name);
        std::string cmd = f.command;
        if (const size_t at = cmd.find("{src}"); at != std::string::npos) cmd.replace(at, 5, src);
        const std::string path = ddtest::Fixture(f.name, cmd);
        ASSERT_FALSE(path.empty());
        OpenFile file;
        const OSStatus st = OpenPath(path, &file.file);
        if (st == noErr) {
            EXPECT_FALSE(IsElementaryType(FileType(file.file)))
                << StatusText(OSStatus(FileType(file.file)));
        } else {
            EXPECT_EQ(st, kAudioFileUnsupportedFileTypeError) << StatusText(st);
        }
        for (AudioFileTypeID hint : {0u, UInt32(kAudioFormatMPEGLayer2),
                                     UInt32(kAudioFormatMPEG4AAC), UInt32(kAudioFormatAC3)}) {
            const StreamDecode d = DecodeThroughCallbacks(path, hint);
            if (d.openStatus == noErr) {
                EXPECT_FALSE(IsElementaryType(d.fileType)) << StatusText(OSStatus(d.fileType));
            }
        }
    }
}

TEST(Recognition, RandomAndEmptyBytesAreNoAudio) {
    std::mt19937 rng(4);
    std::vector<uint8_t> noise(200000);
    for (auto& b : noise) b = uint8_t(rng());
    // Noise with sync-like bytes sprinkled in, as MPEG audio and ADTS headers begin.
    std::vector<uint8_t> syncs = noise;
    for (size_t i = 0; i < syncs.size(); i += 97) syncs[i] = 0xFF, syncs[i + 1] = 0xF1;
    const std::vector<std::vector<uint8_t>> inputs = {
        noise, syncs, std::vector<uint8_t>(70000, 0), {}, {0xFF, 0xFB, 0x90}};
    int i = 0;
    for (const auto& bytes : inputs) {
        SCOPED_TRACE(i);
        const std::string path = ddtest::TempDir("cx-noise") + "/n" + std::to_string(i++);
        ddtest::WriteFile(path, bytes.data(), bytes.size());
        OpenFile f;
        EXPECT_EQ(OpenPath(path, &f.file), kAudioFileUnsupportedFileTypeError);
        EXPECT_EQ(DecodeThroughCallbacks(path, kAudioFormatMPEG4AAC).openStatus,
                  kAudioFileUnsupportedFileTypeError);
    }
}

// Tags larger than the open's prefix: a file is looked at past them; a stream cannot be.
TEST(Recognition, LargeLeadingTags) {
    const Case& mp3 = FindCase("cx-cbr.mp3");
    const std::string plain = MakeFixture(mp3);
    ASSERT_FALSE(plain.empty());
    // An ID3v2.3 tag of 200 KB (one private frame), then the MP3.
    std::vector<uint8_t> tagged = {'I', 'D', '3', 3, 0, 0};
    const uint32_t body = 200000;
    for (int s = 21; s >= 0; s -= 7) tagged.push_back(uint8_t((body >> s) & 0x7F));
    const char frame[] = "PRIV";
    tagged.insert(tagged.end(), frame, frame + 4);
    const uint32_t fsize = body - 10;
    for (int s = 24; s >= 0; s -= 8) tagged.push_back(uint8_t(fsize >> s));
    tagged.push_back(0);
    tagged.push_back(0);
    tagged.resize(10 + body, 0x55);
    const auto audio = ddtest::ReadFile(plain);
    tagged.insert(tagged.end(), audio.begin(), audio.end());
    const std::string path = ddtest::TempDir("cx-id3") + "/tagged.mp3";
    ddtest::WriteFile(path, tagged.data(), tagged.size());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    EXPECT_EQ(FileType(f.file), kAudioFileMP3Type);
    EXPECT_TRUE(SameSamples(DecodeFile(plain), DecodeFile(path)));
    EXPECT_NE(DecodeThroughCallbacks(path, kAudioFormatMPEGLayer3).openStatus, noErr);

    // FLAC with a picture block larger than the prefix before its first frame.
    const std::string flac = MakeFixture(FindCase("cx.flac"));
    const std::string picture = ddtest::TempDir("cx-pic") + "/picture.png";
    std::vector<uint8_t> png(150000, 0x42);
    ddtest::WriteFile(picture, png.data(), png.size());
    const std::string withPicture = ddtest::Fixture(
        "cx-picture.flac", "cp " + ddtest::Quote(flac) +
                               " {out} && metaflac --import-picture-from='3|image/png||1x1x24|" +
                               picture + "' {out}");
    ASSERT_FALSE(withPicture.empty());
    OpenFile g;
    ASSERT_EQ(OpenPath(withPicture, &g.file), noErr);
    EXPECT_EQ(FileType(g.file), kAudioFileFLACType);
    EXPECT_TRUE(SameSamples(DecodeFile(flac), DecodeFile(withPicture)));
}

}  // namespace

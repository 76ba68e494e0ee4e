// Recognition by content: real elementary streams are taken, containers that carry the same
// frames, random bytes and single frames are not.
#include <gtest/gtest.h>

#include <random>

#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "formats/Recognise.h"

using namespace ddat;

namespace {

// Encodes the same one-second 48 kHz stereo source with the given command line, where {in} and
// {out} stand for the file paths. Later tests ask for files of the table again by name, so a name
// must keep the same command everywhere, or it would mean two different encodings.
std::string Make(const char* name, const char* tool) {
    return codecfiles::Encoded(name, codecfiles::SourceWav(48000, 2, 1.0), tool);
}

TEST(Recognise, TableOfStreamsAndContainers) {
    struct Case {
        const char* name;
        const char* tool;
        // kNone means that the file is not a bare stream, whatever codec it carries. Related
        // formats share a kind: layers II and III are both kMpegAudio, AC-3 and E-AC-3 both kAc3.
        EsKind expected;
    };
    const Case cases[] = {
        {"rec.mp3", "lame --quiet -b 128 {in} {out}", EsKind::kMpegAudio},
        {"rec_tag.mp3", "lame --quiet -V 4 --tt T --ta A --add-id3v2 {in} {out}",
         EsKind::kMpegAudio},
        {"rec.mp2", "ffmpeg -nostdin -v error -i {in} -c:a mp2 {out}", EsKind::kMpegAudio},
        {"rec.aac", "ffmpeg -nostdin -v error -i {in} -c:a aac {out}", EsKind::kAdts},
        {"rec.ac3", "ffmpeg -nostdin -v error -i {in} -c:a ac3 {out}", EsKind::kAc3},
        {"rec.eac3", "ffmpeg -nostdin -v error -i {in} -c:a eac3 {out}", EsKind::kAc3},
        {"rec.flac", "flac -s -f -o {out} {in}", EsKind::kFlac},
        {"rec_mp2.ts", "ffmpeg -nostdin -v error -i {in} -c:a mp2 -f mpegts {out}", EsKind::kNone},
        {"rec_aac.ts", "ffmpeg -nostdin -v error -i {in} -c:a aac -f mpegts {out}", EsKind::kNone},
        {"rec_ac3.m2ts",
         "ffmpeg -nostdin -v error -i {in} -c:a ac3 -f mpegts -mpegts_m2ts_mode 1 {out}",
         EsKind::kNone},
        {"rec_mp2.mpg", "ffmpeg -nostdin -v error -i {in} -c:a mp2 -f mpeg {out}", EsKind::kNone},
        {"rec_ac3.vob", "ffmpeg -nostdin -v error -i {in} -c:a ac3 -f vob {out}", EsKind::kNone},
        {"rec_mp3.avi", "ffmpeg -nostdin -v error -i {in} -c:a libmp3lame {out}", EsKind::kNone},
        {"rec_aac.m4a", "ffmpeg -nostdin -v error -i {in} -c:a aac {out}", EsKind::kNone},
        {"rec_mp3.wav", "ffmpeg -nostdin -v error -i {in} -c:a libmp3lame {out}", EsKind::kNone},
        {"rec_pcm.wav", "sox {in} {out}", EsKind::kNone},
        {"rec.caf", "ffmpeg -nostdin -v error -i {in} -c:a alac {out}", EsKind::kNone},
        {"rec.mkv", "ffmpeg -nostdin -v error -i {in} -c:a ac3 {out}", EsKind::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = ddtest::ReadFile(Make(c.name, c.tool));
        // An empty file is kNone too, so without this check an encoder that wrote nothing would
        // let the container rows pass.
        ASSERT_GT(file.size(), 1000u);
        EXPECT_EQ(RecogniseElementaryStream(file.data(), file.size(), true).kind, c.expected);
        // A sequential stream shows only its first 64 KiB: the answer is the same.
        const size_t prefix = std::min(file.size(), kRecognitionPrefix);
        // The last argument says whether the buffer reaches the end of the file. A second at 128
        // kbit/s is about 16,000 bytes, so rec.mp3 fits in the prefix and passes true; a file cut
        // at the prefix passes false.
        EXPECT_EQ(RecogniseElementaryStream(file.data(), prefix, prefix == file.size()).kind,
                  c.expected);
    }
}

TEST(Recognise, StreamDetails) {
    const auto aac =
        ddtest::ReadFile(Make("rec.aac", "ffmpeg -nostdin -v error -i {in} -c:a aac {out}"));
    const EsRecognition r = RecogniseElementaryStream(aac.data(), aac.size(), true);
    EXPECT_EQ(r.info.fileType, 0x61647473u);  // 'adts'
    EXPECT_EQ(r.info.formatID, kAudioFormatMPEG4AAC);
    EXPECT_EQ(r.info.sampleRate, 48000u);
    EXPECT_EQ(r.info.channels, 2u);
    // AAC allows at most 6144 bits per channel in a frame, which is 768 bytes, so two channels
    // give 1536.
    EXPECT_EQ(r.info.packetSizeBound, 768u * 2);
    const auto mp3 = ddtest::ReadFile(
        Make("rec_tag.mp3", "lame --quiet -V 4 --tt T --ta A --add-id3v2 {in} {out}"));
    const EsRecognition m = RecogniseElementaryStream(mp3.data(), mp3.size(), true);
    EXPECT_EQ(m.info.fileType, 0x4D504733u);  // 'MPG3'
    EXPECT_GT(m.info.firstPacketOffset, 10);  // after the tag and the info frame
    EXPECT_TRUE(m.info.mpegInfo.hasLame);
}

TEST(Recognise, NotTakenForAStream) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::vector<uint8_t> noise(100000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(RecogniseElementaryStream(noise.data(), noise.size(), true).kind, EsKind::kNone);
    // Random bytes behind a valid-looking first MPEG header.
    noise[0] = 0xFF, noise[1] = 0xFB, noise[2] = 0x90, noise[3] = 0x64;
    // FF FB 90 reads as MPEG-1 layer III, 128 kbit/s at 44.1 kHz: a frame of 144 * 128000 / 44100
    // = 417 bytes. The next header would have to stand at offset 417, where there is only noise.
    EXPECT_EQ(RecogniseElementaryStream(noise.data(), noise.size(), true).kind, EsKind::kNone);
    EXPECT_EQ(RecogniseElementaryStream(noise.data(), 0, true).kind, EsKind::kNone);
    // Four bytes hold the whole MPEG header just written but nothing of its frame.
    EXPECT_EQ(RecogniseElementaryStream(noise.data(), 4, true).kind, EsKind::kNone);

    // The first frame alone, whole or cut, of each stream kind.
    const char* const files[][2] = {
        {"rec.mp3", "lame --quiet -b 128 {in} {out}"},
        {"rec.aac", "ffmpeg -nostdin -v error -i {in} -c:a aac {out}"},
        {"rec.ac3", "ffmpeg -nostdin -v error -i {in} -c:a ac3 {out}"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f[0]);
        const auto file = ddtest::ReadFile(Make(f[0], f[1]));
        // The scan of the whole file serves only to learn where the second packet starts, which
        // gives the lengths to cut at.
        EsScanner s(RecogniseElementaryStream(file.data(), file.size(), true).kind);
        std::vector<EsPacket> packets;
        s.Scan(file.data(), file.size(), true, packets);
        ASSERT_GT(packets.size(), 2u);
        const size_t oneFrame = static_cast<size_t>(packets[1].offset);  // first packet + header
        // Up to the second packet, one byte less, and three bytes into it. The flag is true each
        // time: a frame that ends with the file is still not enough here, whereas FindFrameRun
        // accepts one.
        for (size_t n : {oneFrame, oneFrame - 1, oneFrame + 3})
            EXPECT_EQ(RecogniseElementaryStream(file.data(), n, true).kind, EsKind::kNone) << n;
    }
    // AMR: the magic alone or with one frame is not enough.
    const uint8_t amr[] = {'#', '!', 'A', 'M', 'R', '\n', 0x3C, 1,  2,  3,  4,  5,  6,
                           7,   8,   9,   10,  11,  12,   13,   14, 15, 16, 17, 18, 19,
                           20,  21,  22,  23,  24,  25,   26,   27, 28, 29, 30, 31};
    EXPECT_EQ(RecogniseElementaryStream(amr, 6, true).kind, EsKind::kNone);
    // The magic and one 32-byte frame, 38 bytes in all. 0x3C is frame type 7 with the quality bit
    // set, the 12.2 kbit/s mode: one header byte and 31 of speech.
    EXPECT_EQ(RecogniseElementaryStream(amr, sizeof amr, true).kind, EsKind::kNone);
}

TEST(Recognise, AmrFilesAndLeadingZeros) {
    std::vector<uint8_t> amr = {'#', '!', 'A', 'M', 'R', '\n'};
    for (int i = 0; i < 20; ++i) {
        // The same header byte, 0x3C, now before each of 20 frames, so the headers follow one
        // another every 32 bytes. The body starts at b = 1 because this byte is the frame's first;
        // its values are arbitrary and wrap at 256.
        amr.push_back(7 << 3 | 4);
        for (int b = 1; b < 32; ++b) amr.push_back(static_cast<uint8_t>(i * b));
    }
    const EsRecognition r = RecogniseElementaryStream(amr.data(), amr.size(), true);
    EXPECT_EQ(r.kind, EsKind::kAmr);
    EXPECT_EQ(r.info.formatID, kAudioFormatAMR);
    EXPECT_EQ(r.info.fileType, 0x616D7266u);  // 'amrf'

    // Zero padding before the first frame (as after some tags) is no junk.
    const auto mp2 =
        ddtest::ReadFile(Make("rec.mp2", "ffmpeg -nostdin -v error -i {in} -c:a mp2 {out}"));
    std::vector<uint8_t> padded(700, 0);
    padded.insert(padded.end(), mp2.begin(), mp2.end());
    EXPECT_EQ(RecogniseElementaryStream(padded.data(), padded.size(), true).kind,
              EsKind::kMpegAudio);
}

}  // namespace

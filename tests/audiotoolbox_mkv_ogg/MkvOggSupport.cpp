/*
 * Supplies the Matroska, WebM and Ogg files that the tests open, either encoded by ffmpeg or put
 * together byte by byte. An encoded file starts as a row of the case table, whose source WAV and
 * options become one ffmpeg command. A hand-made file is built from the inside out: each builder
 * returns a complete element, elements are joined into the body of a larger one, and the segment
 * is wrapped last. Sizes are taken from finished bodies, so damage has to be done to the bytes
 * afterwards. The remaining helpers open a path at the container layer, below the AudioFile calls.
 */
#include "MkvOggSupport.h"

#include <cstring>

#include "audiofile/ContainerRegistry.h"

namespace mkvoggfiles {
namespace {

constexpr AudioFileTypeID kOgg = kAudioFileDD_OggType;
constexpr AudioFileTypeID kMkv = kAudioFileDD_MatroskaType;
constexpr AudioFileTypeID kWebM = kAudioFileDD_WebMType;
constexpr SeekCheck kExact = SeekCheck::kExact;
constexpr SeekCheck kClose = SeekCheck::kClose;

// The first flag says the decoded length must equal the source's frame count; where it is false,
// only ffmpeg's length is compared. Many counts are odd on purpose of the check, such as 1323001,
// so that the end falls inside a packet. AAC is encoded with noise substitution off, which lets
// its seeks be compared exactly. A trailing option string goes to ffmpeg's reference decode.
const std::vector<MoCase> kCases = {
    // Ogg: Vorbis, Opus (mono, and 5.1 in mapping family 1), FLAC.
    {"mo-vorbis.ogg", 44100, 2, 1323001, "-c:a libvorbis", kOgg, kAudioFormatDD_Vorbis, true,
     kExact},
    {"mo-vorbis51.ogg", 48000, 6, 96001, "-c:a libvorbis", kOgg, kAudioFormatDD_Vorbis, true,
     kExact},
    {"mo-mono.opus", 48000, 1, 1920003, "-c:a libopus", kOgg, kAudioFormatOpus, true, kClose},
    {"mo-51.opus", 48000, 6, 96011, "-c:a libopus", kOgg, kAudioFormatOpus, true, kClose},
    {"mo-flac.oga", 44100, 2, 123457, "-c:a flac -f ogg", kOgg, kAudioFormatFLAC, true, kExact},
    // WebM.
    {"mo-opus.webm", 48000, 2, 960007, "-c:a libopus", kWebM, kAudioFormatOpus, true, kClose},
    {"mo-vorbis.webm", 44100, 2, 661501, "-c:a libvorbis", kWebM, kAudioFormatDD_Vorbis, false,
     kExact},
    // Matroska: every codec the track table maps.
    {"mo-aac.mka", 44100, 2, 661500, "-c:a aac -aac_pns 0", kMkv, kAudioFormatMPEG4AAC, false,
     kExact},
    {"mo-aac51.mkv", 48000, 6, 96000, "-c:a aac -aac_pns 0", kMkv, kAudioFormatMPEG4AAC, false,
     kExact},
    {"mo-ac3.mka", 48000, 6, 480000, "-c:a ac3", kMkv, kAudioFormatAC3, false, kClose},
    {"mo-eac3.mka", 48000, 2, 96000, "-c:a eac3", kMkv, kAudioFormatEnhancedAC3, false, kClose},
    {"mo-mp3.mka", 44100, 2, 441000, "-c:a libmp3lame", kMkv, kAudioFormatMPEGLayer3, false,
     kExact},
    {"mo-mp2.mka", 48000, 2, 96000, "-c:a mp2", kMkv, kAudioFormatMPEGLayer2, false, kExact,
     "-c:a mp2float"},
    {"mo-flac.mka", 44100, 2, 1323457, "-c:a flac", kMkv, kAudioFormatFLAC, true, kExact},
    {"mo-alac.mka", 44100, 2, 100001, "-c:a alac", kMkv, kAudioFormatAppleLossless, true, kExact},
    {"mo-pcm16.mka", 44100, 2, 441001, "-c:a pcm_s16le", kMkv, kAudioFormatLinearPCM, true, kExact},
    {"mo-pcm24be.mka", 48000, 3, 50001, "-c:a pcm_s24be", kMkv, kAudioFormatLinearPCM, true,
     kExact},
    {"mo-pcmf32.mka", 44100, 1, 60001, "-c:a pcm_f32le", kMkv, kAudioFormatLinearPCM, true, kExact},
    {"mo-pcm51.mka", 48000, 6, 48001, "-c:a pcm_s16le", kMkv, kAudioFormatLinearPCM, true, kExact},
    // With a video track, and a live recording's layout (no Cues, no Segment size).
    {"mo-video.mkv", 48000, 2, 96000,
     "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -map 1:v -map 0:a -c:v mpeg4 -c:a "
     "libopus",
     kMkv, kAudioFormatOpus, true, kClose},
    {"mo-live.webm", 48000, 2, 960000, "-c:a libopus -live 1 -cluster_time_limit 500", kWebM,
     kAudioFormatOpus, true, kClose},
};

}  // namespace

const std::vector<MoCase>& Cases() {
    return kCases;
}

// Only the input placeholder is filled in here; the output one is left for Fixture.
std::string Derived(const std::string& name, int rate, int channels, int64_t frames,
                    const std::string& command) {
    std::string cmd = command;
    const std::string in = ddtest::Quote(compressedfiles::SourceWav(rate, channels, frames, true));
    // The search restarts from the beginning after each replacement, so the loop ends only because
    // the quoted path does not itself contain the placeholder.
    for (size_t at; (at = cmd.find("{in}")) != std::string::npos;) cmd.replace(at, 4, in);
    return ddtest::Fixture(name, cmd);
}

// The source WAV is input 0, so a row may add inputs of its own: the video row maps its picture
// from input 1 and its sound from input 0.
std::string MakeFixture(const MoCase& c) {
    return Derived(c.name, c.rate, c.channels, c.frames,
                   std::string("ffmpeg -nostdin -v error -i {in} ") + c.encode + " {out}");
}

// The status is dropped here; OpenStatus calls the opener itself because it has to return it.
std::unique_ptr<ddat::ByteSource> FileSource(const std::string& path) {
    OSStatus st = noErr;
    return ddat::OpenFileSource(path, &st);
}

namespace {

Bytes Id(uint32_t id) {
    Bytes b;
    // An id carries its length in its leading bits, so it is written as it stands without leading
    // zero bytes: 0x6264 becomes 62 64, and 0xAE a single byte.
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) || !b.empty()) b.push_back(uint8_t(id >> shift));
    return b;
}

// Sizes as 8-byte variable-length integers, as some muxers write them.
Bytes Size(uint64_t size) {
    // The leading 0x01 announces an 8-byte size with 56 bits of value, so 4096 is 01 00 00 00 00
    // 00 10 00. The fixed width lets a damage test find the size's last byte at a known offset.
    Bytes b{0x01};
    for (int shift = 48; shift >= 0; shift -= 8) b.push_back(uint8_t(size >> shift));
    return b;
}

}  // namespace

Bytes Element(uint32_t id, const Bytes& body) {
    return Cat({Id(id), Size(body.size()), body});
}

// Uses the fewest big-endian bytes, 0F 42 40 for 1000000, but still writes one byte for zero.
Bytes UInt(uint32_t id, uint64_t value) {
    Bytes b;
    for (int shift = 56; shift >= 0; shift -= 8)
        if ((value >> shift) || !b.empty() || shift == 0) b.push_back(uint8_t(value >> shift));
    return Element(id, b);
}

Bytes Text(uint32_t id, const std::string& text) {
    return Element(id, Bytes(text.begin(), text.end()));
}

// Shifting the copied bits gives big-endian order on any host: 8000 becomes 40 BF 40 and five zero
// bytes.
Bytes Float(uint32_t id, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    Bytes b;
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(uint8_t(bits >> shift));
    return Element(id, b);
}

Bytes MatroskaFile(const Bytes& segment) {
    return Cat({Element(0x1A45DFA3, Cat({Text(0x4282, "matroska"), UInt(0x4287, 4)})),
                Element(0x18538067, segment)});
}

Bytes SimpleBlock(int16_t timestamp, const Bytes& frame, uint64_t track) {
    // The track number is a one-byte variable-length integer, so it must be from 1 to 126. The
    // timestamp is signed, big-endian and relative to the cluster, and the flags 0x80 mean a
    // keyframe without lacing. Track 1 at 10 gives 81 00 0A 80.
    Bytes body{uint8_t(0x80 | track), uint8_t(uint16_t(timestamp) >> 8), uint8_t(timestamp), 0x80};
    body.insert(body.end(), frame.begin(), frame.end());
    return Element(0xA3, body);
}

// Returns noErr whenever a track reader comes back, and otherwise the status of the step that
// failed. If the file itself cannot be opened, the refusal text is left untouched.
OSStatus OpenStatus(const std::string& path, std::string* refusal) {
    OSStatus st = noErr;
    std::unique_ptr<ddat::ByteSource> source = ddat::OpenFileSource(path, &st);
    if (!source) return st;
    std::string why;
    // The reader is opened on a reference to the source, so the source is declared first and
    // destroyed last.
    std::unique_ptr<ddat::TrackReader> track = ddat::OpenContainer(*source, 0, &st, &why);
    if (refusal) *refusal = why;
    return track ? noErr : st;
}

}  // namespace mkvoggfiles

// Damaged Matroska and Ogg files: refused with a reason, or read with the damage concealed
// and the length bounded by what is there; nothing crashes and nothing is allocated from a
// size the file claims.
#include <cmath>

#include "MkvOggSupport.h"
#include "containers/ogg/OggPage.h"

using namespace audiofiles;
using namespace mkvoggfiles;

namespace {

// The Ogg pages of a file: where each starts and its length.
std::vector<std::pair<size_t, size_t>> Pages(const std::vector<uint8_t>& b) {
    std::vector<std::pair<size_t, size_t>> pages;
    for (size_t at = 0; at + 27 <= b.size();) {
        if (std::memcmp(&b[at], "OggS", 4) != 0) break;
        const size_t segments = b[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += b[at + 27 + i];
        pages.emplace_back(at, 27 + segments + body);
        at += 27 + segments + body;
    }
    return pages;
}

void SetCrc(std::vector<uint8_t>& b, size_t page, size_t size) {
    const uint32_t crc = ddat::OggCrc({b.data() + page, size});
    for (int i = 0; i < 4; ++i) b[page + 22 + i] = uint8_t(crc >> (8 * i));
}

std::string OggSource() {
    return Derived("mo-damage-src.ogg", 44100, 2, 441000,
                   "ffmpeg -nostdin -v error -i {in} -c:a libvorbis {out}");
}

TEST(OggDamage, APageWithABadCrcIsADamagedPacket) {
    const std::string good = OggSource();
    ASSERT_FALSE(good.empty());
    std::vector<uint8_t> b = ddtest::ReadFile(good);
    const auto pages = Pages(b);
    ASSERT_GT(pages.size(), 8u);
    const auto [at, size] = pages[pages.size() / 2];
    b[at + size - 10] ^= 0x5A;  // in its body: the CRC no longer holds
    const std::string path = ddtest::FixtureBytes("mo-badcrc.ogg", b);
    uint32_t ch = 0;
    int64_t frames = 0, goodFrames = 0;
    const std::vector<float> reference = compressedfiles::DecodeFile(good, &ch, &goodFrames);
    const std::vector<float> ours = compressedfiles::DecodeFile(path, &ch, &frames);
    // The lost page's frames stay in the timeline, as silence.
    EXPECT_EQ(frames, goodFrames);
    ASSERT_EQ(ours.size(), reference.size());
    // Away from the page the audio is the undamaged file's.
    const size_t half = reference.size() / 2;
    const size_t margin = 44100 * 2;
    EXPECT_TRUE(
        SameSamples(std::vector<float>(reference.begin(), reference.begin() + half - margin),
                    std::vector<float>(ours.begin(), ours.begin() + half - margin)));
    EXPECT_TRUE(SameSamples(std::vector<float>(reference.end() - margin * 4, reference.end()),
                            std::vector<float>(ours.end() - margin * 4, ours.end())));
}

TEST(OggDamage, AGranulePositionThatJumpsDoesNotMakeTheLength) {
    const std::string good = OggSource();
    ASSERT_FALSE(good.empty());
    int64_t goodFrames = 0;
    uint32_t ch = 0;
    const std::vector<float> reference = compressedfiles::DecodeFile(good, &ch, &goodFrames);
    const std::vector<uint8_t> original = ddtest::ReadFile(good);
    const auto pages = Pages(original);
    // A page in the middle, then the last one, claims a granule position hours on.
    for (size_t which : {pages.size() / 2, pages.size() - 1}) {
        SCOPED_TRACE(which);
        std::vector<uint8_t> b = original;
        const auto [at, size] = pages[which];
        const uint64_t jump = uint64_t(1) << 40;
        for (int i = 0; i < 8; ++i) b[at + 6 + i] = uint8_t(jump >> (8 * i));
        SetCrc(b, at, size);
        const std::string path =
            ddtest::FixtureBytes("mo-jump" + std::to_string(which) + ".ogg", b);
        int64_t frames = 0;
        const std::vector<float> ours = compressedfiles::DecodeFile(path, &ch, &frames);
        // Bounded by the packets there: at most the end trim the last page no longer gives.
        EXPECT_GE(frames, goodFrames);
        EXPECT_LE(frames, goodFrames + 2048);
        ASSERT_GE(ours.size(), reference.size());
        EXPECT_TRUE(SameSamples(reference,
                                std::vector<float>(ours.begin(), ours.begin() + reference.size())));
    }
}

// Hand-made Matroska files of PCM (8 kHz mono 16-bit) or Vorbis, each damaged one way.
Bytes PcmTrack(const Bytes& extra = {}) {
    return Element(
        0xAE,
        Cat({UInt(0xD7, 1), UInt(0x83, 2), Text(0x86, "A_PCM/INT/LIT"),
             Element(0xE1, Cat({Float(0xB5, 8000), UInt(0x9F, 1), UInt(0x6264, 16)})), extra}));
}

Bytes Frames(int n, uint8_t value) {
    return Bytes(size_t(n) * 2, value);
}

Bytes Cluster(int64_t timestamp, const Bytes& blocks) {
    return Element(0x1F43B675, Cat({UInt(0xE7, uint64_t(timestamp)), blocks}));
}

struct MkvDamage {
    const char* name;
    Bytes file;
    OSStatus status;     // of the open; noErr: it opens
    const char* reason;  // the refusal's line, or the frames it reads as
    int64_t frames;
};

std::vector<MkvDamage> Damages() {
    const Bytes info = Element(0x1549A966, UInt(0x2AD7B1, 1000000));
    const Bytes tracks = Element(0x1654AE6B, PcmTrack());
    const Bytes blocks = Cat({SimpleBlock(0, Frames(80, 1)), SimpleBlock(10, Frames(80, 2)),
                              SimpleBlock(20, Frames(80, 3))});
    Bytes past = Cat({info, tracks});
    // A Tracks element that claims more than the file holds.
    Bytes longTracks =
        Cat({Bytes{0x16, 0x54, 0xAE, 0x6B, 0x01, 0, 0, 0, 0, 0, 0x10, 0}, PcmTrack()});
    // A child that runs past its parent: a TrackEntry larger than its Tracks.
    Bytes entry = PcmTrack();
    Bytes overrun = Element(0x1654AE6B, entry);
    overrun[overrun.size() - entry.size() + 1 + 7] += 8;  // the entry's size, 8 bytes more
    // Xiph lacing whose sizes exceed the block.
    Bytes laced{0x81, 0, 0, 0x82, 1, 255, 255, 255, 10};
    laced.resize(laced.size() + 40, 0);
    // A Vorbis CodecPrivate cut short, and one whose setup header is noise.
    const Bytes vorbisShort =
        Element(0x1654AE6B, Element(0xAE, Cat({UInt(0xD7, 1), UInt(0x83, 2), Text(0x86, "A_VORBIS"),
                                               Element(0x63A2, Bytes{2, 30, 200, 1, 'v'})})));
    Bytes noise(300, 0x37);
    Bytes id{1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 1, 0x44, 0xAC, 0, 0};
    id.resize(28, 0);
    id.push_back(0xB8);
    id.push_back(1);
    Bytes comment{3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    Bytes setup{5, 'v', 'o', 'r', 'b', 'i', 's'};
    setup.insert(setup.end(), noise.begin(), noise.end());
    Bytes priv{2, uint8_t(id.size()), uint8_t(comment.size())};
    priv.insert(priv.end(), id.begin(), id.end());
    priv.insert(priv.end(), comment.begin(), comment.end());
    priv.insert(priv.end(), setup.begin(), setup.end());
    const Bytes vorbisNoise =
        Element(0x1654AE6B, Element(0xAE, Cat({UInt(0xD7, 1), UInt(0x83, 2), Text(0x86, "A_VORBIS"),
                                               Element(0x63A2, priv)})));
    const Bytes noCodec =
        Element(0x1654AE6B,
                Element(0xAE, Cat({UInt(0xD7, 1), UInt(0x83, 2), Element(0xE1, UInt(0x9F, 1))})));
    // An id of five bytes where an element should start.
    Bytes longId = Cat({info, Bytes{0x08, 1, 2, 3, 4, 0x81, 0}, tracks});
    return {
        {"whole", MatroskaFile(Cat({info, tracks, Cluster(0, blocks)})), noErr, "", 240},
        {"tracks-past-file", MatroskaFile(Cat({info, longTracks})), kAudioFileInvalidChunkError,
         "Matroska: 'Tracks' element of 4096 bytes runs past the end of the file", 0},
        {"entry-past-tracks", MatroskaFile(Cat({info, overrun, Cluster(0, blocks)})),
         kAudioFileInvalidChunkError, "Matroska: an element in 'Tracks' runs past its parent", 0},
        {"long-id", MatroskaFile(Cat({longId, Cluster(0, blocks)})), kAudioFileInvalidChunkError,
         "Matroska: no 'Tracks' element", 0},
        {"lacing-past-block",
         MatroskaFile(Cat({info, tracks,
                           Cluster(0, Cat({SimpleBlock(0, Frames(80, 1)), Element(0xA3, laced),
                                           SimpleBlock(20, Frames(80, 3))}))})),
         noErr, "", 160},  // the block's frames are lost
        {"vorbis-private-cut", MatroskaFile(Cat({info, vorbisShort, Cluster(0, blocks)})),
         kAudioFileUnsupportedDataFormatError, "Matroska: track 1: a Vorbis CodecPrivate cut short",
         0},
        {"vorbis-setup-noise", MatroskaFile(Cat({info, vorbisNoise, Cluster(0, blocks)})),
         kAudioFileUnsupportedDataFormatError,
         "Matroska: track 1: a Vorbis header set that does not parse", 0},
        {"no-codec", MatroskaFile(Cat({info, noCodec, Cluster(0, blocks)})),
         kAudioFileUnsupportedDataFormatError, "Matroska: track 1: a track without a codec", 0},
        // Timestamps that go back: the blocks are read in order, their frames counted.
        {"backwards",
         MatroskaFile(
             Cat({info, tracks,
                  Cluster(0, Cat({SimpleBlock(0, Frames(80, 1)), SimpleBlock(20, Frames(80, 2)),
                                  SimpleBlock(5, Frames(80, 3))}))})),
         noErr, "", 240},
        // A cluster cut off inside its second block.
        {"cut",
         [&] {
             Bytes f = MatroskaFile(Cat({info, tracks, Cluster(0, blocks)}));
             f.resize(f.size() - 100);
             return f;
         }(),
         noErr, "", 160},
    };
}

TEST(MkvDamage, RefusedWithAReasonOrReadAsFarAsWhole) {
    for (const MkvDamage& d : Damages()) {
        SCOPED_TRACE(d.name);
        const std::string path =
            ddtest::FixtureBytes(std::string("mo-damage-") + d.name + ".mka", d.file);
        std::string why;
        EXPECT_EQ(OpenStatus(path, &why), d.status) << why;
        if (d.status != noErr) {
            EXPECT_EQ(why, d.reason);
            continue;
        }
        OpenFile f;
        ASSERT_EQ(OpenPath(path, &f.file), noErr);
        ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
        EXPECT_EQ(FileFrames(f.ext), d.frames);
        EXPECT_EQ(int64_t(ReadAll(f.ext, 1).size()), d.frames);
    }
}

}  // namespace

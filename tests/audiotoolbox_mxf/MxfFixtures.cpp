/*
 * Makes the MXF test files from a table of ffmpeg commands, and finds and changes values in their
 * bytes. A name is looked up in the table and leads to its command or, where that is empty, to a
 * copy made from another fixture, which is itself made first. Patches find their places by
 * searching for key bytes and walking the lengths and tags after them, then write over values in
 * place, so that nothing behind them moves. The reference samples come from ffmpeg's decode of the
 * same file.
 */
#include "MxfFixtures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace mxftest {
namespace {

// A small picture: ffmpeg writes OP1a only with one picture track, the first.
std::string Picture(const std::string& rate, const std::string& seconds) {
    return "-f lavfi -i color=s=64x64:d=" + seconds + ":r=" + rate + " ";
}
// n channels of tones, each its own frequency and level.
std::string Tones(int channels, const std::string& seconds) {
    // One expression for each channel, parted by bars: two channels give 0.5 at 220 Hz and 0.45 at
    // 330 Hz, so swapped channels show up in a comparison. The level falls by 0.05 a channel and
    // would reach 0 at the eleventh. The single quotes keep the shell from reading the bars and
    // brackets.
    std::string e;
    for (int c = 0; c < channels; ++c)
        e += (c ? "|" : "") + std::to_string(0.5 - 0.05 * c) + "*sin(2*PI*" +
             std::to_string(220 + 110 * c) + "*t)";
    return "-f lavfi -i aevalsrc='" + e + "':s=48000:d=" + seconds + " ";
}
const char* const kMpeg2 = "-c:v mpeg2video ";
// D-10 wants its picture as IMX 50 writes it: intra MPEG-2 4:2:2 at 50 Mbit/s, 720x608.
const char* const kImxPicture = "-f lavfi -i color=s=720x608:d=0.48:r=25 ";
// The lowest, highest and mean rates are equal, for a constant bit rate: 50000k over 25 pictures a
// second is 2000000 bits a picture, the buffer size given here. The maps need the picture as the
// first input and the tones as the second.
const char* const kImx =
    "-map 0:v -map 1:a -c:v mpeg2video -g 1 -flags +ildct+low_delay "
    "-dc 10 -intra_vlc 1 -non_linear_quant 1 -ps 1 -qmin 1 -qmax 3 -top 1 -bufsize 2000000 "
    "-rc_init_occupancy 2000000 -rc_buf_aggressivity 0.25 -b:v 50000k -maxrate 50000k "
    "-minrate 50000k -pix_fmt yuv422p ";
const std::string kFfmpeg = "ffmpeg -nostdin -v error ";

struct Recipe {
    Case c;
    std::string command;  // empty: made by Made below
};

// Built on the first call and kept, so the references that FindRecipe and FindCase return stay
// valid. It reads kFfmpeg, which is set up at program start, so it must not be called while
// another file's static objects are being initialised.
const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {{"mxf_s16_mono.mxf", 1, 1, false},
         kFfmpeg + Picture("25", "1.2") + Tones(1, "1.2") + kMpeg2 +
             "-c:a pcm_s16le -f mxf -y {out}"},
        {{"mxf_s24_stereo.mxf", 1, 2, false},
         kFfmpeg + Picture("25", "1") + Tones(2, "1") + kMpeg2 + "-c:a pcm_s24le -f mxf -y {out}"},
        {{"mxf_s16_6ch_50.mxf", 1, 6, false},
         kFfmpeg + Picture("50", "0.8") + Tones(6, "0.8") + kMpeg2 +
             "-c:a pcm_s16le -f mxf -y {out}"},
        {{"mxf_s24_8ch.mxf", 1, 8, false},
         kFfmpeg + Picture("25", "0.6") + Tones(8, "0.6") + kMpeg2 +
             "-c:a pcm_s24le -f mxf -y {out}"},
        // Four mono tracks, as cameras write them, at 29.97 Hz (units of 1602 and 1601 samples),
        // with a drop-frame timecode.
        {{"mxf_s24_4tracks_2997.mxf", 4, 1, false},
         kFfmpeg + Picture("30000/1001", "2") +
             "-f lavfi -i sine=f=440:d=2:r=48000 -f lavfi -i sine=f=550:d=2:r=48000 "
             "-f lavfi -i sine=f=660:d=2:r=48000 -f lavfi -i sine=f=770:d=2:r=48000 "
             "-map 0 -map 1 -map 2 -map 3 -map 4 " +
             kMpeg2 + "-c:a pcm_s24le -timecode '01:02:03;04' -f mxf -y {out}"},
        // Long enough for body partitions, each with the index table segment of the one
        // before.
        {{"mxf_s24_mono_12s.mxf", 1, 1, false},
         kFfmpeg + Picture("25", "12") + Tones(1, "12") + kMpeg2 +
             "-c:a pcm_s24le -f mxf -y {out}"},
        // Written to a pipe: the header stays open and incomplete, as in a file still being
        // written.
        {{"mxf_pipe.mxf", 1, 1, false},
         kFfmpeg + Picture("25", "12") + Tones(1, "12") + kMpeg2 +
             "-c:a pcm_s24le -f mxf - > {out}"},
        {{"mxf_d10_4ch.mxf", 1, 4, false},
         kFfmpeg + kImxPicture + Tones(4, "0.48") + kImx + "-c:a pcm_s16le -f mxf_d10 -y {out}"},
        {{"mxf_d10_8ch_s24.mxf", 1, 8, false},
         kFfmpeg + kImxPicture + Tones(8, "0.48") + kImx + "-c:a pcm_s24le -f mxf_d10 -y {out}"},
        // The audio file of a clip: one element, in edit units of a sample.
        {{"mxf_atom_s24.mxf", 1, 1, true},
         kFfmpeg + Tones(1, "1.5") + "-c:a pcm_s24le -f mxf_opatom -y {out}"},
        {{"mxf_atom_s16.mxf", 1, 1, true},
         kFfmpeg + Tones(1, "1.3") + "-c:a pcm_s16le -f mxf_opatom -y {out}"},
        {{"mxf_atom_96k.mxf", 1, 1, true}, ""},
        {{"mxf_atom_clipwrapped.mxf", 1, 1, true}, ""},
        {{"mxf_runin.mxf", 1, 1, false}, ""},
    };
    return recipes;
}

const Recipe& FindRecipe(const std::string& name) {
    for (const Recipe& r : Recipes())
        if (name == r.c.name) return r;
    // A misspelt name ends the test with an exception instead of going on with an empty path.
    throw std::invalid_argument("no MXF fixture " + name);
}

// Every copy of `from` replaced by `to` (of the same size); at least one.
void ReplaceAll(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& from,
                const std::vector<uint8_t>& to) {
    // The places are all found before the first write, so a replacement can never be taken for
    // another copy. A longer `to` would overwrite the bytes behind each copy.
    const std::vector<size_t> at = FindAll(bytes, from);
    EXPECT_FALSE(at.empty());
    for (size_t p : at) std::copy(to.begin(), to.end(), bytes.begin() + long(p));
}

// The fixtures made from others.
std::string Made(const std::string& name) {
    if (name == "mxf_atom_96k.mxf") {
        // Every rate of 48000/1 (the descriptor's, the tracks' and the index's edit rates) made
        // 96000/1: the same samples, twice as fast.
        return Patched(name, "mxf_atom_s24.mxf", [](std::vector<uint8_t>& b) {
            // 0x0000BB80 is 48000 and 0x00017700 is 96000. The denominator of 1 is part of the
            // pattern, so a bare 48000 that is not a rate of this form stays as it is.
            ReplaceAll(b, {0, 0, 0xBB, 0x80, 0, 0, 0, 1}, {0, 1, 0x77, 0x00, 0, 0, 0, 1});
        });
    }
    if (name == "mxf_atom_clipwrapped.mxf") {
        // The essence container labelled clip-wrapped BWF, as the element is.
        return Patched(name, "mxf_atom_s16.mxf", [](std::vector<uint8_t>& b) {
            // Only the seventh of these eight bytes changes, from 1 to 2, in every place the label
            // stands.
            ReplaceAll(b, {0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x01, 0x00},
                       {0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x02, 0x00});
        });
    }
    // A run-in of 3000 bytes before the header partition.
    const std::string src = MakeFixture("mxf_s16_mono.mxf");
    // This serves every name not handled above, so a new recipe with an empty command needs a
    // branch of its own before it.
    return ddtest::Fixture(
        name, "head -c 3000 /dev/zero > {out} && cat " + ddtest::Quote(src) + " >> {out}");
}

}  // namespace

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        for (const Recipe& r : Recipes()) out.push_back(r.c);
        return out;
    }();
    return cases;
}

const Case& FindCase(const std::string& name) {
    return FindRecipe(name).c;
}

std::string MakeFixture(const Case& c) {
    return MakeFixture(std::string(c.name));
}

std::string MakeFixture(const std::string& name) {
    const Recipe& r = FindRecipe(name);
    // The sources that Made copies from all have commands, so this goes only one fixture deep.
    return r.command.empty() ? Made(name) : ddtest::Fixture(name, r.command);
}

std::vector<float> FfmpegTrack(const std::string& path, int track) {
    int status = -1;
    // 0:a:N counts the sound streams alone, from 0, so a picture track does not shift the number.
    // If ffmpeg fails, the test is marked as failed but whatever it wrote is still returned.
    const std::string raw =
        ddtest::RunOutput("ffmpeg -nostdin -v error -i " + ddtest::Quote(path) +
                              " -map 0:a:" + std::to_string(track) + " -f f32le -",
                          &status);
    EXPECT_EQ(status, 0) << "ffmpeg could not decode " << path;
    std::vector<float> out(raw.size() / sizeof(float));
    std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
    return out;
}

std::string Patched(const std::string& name, const std::string& from,
                    const std::function<void(std::vector<uint8_t>&)>& patch) {
    std::vector<uint8_t> bytes = ddtest::ReadFile(MakeFixture(from));
    EXPECT_FALSE(bytes.empty()) << from;
    // An ASSERT that fails inside the patch leaves only the patch: the bytes are still written out
    // as they stand then.
    patch(bytes);
    return ddtest::FixtureBytes(name, bytes);
}

std::string Cut(const std::string& name, const std::string& from, uint64_t bytes) {
    return ddtest::Fixture(name, "head -c " + std::to_string(bytes) + " " +
                                     ddtest::Quote(MakeFixture(from)) + " > {out}");
}

std::vector<size_t> FindAll(const std::vector<uint8_t>& bytes,
                            const std::vector<uint8_t>& pattern) {
    std::vector<size_t> at;
    // Each search starts one byte after the last find, so overlapping copies count too: two zeros
    // are found twice in three.
    for (auto it = bytes.begin();
         (it = std::search(it, bytes.end(), pattern.begin(), pattern.end())) != bytes.end(); ++it)
        at.push_back(size_t(it - bytes.begin()));
    return at;
}

void PutBE(std::vector<uint8_t>& bytes, size_t at, uint64_t v, int n) {
    // The highest byte goes first: 1920 in 3 bytes is 00 07 80. Bits of v above n bytes are
    // dropped, and a place past the end throws.
    for (int i = 0; i < n; ++i) bytes.at(at + size_t(i)) = uint8_t(v >> (8 * (n - 1 - i)));
}

uint64_t GetBE(const std::vector<uint8_t>& bytes, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | bytes.at(at + size_t(i));
    return v;
}

std::vector<uint8_t> SetKey(uint8_t kind) {
    return {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
            0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, kind, 0x00};
}

std::vector<uint8_t> IndexSegmentKey() {
    return {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
            0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
}

TagPlace FindTag(const std::vector<uint8_t>& bytes, uint8_t kind, uint16_t tag, int n) {
    return FindTag(bytes, SetKey(kind), tag, n);
}

TagPlace FindTag(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& key, uint16_t tag,
                 int n) {
    const std::vector<size_t> sets = FindAll(bytes, key);
    // n counts from 0 in file order, so n = 1 is the second set with this key.
    if (size_t(n) >= sets.size()) {
        ADD_FAILURE() << "no set " << n << " of kind " << int(key[14]);
        return {};
    }
    size_t at = sets[size_t(n)] + 16;
    uint64_t length = bytes.at(at);
    size_t lengthBytes = 1;
    // After the 16-byte key comes a BER length. A first byte below 0x80 is the length itself;
    // otherwise its low seven bits count the bytes that hold it: 83 00 01 2C takes 4 bytes and
    // means 300.
    if (length & 0x80) {
        lengthBytes = 1 + (length & 0x7F);
        length = GetBE(bytes, at + 1, int(lengthBytes - 1));
    }
    at += lengthBytes;
    // Each item is a 2-byte tag, a 2-byte size and the value, so one with 8 bytes of value is 12
    // long. The place returned is the value's, past those 4 bytes, ready for GetBE or PutBE.
    for (const size_t end = at + length; at + 4 <= end;) {
        const uint64_t t = GetBE(bytes, at, 2), size = GetBE(bytes, at + 2, 2);
        if (t == tag) return TagPlace{at + 4, size, sets[size_t(n)]};
        at += 4 + size;
    }
    ADD_FAILURE() << "no tag " << tag << " in the set of kind " << int(key[14]);
    return {};
}

std::vector<Element> SoundElements(const std::vector<uint8_t>& bytes) {
    std::vector<Element> out;
    const std::vector<uint8_t> key = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02,
                                      0x01, 0x01, 0x0D, 0x01, 0x03, 0x01};
    for (size_t at : FindAll(bytes, key)) {
        // The pattern is only the key's first 12 bytes; the 13th tells sound from other items. The
        // length check makes sure that the whole key and the first length byte are there.
        if (at + 17 > bytes.size() || (bytes[at + 12] != 0x16 && bytes[at + 12] != 0x06)) continue;
        Element e{at, 1, bytes.at(at + 16)};
        // The byte read as the size may be the long form's count instead: 83 00 16 80 gives 4
        // length bytes and a size of 5760, or 1920 mono samples of 3 bytes. An element whose
        // length is cut off is left out, but one whose value runs past the end is still listed.
        if (e.size & 0x80) {
            e.lengthBytes = 1 + (e.size & 0x7F);
            if (at + 16 + e.lengthBytes > bytes.size()) continue;
            e.size = GetBE(bytes, at + 17, int(e.lengthBytes - 1));
        }
        out.push_back(e);
    }
    return out;
}

}  // namespace mxftest

/*
 * Builds MP4 and QuickTime bytes in memory, edits boxes in existing files, and opens or decodes
 * the results through AudioFile. The writers nest: Bytes appends big-endian fields, Box and
 * FullBox put headers on them, and SoundEntryBox and Movie assemble whole structures. The editors
 * locate their target by walking a path of box types, then return a new file with the enclosing
 * sizes adjusted. No state is shared between calls; failed lookups are reported as gtest
 * expectations while the function still returns a value.
 */
#include "Mp4TestFiles.h"
#include "ByteBuilder.h"

#include <cmath>
#include <cstring>

#include <CoreFoundation/CoreFoundation.h>

namespace mp4test {
namespace {

// Has no bounds check: the caller must know that four bytes lie at `at`.
uint32_t Be32At(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
}

// The first child of `type` (the nth 'trak' for that type) among the boxes in [from, to).
std::optional<BoxAt> Child(const std::vector<uint8_t>& f, size_t from, size_t to, const char* type,
                           int nth) {
    for (size_t at = from; at + 8 <= to;) {
        BoxAt b{at, 8, Be32At(f, at)};
        // Size 1 means the real size is the 64-bit number after the type, which makes the header
        // 16 bytes.
        if (b.size == 1) {
            b.header = 16;
            b.size = size_t(uint64_t(Be32At(f, at + 8)) << 32 | Be32At(f, at + 12));
        }
        // Size 0 means the box runs to the end of the enclosing range.
        if (b.size == 0) b.size = to - at;
        // With a bad size the next box cannot be located, so the search ends here instead of
        // skipping on.
        if (b.size < b.header || at + b.size > to) return std::nullopt;
        // The countdown sits behind the type test, so only matching boxes use it up: nth = 1
        // passes the first match and returns the second.
        if (std::memcmp(&f[at + 4], type, 4) == 0 && nth-- == 0) return b;
        at += b.size;
    }
    return std::nullopt;
}

// The boxes along `path`, outermost first.
std::vector<BoxAt> Chain(const std::vector<uint8_t>& f, std::initializer_list<const char*> path,
                         int trak) {
    std::vector<BoxAt> chain;
    size_t from = 0, to = f.size();
    for (const char* type : path) {
        // Only a 'trak' step uses the index; every other step takes the first box of its type.
        const bool isTrak = std::strcmp(type, "trak") == 0;
        auto b = Child(f, from, to, type, isTrak ? trak : 0);
        if (!b) return {};
        chain.push_back(*b);
        // The next step searches only this box's body.
        from = b->Body();
        to = b->offset + b->size;
        // A sample description's entries follow its version, flags and count; the path ends
        // at the first entry.
        if (std::strcmp(type, "stsd") == 0) {
            // The chain becomes one longer than the path: the entry is last, with 'stsd' as its
            // parent. WithBox therefore replaces the entry and resizes 'stsd'.
            BoxAt entry{from + 8, 8, Be32At(f, from + 8)};
            chain.push_back(entry);
        }
    }
    return chain;
}

}  // namespace

std::string Source(int rate, int channels, int64_t frames, const std::string& encoding) {
    static const char* const kSignals[] = {"sine 100-8000", "whitenoise", "square 300",
                                           "sine 2000-200", "pinknoise",  "sine 60",
                                           "sawtooth 500",  "sine 5000"};
    std::string synth, tag;
    // The signals repeat after eight channels, so channel 8 sounds like channel 0.
    for (int c = 0; c < channels; ++c) synth += std::string(" ") + kSignals[c % 8];
    // Keeps letters and digits only, for use in a file name: "-b 16" becomes "b16", giving for
    // example m4-src-48000-2-24000-b16.wav.
    for (char ch : encoding)
        if (isalnum(static_cast<unsigned char>(ch))) tag += ch;
    return ddtest::Fixture("m4-src-" + std::to_string(rate) + "-" + std::to_string(channels) + "-" +
                               std::to_string(frames) + "-" + tag + ".wav",
                           "sox -R -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                               " -n " + encoding + " {out} synth " + std::to_string(frames) + "s" +
                               synth + " vol 0.5");
}

std::string Made(const std::string& name, const std::string& source, const std::string& args) {
    return ddtest::Fixture(
        name, "ffmpeg -nostdin -v error -i " + ddtest::Quote(source) + " " + args + " {out}");
}

Bytes& Bytes::U8(uint8_t v) {
    push_back(v);
    return *this;
}
Bytes& Bytes::BE16(uint16_t v) {
    return U8(uint8_t(v >> 8)).U8(uint8_t(v));
}
Bytes& Bytes::BE32(uint32_t v) {
    return BE16(uint16_t(v >> 16)).BE16(uint16_t(v));
}
Bytes& Bytes::BE64(uint64_t v) {
    return BE32(uint32_t(v >> 32)).BE32(uint32_t(v));
}
Bytes& Bytes::F64(double v) {
    uint64_t bits = 0;
    // Copies the bit pattern, not the numeric value: 48000.0 is written as 40 E7 70 and five zero
    // bytes.
    std::memcpy(&bits, &v, 8);
    return BE64(bits);
}
Bytes& Bytes::Text(const char* s) {
    insert(end(), s, s + std::strlen(s));
    return *this;
}
// `b` must not be this same object, since inserting a vector's own range into itself is not
// allowed.
Bytes& Bytes::Add(const std::vector<uint8_t>& b) {
    insert(end(), b.begin(), b.end());
    return *this;
}

// The size counts the 8-byte header, so an empty body gives size 8. The type must have exactly
// four characters, and the total must fit 32 bits.
Bytes Box(const char* type, const std::vector<uint8_t>& body) {
    Bytes b;
    b.BE32(uint32_t(8 + body.size())).Text(type).Add(body);
    return b;
}

// Version takes the top byte and flags the lower 24 bits, so larger flags would spill into the
// version.
Bytes FullBox(const char* type, uint8_t version, uint32_t flags, const std::vector<uint8_t>& body) {
    Bytes inner;
    inner.BE32(uint32_t(version) << 24 | flags).Add(body);
    return Box(type, inner);
}

Bytes SoundEntryBox(const SoundEntry& e) {
    Bytes b;
    b.BE32(0).BE16(0).BE16(1);          // reserved, data reference
    b.BE16(e.version).BE16(0).BE32(0);  // version, revision, vendor
    const bool v2 = e.version == 2;
    // Version 2 holds fixed values in these old fields; its real channels and bits follow further
    // down.
    b.BE16(v2 ? 3 : e.channels).BE16(v2 ? 16 : e.sampleSize);
    b.BE16(e.version == 0 ? 0 : 0xFFFE).BE16(0);  // compression ID, packet size
    // 16.16 fixed point holds only rates below 65536, so higher ones wrap: 96000 leaves 30464,
    // written as 0x77000000.
    b.BE32(v2 ? 0x10000 : uint32_t(std::lround(std::fmod(e.rate, 65536.0) * 65536.0)));
    if (e.version == 1) {
        for (uint32_t v : e.v1) b.BE32(v);
    } else if (v2) {
        // 72 is the entry's length up to its children: 8 of header, 28 of common fields and 36
        // written here.
        b.BE32(72).F64(e.rate).BE32(e.v2Channels).BE32(0x7F000000).BE32(e.v2Bits);
        b.BE32(e.v2Flags).BE32(e.v2BytesPerPacket).BE32(e.v2FramesPerPacket);
    }
    b.Add(e.children);
    return Box(e.type, b);
}

std::optional<BoxAt> FindBox(const std::vector<uint8_t>& file,
                             std::initializer_list<const char*> path, int trak) {
    const std::vector<BoxAt> chain = Chain(file, path, trak);
    if (chain.empty()) return std::nullopt;
    return chain.back();
}

std::vector<uint8_t> WithBox(const std::vector<uint8_t>& file,
                             std::initializer_list<const char*> path,
                             const std::vector<uint8_t>& box, int trak) {
    const std::vector<BoxAt> chain = Chain(file, path, trak);
    EXPECT_FALSE(chain.empty()) << "no such box";
    // EXPECT does not leave the function, so the unchanged file is returned.
    if (chain.empty()) return file;
    // Chunk offsets count from the start of the file and are not rewritten, so media data after
    // the edit would be missed.
    const auto mdat = Child(file, 0, file.size(), "mdat", 0);
    EXPECT_TRUE(mdat && mdat->offset < chain.front().offset) << "the movie box lies first";
    const BoxAt& target = chain.back();
    std::vector<uint8_t> out(file.begin(), file.begin() + target.offset);
    out.insert(out.end(), box.begin(), box.end());
    out.insert(out.end(), file.begin() + target.offset + target.size, file.end());
    // Signed, as the new box may be smaller: 8 bytes in place of 36 gives -28 for each enclosing
    // box.
    const int64_t delta = int64_t(box.size()) - int64_t(target.size);
    // Leaves out the target, whose replacement brings its own size. The enclosing boxes start
    // before the cut, so their old offsets still hold in `out`.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        EXPECT_EQ(chain[i].header, 8u) << "only 32-bit sizes are patched";
        ddtest::PutBE(out, chain[i].offset, uint32_t(int64_t(chain[i].size) + delta), 4);
    }
    return out;
}

std::vector<uint8_t> WithBody(const std::vector<uint8_t>& file,
                              std::initializer_list<const char*> path,
                              const std::vector<uint8_t>& body, int trak) {
    const auto box = FindBox(file, path, trak);
    if (!box) return WithBox(file, path, body, trak);  // fails the test
    // Read from the file, not the path: after an "stsd" step the box found is the entry, with a
    // type of its own.
    const std::string type(file.begin() + box->offset + 4, file.begin() + box->offset + 8);
    return WithBox(file, path, Box(type.c_str(), body), trak);
}

std::vector<uint8_t> WithEntry(const std::vector<uint8_t>& file, const std::vector<uint8_t>& entry,
                               int trak) {
    // `entry` is a whole box with its header; the entry count in 'stsd' stays as it was.
    return WithBox(file, {"moov", "trak", "mdia", "minf", "stbl", "stsd"}, entry, trak);
}

// `at` counts from the end of the box header. The length never changes, so no size or offset needs
// adjusting.
std::vector<uint8_t> Patched(std::vector<uint8_t> file, std::initializer_list<const char*> path,
                             size_t at, const std::vector<uint8_t>& bytes, int trak) {
    const auto box = FindBox(file, path, trak);
    EXPECT_TRUE(box && at + bytes.size() <= box->BodySize()) << "no room to patch";
    if (!box || at + bytes.size() > box->BodySize()) return file;
    std::copy(bytes.begin(), bytes.end(), file.begin() + box->Body() + at);
    return file;
}

std::vector<uint8_t> Movie(const Track& t, const char* brand) {
    Bytes file = Box("ftyp", Bytes().Text(brand).BE32(0).Text(brand));
    // With a four-character brand 'ftyp' takes 20 bytes, so the data starts at 28, past the 'mdat'
    // header.
    const uint64_t dataAt = file.size() + 8;
    file.Add(Box("mdat", t.data));
    Bytes offsets;
    uint32_t chunks = 0;
    // A zero chunkBytes writes no chunks, and would otherwise loop forever. The last chunk may be
    // short: 10 bytes in chunks of 4 give offsets 28, 32 and 36.
    for (uint64_t at = 0; t.chunkBytes && at < t.data.size(); at += t.chunkBytes, ++chunks)
        offsets.BE32(uint32_t(dataAt + at));
    Bytes sizes;
    // With a common size the count comes from `samples`, and `sizes` should be empty because its
    // entries are written regardless.
    sizes.BE32(t.sampleSize).BE32(t.sampleSize ? t.samples : uint32_t(t.sizes.size()));
    for (uint32_t s : t.sizes) sizes.BE32(s);
    const uint64_t duration = uint64_t(t.samples) * t.delta;
    Bytes stbl;
    stbl.Add(FullBox("stsd", 0, 0, Bytes().BE32(1).Add(t.entry)))
        .Add(FullBox("stts", 0, 0, Bytes().BE32(1).BE32(t.samples).BE32(t.delta)))
        .Add(FullBox("stsc", 0, 0, Bytes().BE32(1).BE32(1).BE32(t.perChunk).BE32(1)))
        .Add(FullBox("stsz", 0, 0, sizes))
        .Add(FullBox("stco", 0, 0, Bytes().BE32(chunks).Add(offsets)));
    Bytes times;
    // Movie and media headers share this timescale, so one duration serves both and the track
    // header too.
    times.BE32(0).BE32(0).BE32(t.timescale).BE32(uint32_t(duration));
    Bytes mdhd = times;
    // Three 5-bit letters, each less 0x60: 21, 14 and 4 pack to 0x55C4.
    mdhd.BE16(0x55C4).BE16(0);  // 'und'
    Bytes mvhd = times;
    mvhd.Add(std::vector<uint8_t>(80, 0));
    Bytes tkhd;
    tkhd.BE32(0).BE32(0).BE32(1).BE32(0).BE32(uint32_t(duration)).Add(std::vector<uint8_t>(60, 0));
    const Bytes hdlr = FullBox(
        "hdlr", 0, 0, Bytes().BE32(0).Text("soun").Add({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Bytes minf =
        Box("minf", Bytes().Add(FullBox("smhd", 0, 0, Bytes().BE32(0))).Add(Box("stbl", stbl)));
    const Bytes mdia = Box("mdia", Bytes().Add(FullBox("mdhd", 0, 0, mdhd)).Add(hdlr).Add(minf));
    // Flags 3 mark the track as enabled and used in the movie.
    const Bytes trak = Box("trak", Bytes().Add(FullBox("tkhd", 0, 3, tkhd)).Add(mdia));
    file.Add(Box("moov", Bytes().Add(FullBox("mvhd", 0, 0, mvhd)).Add(trak)));
    return file;
}

OpenResult TryOpen(const std::string& path) {
    OpenResult r;
    AudioFileID file = nullptr;
    r.status = audiofiles::OpenPath(path, &file);
    if (file) AudioFileClose(file);
    if (r.status == noErr) return r;
    CFStringRef reason = nullptr;
    UInt32 size = sizeof reason;
    // Asked only after a failed open; the string is ours to release.
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_DD_OpenRefusal, 0, nullptr, &size, &reason) ==
            noErr &&
        reason) {
        char text[512] = {};
        CFStringGetCString(reason, text, sizeof text, kCFStringEncodingUTF8);
        r.reason = text;
        CFRelease(reason);
    }
    return r;
}

std::vector<float> Decode(const std::string& path, uint32_t* channels, int64_t* frames) {
    audiofiles::OpenFile f;
    const OSStatus st = audiofiles::OpenPath(path, &f.file);
    // The message is evaluated only on failure, so the second open for the reason costs nothing
    // otherwise.
    EXPECT_EQ(st, noErr) << path << ": " << audiofiles::StatusText(st) << " "
                         << TryOpen(path).reason;
    // On failure the result is empty and `channels` and `frames` are left untouched.
    if (st != noErr || audiofiles::WrapFloat(f.file, &f.ext) != noErr) return {};
    const uint32_t ch = audiofiles::DataFormat(f.file).mChannelsPerFrame;
    if (channels) *channels = ch;
    if (frames) *frames = audiofiles::FileFrames(f.ext);
    return audiofiles::ReadAll(f.ext, ch);
}

::testing::AssertionResult Near(const std::vector<float>& want, const std::vector<float>& got,
                                float tolerance) {
    if (tolerance == 0) return audiofiles::SameSamples(want, got);
    if (want.size() != got.size())
        return ::testing::AssertionFailure()
               << got.size() << " samples where " << want.size() << " are wanted";
    // The negated comparison makes a NaN on either side count as a mismatch.
    for (size_t i = 0; i < want.size(); ++i)
        if (!(std::fabs(want[i] - got[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "sample " << i << ": " << got[i] << " where " << want[i] << " is wanted";
    return ::testing::AssertionSuccess();
}

}  // namespace mp4test

// Packet indexes against ffprobe's packets, incremental framing against whole-file scans,
// damage and E-AC-3 dependent substreams.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "CodecTestSupport.h"
#include "TestSupport.h"
#include "formats/BitWriter.h"
#include "formats/Bits.h"
#include "formats/EsFramer.h"
#include "formats/EsScanner.h"
#include "formats/Tags.h"

using namespace ddat;

namespace {

// Gives one size per packet of the first audio stream, in file order, so index i can be compared
// with our packet i. Blank lines are skipped because std::stoul throws on a string without digits.
std::vector<uint32_t> FfprobePacketSizes(const std::string& path) {
    std::istringstream in(ddtest::RunOutput(
        "ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " +
        ddtest::Quote(path)));
    std::vector<uint32_t> sizes;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) sizes.push_back(static_cast<uint32_t>(std::stoul(line)));
    return sizes;
}

struct StreamCase {
    const char* name;
    EsKind kind;
    int rate, channels;
    const char* tool;
    uint32_t headerBytes;  // ffprobe's packets keep these bytes that ours strip (ADTS)
};

// The order matters: TruncatedLastFrame picks entries 0 and 4 by position and
// LameInfoFrameIsNoPacket takes entry 0, so new cases belong at the end.
const StreamCase kStreams[] = {
    {"scan_cbr.mp3", EsKind::kMpegAudio, 44100, 2, "lame --quiet -b 128 {in} {out}", 0},
    {"scan_vbr.mp3", EsKind::kMpegAudio, 44100, 2,
     "lame --quiet -V 2 --tt Title --ta Artist --add-id3v2 {in} {out}", 0},
    {"scan_lsf.mp3", EsKind::kMpegAudio, 22050, 1, "lame --quiet -b 24 {in} {out}", 0},
    {"scan.mp2", EsKind::kMpegAudio, 48000, 2, "ffmpeg -nostdin -v error -i {in} -c:a mp2 {out}",
     0},
    {"scan.aac", EsKind::kAdts, 44100, 2, "ffmpeg -nostdin -v error -i {in} -c:a aac {out}", 7},
    {"scan51.ac3", EsKind::kAc3, 48000, 6, "ffmpeg -nostdin -v error -i {in} -c:a ac3 {out}", 0},
    {"scan44.ac3", EsKind::kAc3, 44100, 2,
     "ffmpeg -nostdin -v error -i {in} -c:a ac3 -b:a 192k {out}", 0},
    {"scan.eac3", EsKind::kAc3, 48000, 6, "ffmpeg -nostdin -v error -i {in} -c:a eac3 {out}", 0},
    {"scan.flac", EsKind::kFlac, 44100, 2, "flac -s -f -o {out} {in}", 0},
    {"scan.loas", EsKind::kLoas, 48000, 2,
     "ffmpeg -nostdin -v error -i {in} -c:a aac -f latm {out}", 0},
};

// The {in} and {out} in the tool string stand for the source WAV and the encoded file.
std::string MakeStream(const StreamCase& c) {
    return codecfiles::Encoded(c.name, codecfiles::SourceWav(c.rate, c.channels, 2.5), c.tool);
}

// The index is checked against an independent demuxer in three ways: the same number of packets,
// the same sizes, and no gaps between them.
TEST(EsScanner, PacketsMatchFfprobe) {
    for (const StreamCase& c : kStreams) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeStream(c);
        const auto file = ddtest::ReadFile(path);
        ASSERT_FALSE(file.empty());
        // Trailing ID3v1/APE tags are cut off before scanning, as a reader does.
        const size_t probe = std::min(file.size(), kTrailingTagProbeSize);
        // Only the last `probe` bytes are handed over, together with the full file size. The tag
        // length that comes back is subtracted, so `end` is where the audio stops.
        const size_t end =
            file.size() - static_cast<size_t>(TrailingTagBytes(file.data() + file.size() - probe,
                                                               probe, file.size()));
        EsScanner scanner(c.kind);
        const auto packets = ScanElementaryStream(c.kind, file.data(), end, &scanner);
        const auto expected = FfprobePacketSizes(path);
        // The counts have to agree before the loop below may index `expected` with our packet
        // numbers.
        ASSERT_EQ(packets.size(), expected.size());
        // For ADTS a packet we report as 200 bytes must appear as 207 in ffprobe's list; for the
        // other kinds the sizes are equal.
        for (size_t i = 0; i < packets.size(); ++i)
            ASSERT_EQ(packets[i].size + c.headerBytes, expected[i]) << "packet " << i;
        // Each packet must begin where the one before ends, plus the stripped header. An ADTS
        // packet at offset 7 with 200 bytes is followed by one at 7 + 200 + 7 = 214.
        for (size_t i = 1; i < packets.size(); ++i)
            ASSERT_EQ(packets[i - 1].offset + packets[i - 1].size + c.headerBytes,
                      packets[i].offset);
        EXPECT_EQ(scanner.SkippedBytes(), 0u);
        const EsStreamInfo& info = scanner.Info();
        EXPECT_EQ(int(info.sampleRate), std::stoi(ddtest::FfprobeStream(path, "sample_rate")));
        EXPECT_EQ(int(info.channels), std::stoi(ddtest::FfprobeStream(path, "channels")));
        EXPECT_LE(scanner.LargestPacket(), info.packetSizeBound);
    }
}

// Three ways of cutting up the input must agree with one scan of the whole file: EsFramer fed in
// chunks, EsScanner given windows, and the reference in `whole`.
TEST(EsScanner, IncrementalFramingEqualsWholeScan) {
    for (const StreamCase& c : kStreams) {
        SCOPED_TRACE(c.name);
        const auto file = ddtest::ReadFile(MakeStream(c));
        const auto whole = ScanElementaryStream(c.kind, file.data(), file.size());
        ASSERT_FALSE(whole.empty());
        for (size_t chunk : {size_t(1), size_t(777), size_t(65536)}) {
            // The byte-by-byte run is limited to files of at most 200000 bytes; larger ones still
            // get the other two chunk sizes.
            if (chunk == 1 && file.size() > 200000) continue;
            SCOPED_TRACE(chunk);
            EsFramer framer(c.kind);
            size_t fed = 0, got = 0;
            EsPacket p;
            const uint8_t* bytes;
            // Ready packets are drained before the end test, so after the last Feed and
            // EndOfStream the loop comes round once more and collects what the end of the stream
            // released.
            for (;;) {
                while (framer.Next(p, bytes)) {
                    ASSERT_LT(got, whole.size());
                    ASSERT_EQ(p.offset, whole[got].offset);
                    ASSERT_EQ(p.size, whole[got].size);
                    ASSERT_EQ(p.frames, whole[got].frames);
                    // The bytes are compared at once, before another Next or Feed call is made on
                    // the framer.
                    ASSERT_EQ(std::memcmp(bytes, file.data() + p.offset, p.size), 0);
                    ++got;
                }
                if (fed == file.size()) break;
                const size_t n = std::min(chunk, file.size() - fed);
                framer.Feed(file.data() + fed, n);
                fed += n;
                // This is signalled in the same turn as the last bytes, because the loop breaks at
                // the top of the next one after draining.
                if (fed == file.size()) framer.EndOfStream();
            }
            EXPECT_EQ(got, whole.size());
            // Nothing but the last partial frame is ever held.
            EXPECT_EQ(framer.Buffered(), 0u);
        }
        // Window by window, as a file is indexed, gives the same index.
        EsScanner s(c.kind);
        std::vector<EsPacket> windows;
        // Scan moves Position() past what it used, so each window starts at the first byte not yet
        // consumed and a packet split by a window's end is offered again whole.
        while (s.Position() < static_cast<int64_t>(file.size())) {
            const size_t at = static_cast<size_t>(s.Position());
            const size_t n = std::min<size_t>(10000, file.size() - at);
            // In a 25000 byte file a window at 0 ends at 10000 and is not final; one at 19800
            // takes the remaining 5200 bytes and is.
            const bool final = at + n == file.size();
            const size_t used = s.Scan(file.data() + at, n, final, windows);
            // A final window that used nothing would leave Position() short of the file's end with
            // no more data to offer, and the loop would not finish.
            ASSERT_TRUE(used > 0 || !final);
            if (used == 0) {
                // The window holds no whole packet: offer a larger one.
                s.Scan(file.data() + at, file.size() - at, true, windows);
            }
        }
        // Equal counts also show that the retry with a larger window neither repeated nor lost a
        // packet.
        ASSERT_EQ(windows.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(windows[i].offset, whole[i].offset);
    }
}

TEST(EsScanner, DamageIsSkippedAndSyncFound) {
    for (const StreamCase& c : kStreams) {
        SCOPED_TRACE(c.name);
        auto file = ddtest::ReadFile(MakeStream(c));
        const auto clean = ScanElementaryStream(c.kind, file.data(), file.size());
        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        std::mt19937 rng(7);
        // In a file of 40000 bytes the noise covers offsets 13333 to 16332.
        const size_t from = file.size() / 3, len = 3000;
        ASSERT_LE(from + len, file.size()) << "fixture too short";
        for (size_t i = from; i < from + len; ++i) file[i] = static_cast<uint8_t>(rng());
        EsScanner s(c.kind);
        const auto damaged = ScanElementaryStream(c.kind, file.data(), file.size(), &s);
        // FLAC frames carry no length: damage stays inside the frame it hit.
        if (c.kind != EsKind::kFlac) {
            EXPECT_GT(s.SkippedBytes(), 0u);
        }
        // Every packet wholly outside the damage is found again, at its place.
        size_t j = 0, found = 0, expected = 0;
        // Both lists are in offset order, so `j` only moves forward. Packets found inside the
        // noise are stepped over and count neither for nor against.
        for (const EsPacket& p : clean) {
            // The margin of 16 bytes keeps out packets that touch the noise. After it, the margin
            // also covers the 7 byte ADTS header, which lies before the packet's offset and must
            // be intact too.
            if (p.offset + p.size < int64_t(from) - 16 || p.offset > int64_t(from + len) + 16) {
                ++expected;
                while (j < damaged.size() && damaged[j].offset < p.offset) ++j;
                if (j < damaged.size() && damaged[j].offset == p.offset) ++found;
            }
        }
        // E-AC-3 and FLAC packets next to the damage may absorb it; all others come back.
        EXPECT_GE(found + 2, expected);
    }
}

// A last MPEG audio frame cut short is kept with the bytes that are there (the decoder
// conceals its tail, as ffmpeg's does) once its header is whole; other kinds drop it.
TEST(EsScanner, TruncatedLastFrame) {
    struct Cut {
        size_t stream;  // in kStreams
        uint32_t keep;  // bytes of the last frame left
        bool kept;
    };
    // An MPEG audio header is 4 bytes, so 3 and 4 sit on either side of the limit. The ADTS case
    // keeps 100 bytes, its header and 93 of payload, and is still dropped.
    for (const Cut& c : {Cut{0, 0, false}, Cut{0, 3, false}, Cut{0, 4, true}, Cut{0, 200, true},
                         Cut{4, 100, false}}) {
        const StreamCase& sc = kStreams[c.stream];
        SCOPED_TRACE(std::string(sc.name) + " keeping " + std::to_string(c.keep));
        const auto file = ddtest::ReadFile(MakeStream(sc));
        const auto whole = ScanElementaryStream(sc.kind, file.data(), file.size());
        ASSERT_GT(whole.size(), 3u);
        // ADTS packets start after their header.
        const EsPacket& last = whole.back();
        // `keep` counts from the start of the frame, header included, so the stripped header is
        // taken off the packet's offset first.
        const size_t frameStart = size_t(last.offset) - sc.headerBytes;
        const auto cut = ScanElementaryStream(sc.kind, file.data(), frameStart + c.keep);
        ASSERT_EQ(cut.size(), whole.size() - (c.kept ? 0 : 1));
        if (c.kept) {
            EXPECT_EQ(cut.back().offset, last.offset);
            EXPECT_EQ(cut.back().size, c.keep);
            // The shortened packet still counts for its full duration, so the stream's length in
            // frames does not change.
            EXPECT_EQ(cut.back().frames, last.frames);
        }
    }
}

TEST(EsScanner, LameInfoFrameIsNoPacket) {
    const std::string wav = codecfiles::SourceWav(44100, 2, 2.5);
    const auto file = ddtest::ReadFile(MakeStream(kStreams[0]));
    EsScanner s(EsKind::kMpegAudio);
    const auto packets = ScanElementaryStream(EsKind::kMpegAudio, file.data(), file.size(), &s);
    const MpegInfoFrame& info = s.Info().mpegInfo;
    // LAME marks this frame "Info" in a constant bitrate file and "Xing" in a variable one; entry
    // 0 is encoded with -b 128.
    ASSERT_EQ(info.kind, MpegInfoFrame::Kind::kInfo);
    ASSERT_FALSE(packets.empty());
    // The count stored by LAME leaves out the frame that carries it, so it must equal the packets
    // we index.
    EXPECT_EQ(info.frames, packets.size());
    // The info frame fills the first frame of the file, so audio starts one frame in. Without
    // padding that is 144 * 128000 / 44100, rounded down to 417 bytes.
    EXPECT_EQ(packets.front().offset, s.Info().mpeg.frameBytes);
    // An MPEG-1 layer III frame holds 1152 samples per channel; 100 packets would make 115200.
    EXPECT_EQ(s.TotalFrames(), uint64_t(packets.size()) * 1152);
}

// An E-AC-3 sync frame header with an all-zero body: enough for framing.
std::vector<uint8_t> Eac3Frame(unsigned strmtyp, unsigned substream, unsigned acmod, bool lfe,
                               uint32_t chanmap, size_t bytes) {
    BitWriter w;
    w.Put(0x0B77, 16);
    w.Put(strmtyp, 2);
    w.Put(substream, 3);
    // The field holds the frame's length in 16-bit words less one: 768 bytes give 383 and 256 give
    // 127. `bytes` must be even, and 11 bits reach no further than 4096 bytes.
    w.Put(static_cast<uint32_t>(bytes / 2 - 1), 11);
    w.Put(0, 2);  // 48 kHz
    w.Put(3, 2);  // six blocks
    w.Put(acmod, 3);
    w.Put(lfe, 1);
    w.Put(16, 5);  // bsid
    w.Put(31, 5);  // dialnorm
    w.Put(0, 1);   // compre
    // Only a dependent substream (type 1) has the channel map flag here, followed by the map
    // itself if the flag is set. Writing it for other types would shift the fields after it.
    if (strmtyp == 1) {
        w.Put(chanmap != 0, 1);
        if (chanmap) w.Put(chanmap, 16);
    }
    std::vector<uint8_t> f = w.Take();
    // The header takes at most 68 bits, so the frame is filled up with zeros to the length its
    // size field promises; otherwise the next frame would not start where the scanner looks.
    f.resize(bytes, 0);
    return f;
}

TEST(EsScanner, Eac3DependentSubstreamsJoinTheirIndependentFrame) {
    std::vector<uint8_t> stream;
    const auto ind = Eac3Frame(0, 0, 7, true, 0, 768);
    const auto dep = Eac3Frame(1, 0, 2, false, 0x0200, 256);  // adds the rear pair Lrs/Rrs
    for (int i = 0; i < 6; ++i) {
        stream.insert(stream.end(), ind.begin(), ind.end());
        stream.insert(stream.end(), dep.begin(), dep.end());
    }
    EsScanner s(EsKind::kAc3);
    const auto packets = ScanElementaryStream(EsKind::kAc3, stream.data(), stream.size(), &s);
    ASSERT_EQ(packets.size(), 6u);
    for (size_t i = 0; i < packets.size(); ++i) {
        // Each packet is an independent frame of 768 bytes and its dependent one of 256, 1024
        // together.
        EXPECT_EQ(packets[i].offset, int64_t(i * 1024));
        EXPECT_EQ(packets[i].size, 1024u);
        // Six blocks of 256 samples make 1536. The dependent frame covers the same time and adds
        // none.
        EXPECT_EQ(packets[i].frames, 1536u);
    }
    // The kind passed in is kAc3 for both formats, so the scanner has to tell E-AC-3 from the
    // stream itself.
    EXPECT_EQ(s.Info().formatID, kAudioFormatEnhancedAC3);
    EXPECT_EQ(s.Info().channels, 8u);  // 5.1 and the rear pair
    // Framed in small pieces, a packet is not cut between its frames.
    EsFramer framer(EsKind::kAc3);
    size_t got = 0;
    // After eight pieces 800 bytes are in: the independent frame is complete, but only 32 bytes of
    // its dependent one have arrived. Releasing a packet then would give 768 bytes and fail the
    // size check.
    for (size_t at = 0; at < stream.size(); at += 100) {
        framer.Feed(stream.data() + at, std::min<size_t>(100, stream.size() - at));
        // Until the end is known, another dependent frame could still follow the last one, so the
        // sixth packet may need this signal to come out.
        if (at + 100 >= stream.size()) framer.EndOfStream();
        EsPacket p;
        const uint8_t* bytes;
        while (framer.Next(p, bytes)) {
            EXPECT_EQ(p.size, 1024u);
            ++got;
        }
    }
    EXPECT_EQ(got, 6u);
}

}  // namespace

// Bad input gets a clear status: no crash, no hang, no read outside a buffer.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "AtTest.h"
#include "ByteBuilder.h"

using namespace audiofiles;

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds damaged, cut and misdeclared files to the open and read calls and checks the status that
// comes back. Wave, Aiff and Caf build small files in memory, Cases pairs them with the expected
// status, and one test opens each pair's bytes both by path and by stream, so the two ways must
// agree. The other tests cover the type hint, data shorter than declared, a file that shrinks
// after the open, file system errors and randomly edited headers. Declared sizes are kept apart
// from the bytes really written, which is what lets a header lie.
struct WaveFields {
    // The defaults describe a valid file of 400 / 4 = 100 stereo frames, so a case needs to change
    // only the field it is about.
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t blockAlign = 4;
    uint16_t bits = 16;
    uint32_t fmtSize = 16;  // as declared
    uint32_t dataSize = 400;
    uint32_t dataBytes = 400;  // really there
};

// The format body written is 16 bytes whatever fmtSize declares, and dataBytes, not dataSize,
// decides how much audio follows. No pad byte is added after an odd number of data bytes.
Bytes Wave(const WaveFields& w) {
    Bytes b;
    ddtest::AppendTag(b, "RIFF");
    // 36 is 4 for the WAVE tag, 8 + 16 for the format chunk and 8 for the data chunk header.
    ddtest::AppendLE(b, 36 + w.dataBytes, 4);
    ddtest::AppendTag(b, "WAVE");
    ddtest::AppendTag(b, "fmt ");
    ddtest::AppendLE(b, w.fmtSize, 4);
    ddtest::AppendLE(b, w.tag, 2);
    ddtest::AppendLE(b, w.channels, 2);
    ddtest::AppendLE(b, w.rate, 4);
    // The product wraps in 32 bits for the largest rate tested: 4000000000 * 4 is stored as
    // 3115098112.
    ddtest::AppendLE(b, w.rate * w.blockAlign, 4);
    ddtest::AppendLE(b, w.blockAlign, 2);
    ddtest::AppendLE(b, w.bits, 2);
    ddtest::AppendTag(b, "data");
    ddtest::AppendLE(b, w.dataSize, 4);
    for (uint32_t i = 0; i < w.dataBytes; ++i) b.push_back(uint8_t(i * 7));
    return b;
}

// A null compression makes a plain AIFF, any other an AIFC with that code after the rate. A
// nonzero commSize changes only the declared size; the body keeps its full length.
Bytes Aiff(const char* compression, int16_t channels, uint8_t rateExponentHigh, bool withComm,
           uint32_t commSize = 0) {
    Bytes comm;
    ddtest::AppendBE(comm, uint16_t(channels), 2);
    // 100 frames, matching the 400 bytes of 16-bit stereo sound data written below.
    ddtest::AppendBE(comm, 100, 4);
    ddtest::AppendBE(comm, 16, 2);
    // 44100 as 80-bit extended, with a settable first byte.
    comm.insert(comm.end(), {rateExponentHigh, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
    if (compression) ddtest::AppendTag(comm, compression);
    Bytes b;
    ddtest::AppendTag(b, "FORM");
    // A placeholder: the total is known only once all chunks are in, and is written over these
    // four bytes at the end.
    ddtest::AppendBE(b, 0, 4);
    ddtest::AppendTag(b, compression ? "AIFC" : "AIFF");
    if (withComm) {
        ddtest::AppendTag(b, "COMM");
        ddtest::AppendBE(b, commSize ? commSize : uint32_t(comm.size()), 4);
        b.insert(b.end(), comm.begin(), comm.end());
    }
    ddtest::AppendTag(b, "SSND");
    // The 8 extra bytes are the offset and block size fields that come before the samples.
    ddtest::AppendBE(b, 8 + 400, 4);
    ddtest::AppendBE(b, 0, 4);
    ddtest::AppendBE(b, 0, 4);
    b.resize(b.size() + 400, 0x11);
    // The FORM size leaves out its own tag and size field, hence the 8, and is stored with the
    // high byte first.
    const uint32_t form = uint32_t(b.size() - 8);
    b[4] = uint8_t(form >> 24), b[5] = uint8_t(form >> 16), b[6] = uint8_t(form >> 8);
    b[7] = uint8_t(form);
    return b;
}

// bytesPerPacket also picks the format: nonzero gives 16-bit stereo PCM with one frame per packet,
// zero gives AAC with 1024 frames per packet, whose packets vary in size and need a packet table
// to be found.
Bytes Caf(bool withDesc, uint32_t bytesPerPacket, bool withPakt, uint64_t paktPackets) {
    Bytes b;
    ddtest::AppendTag(b, "caff");
    ddtest::AppendBE(b, 1, 2);
    ddtest::AppendBE(b, 0, 2);
    if (withDesc) {
        ddtest::AppendTag(b, "desc");
        ddtest::AppendBE(b, 32, 8);
        ddtest::AppendBE(b, 0x40E5888000000000ull, 8);  // 44100.0
        ddtest::AppendTag(b, bytesPerPacket ? "lpcm" : "aac ");
        ddtest::AppendBE(b, bytesPerPacket ? 2 : 0, 4);
        ddtest::AppendBE(b, bytesPerPacket, 4);
        ddtest::AppendBE(b, bytesPerPacket ? 1 : 1024, 4);
        ddtest::AppendBE(b, 2, 4);
        ddtest::AppendBE(b, bytesPerPacket ? 16 : 0, 4);
    }
    if (withPakt) {
        ddtest::AppendTag(b, "pakt");
        // 24 bytes of fixed fields, then a table of 4 bytes. This stays true to the bytes written
        // even when paktPackets claims more.
        ddtest::AppendBE(b, 24 + 4, 8);
        ddtest::AppendBE(b, paktPackets, 8);
        // 4 packets of 1024 frames are 4096 valid frames; the two zeros after it are priming and
        // remainder frames.
        ddtest::AppendBE(b, 4096, 8);
        ddtest::AppendBE(b, 0, 4);
        ddtest::AppendBE(b, 0, 4);
        // Four packet sizes of 10. Sizes below 128 take a single byte in this variable-length
        // coding.
        b.insert(b.end(), {10, 10, 10, 10});
    }
    ddtest::AppendTag(b, "data");
    // The data chunk starts with a 4-byte edit count, which its size includes.
    ddtest::AppendBE(b, 4 + 400, 8);
    ddtest::AppendBE(b, 0, 4);
    b.resize(b.size() + 400, 0x22);
    return b;
}

// The name doubles as the file name on disk, so it must not contain a slash.
struct BadCase {
    const char* name;
    Bytes bytes;
    OSStatus status;
};

// The expected statuses follow three stages: bytes not recognised as a known container are an
// unsupported file type, a known container with missing or cut chunks is an invalid chunk, and
// whole chunks with impossible values are an unsupported data format.
std::vector<BadCase> Cases() {
    // A fixed seed, so the random bytes are the same on every run.
    std::mt19937 rng(1);
    Bytes random(1000);
    for (auto& v : random) v = uint8_t(rng());
    WaveFields w;
    const Bytes wave = Wave(w);
    // The cuts fall at known places: 12 bytes end right after the WAVE tag, and 30 bytes leave 10
    // of the 16 format bytes, since the body starts at 20.
    std::vector<BadCase> cases = {
        {"empty", {}, kAudioFileUnsupportedFileTypeError},
        {"four_bytes", {'R', 'I', 'F', 'F'}, kAudioFileUnsupportedFileTypeError},
        {"random_bytes", random, kAudioFileUnsupportedFileTypeError},
        {"riff_header_only", Bytes(wave.begin(), wave.begin() + 12), kAudioFileInvalidChunkError},
        {"cut_in_fmt", Bytes(wave.begin(), wave.begin() + 30), kAudioFileInvalidChunkError},
    };
    // Each call starts from fresh defaults, so changes never add up from one case to the next.
    auto with = [&](const char* name, auto change, OSStatus status) {
        WaveFields f;
        change(f);
        cases.push_back({name, Wave(f), status});
    };
    // 14 bytes end just before the bit depth, the last field a PCM format needs.
    with(
        "fmt_too_short", [](WaveFields& f) { f.fmtSize = 14; }, kAudioFileInvalidChunkError);
    with(
        "fmt_past_the_end", [](WaveFields& f) { f.fmtSize = 0x7FFFFFF0; },
        kAudioFileInvalidChunkError);
    with(
        "zero_channels", [](WaveFields& f) { f.channels = 0; },
        kAudioFileUnsupportedDataFormatError);
    with(
        "zero_rate", [](WaveFields& f) { f.rate = 0; }, kAudioFileUnsupportedDataFormatError);
    // No audio has these rates; 1,536,000 Hz is the highest taken.
    with(
        "rate_1536001", [](WaveFields& f) { f.rate = 1536001; },
        kAudioFileUnsupportedDataFormatError);
    with(
        "rate_4e9", [](WaveFields& f) { f.rate = 4000000000u; },
        kAudioFileUnsupportedDataFormatError);
    with(
        "zero_block_align", [](WaveFields& f) { f.blockAlign = 0; },
        kAudioFileUnsupportedDataFormatError);
    with(
        "mp3_in_wave", [](WaveFields& f) { f.tag = 0x55; }, kAudioFileUnsupportedDataFormatError);
    // Two channels of 24 bits need 6 bytes, but the block is still declared as 4.
    with(
        "bits_beyond_block", [](WaveFields& f) { f.bits = 24; },
        kAudioFileUnsupportedDataFormatError);
    with(
        "float_of_16_bits", [](WaveFields& f) { f.tag = 3; }, kAudioFileUnsupportedDataFormatError);
    {
        Bytes b = Wave(w);
        // The data chunk is the tail of the file, an 8-byte header and 400 bytes of audio, so
        // cutting 408 bytes leaves a whole format chunk.
        b.resize(b.size() - 400 - 8);  // no data chunk
        cases.push_back({"no_data_chunk", b, kAudioFileInvalidChunkError});
    }
    {
        // An unknown chunk whose size runs far past the end hides everything after it.
        Bytes b;
        ddtest::AppendTag(b, "RIFF");
        ddtest::AppendLE(b, 100, 4);
        ddtest::AppendTag(b, "WAVE");
        ddtest::AppendTag(b, "junk");
        ddtest::AppendLE(b, 0xFFFFFFF0u, 4);
        Bytes rest = Wave(w);
        // The first 12 bytes are the RIFF header, already written above. Good format and data
        // chunks thus follow the junk header, yet its size says they belong to the junk.
        b.insert(b.end(), rest.begin() + 12, rest.end());
        cases.push_back({"absurd_junk_chunk", b, kAudioFileInvalidChunkError});
    }
    {
        Bytes b = Wave(w);
        // The format tag sits at 20, after 12 bytes of RIFF header and 8 of chunk header, low byte
        // first.
        b[20] = 0xFE, b[21] = 0xFF;  // extensible, but with no room for its fields
        cases.push_back({"short_extensible", b, kAudioFileInvalidChunkError});
    }
    cases.push_back({"aiff_no_comm", Aiff(nullptr, 2, 0x40, false), kAudioFileInvalidChunkError});
    // 10 declared bytes end 2 bytes into the rate, which starts at 8.
    cases.push_back(
        {"aiff_short_comm", Aiff(nullptr, 2, 0x40, true, 10), kAudioFileInvalidChunkError});
    cases.push_back(
        {"aiff_zero_channels", Aiff(nullptr, 0, 0x40, true), kAudioFileUnsupportedDataFormatError});
    // The top bit of the first byte is the sign, so 0xC0 turns 44100 into -44100.
    cases.push_back(
        {"aiff_negative_rate", Aiff(nullptr, 2, 0xC0, true), kAudioFileUnsupportedDataFormatError});
    // The exponent becomes 0x7F0E, a value near 2 to the power 16143, far above what a double can
    // hold.
    cases.push_back(
        {"aiff_infinite_rate", Aiff(nullptr, 2, 0x7F, true), kAudioFileUnsupportedDataFormatError});
    cases.push_back(
        {"aifc_ima4", Aiff("ima4", 2, 0x40, true), kAudioFileUnsupportedDataFormatError});
    cases.push_back({"caf_no_desc", Caf(false, 4, false, 0), kAudioFileInvalidChunkError});
    cases.push_back({"caf_vbr_without_pakt", Caf(true, 0, false, 0), kAudioFileInvalidChunkError});
    // Each table entry takes at least one byte, so 2 to the power 40 packets cannot fit in the 4
    // table bytes present. The count has to be refused before anything is sized by it.
    cases.push_back(
        {"caf_pakt_absurd_count", Caf(true, 0, true, 1ull << 40), kAudioFileInvalidChunkError});
    return cases;
}

TEST(BadInput, EachGetsItsStatusByPathAndByStream) {
    const std::string dir = ddtest::TempDir("bad-input");
    for (const BadCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ddtest::WriteFile(path, c.bytes.data(), c.bytes.size());
        AudioFileID file = nullptr;
        // Compared as text so that a mismatch prints readable codes.
        EXPECT_EQ(StatusText(OpenPath(path, &file)), StatusText(c.status));
        // A failed open must leave the handle null. The same variable serves the stream open
        // below, which relies on that too.
        EXPECT_EQ(file, nullptr);
        TestStream s;
        s.bytes = c.bytes;
        EXPECT_EQ(StatusText(OpenStream(&s, &file)), StatusText(c.status));
        EXPECT_EQ(file, nullptr);
    }
}

// The type hint is only a preference: content decides.
TEST(BadInput, HintDoesNotOverrideContent) {
    TestStream s;
    s.bytes = Wave(WaveFields{});
    OpenFile f;
    ASSERT_EQ(OpenStream(&s, &f.file, kAudioFileAIFFType), noErr);
    EXPECT_EQ(FileType(f.file), kAudioFileWAVEType);
    TestStream r;
    // A run of 0xFF has no container signature, so the hint alone must not make it a WAVE file.
    r.bytes.assign(5000, 0xFF);
    AudioFileID file = nullptr;
    EXPECT_EQ(OpenStream(&r, &file, kAudioFileWAVEType), kAudioFileUnsupportedFileTypeError);
}

// A recording cut short reads the whole frames that are there.
TEST(BadInput, TruncatedDataReadsWhatIsThere) {
    // Partial frames are dropped: 402 bytes are 100 frames of 4 and 2 left over, 403 leave 3. Data
    // that is entirely absent still opens, with zero frames.
    struct Cut {
        const char* name;
        Bytes bytes;
        int64_t frames;
    } cuts[] = {
        {"declared_more", Wave(WaveFields{.dataSize = 0x7FFFFFF0, .dataBytes = 402}), 100},
        {"streamed_size", Wave(WaveFields{.dataSize = 0xFFFFFFFF, .dataBytes = 403}), 100},
        {"empty_data", Wave(WaveFields{.dataSize = 400, .dataBytes = 0}), 0},
    };
    const std::string dir = ddtest::TempDir("truncated");
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".wav";
        ddtest::WriteFile(path, c.bytes.data(), c.bytes.size());
        // Starts at -1 so that a length never filled in cannot pass for the expected 0.
        int64_t frames = -1;
        uint32_t ch = 0;
        const std::vector<float> samples = DecodePath(path, &ch, &frames);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(int64_t(samples.size()), c.frames * 2);
        if (c.frames > 0) {
            EXPECT_TRUE(SameSamples(ddtest::FfmpegDecodeF32(path), samples));
        }
    }
    // A real file cut in the middle of its audio, as ffmpeg reads it too.
    const std::string whole = ddtest::Fixture(
        "atpcm-cut-source.wav", "sox -R -V1 -n -r 44100 -c 2 -b 24 {out} synth 0.3 whitenoise");
    ASSERT_FALSE(whole.empty());
    Bytes b = ddtest::ReadFile(whole);
    // A frame is 6 bytes here and 1001 = 166 * 6 + 5, so the cut falls inside a frame.
    b.resize(b.size() - 1001);
    const std::string path = dir + "/cut.wav";
    ddtest::WriteFile(path, b.data(), b.size());
    EXPECT_TRUE(SameSamples(ddtest::FfmpegDecodeF32(path), DecodePath(path)));
}

// The index was held against the file at open; a file cut short later (truncated while it
// is read) fails the read that finds its packets gone, instead of ending the audio there.
TEST(BadInput, AFileThatShrinksFailsTheRead) {
    // One file with packets of constant size and one whose packets are found through an index, as
    // the two locate their data differently.
    const struct {
        const char* name;
        const char* recipe;
    } files[] = {
        {"atpcm-shrink.wav", "sox -R -V1 -n -r 44100 -c 2 -b 16 {out} synth 1 sine 440"},
        {"atpcm-shrink.m4a", "ffmpeg -nostdin -v error -f lavfi -i sine=d=1 -c:a aac {out}"},
    };
    const std::string dir = ddtest::TempDir("shrink");
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string source = ddtest::Fixture(f.name, f.recipe);
        ASSERT_FALSE(source.empty());
        const std::string path = dir + "/" + f.name;
        const Bytes bytes = ddtest::ReadFile(source);
        // Works on a copy, because the test empties the file and the fixture must stay whole.
        ddtest::WriteFile(path, bytes.data(), bytes.size());
        OpenFile file;
        ASSERT_EQ(OpenPath(path, &file.file), noErr);
        std::vector<uint8_t> buffer(64 * 1024);
        AudioStreamPacketDescription d[16];
        // Size and packet count are both input and output, so each read sets them afresh.
        auto read = [&](SInt64 start, UInt32* packets) {
            UInt32 size = UInt32(buffer.size());
            *packets = 16;
            return AudioFileReadPacketData(file.file, false, &size, d, start, packets,
                                           buffer.data());
        };
        UInt32 packets = 0;
        ASSERT_EQ(read(0, &packets), noErr);
        ASSERT_EQ(packets, 16u);
        ASSERT_EQ(truncate(path.c_str(), 0), 0);
        // Packet 16 is where the first read stopped, and both files had more to give. Success with
        // zero packets would look like a normal end of the audio, so an error is demanded.
        EXPECT_NE(read(16, &packets), noErr);
        EXPECT_EQ(packets, 0u);
    }
}

TEST(BadInput, FileSystemStatuses) {
    const std::string dir = ddtest::TempDir("fs-statuses");
    AudioFileID file = nullptr;
    EXPECT_EQ(OpenPath(dir + "/missing.wav", &file), kAudio_FileNotFoundError);
    EXPECT_EQ(OpenPath(dir + "/missing/deeper.wav", &file), kAudio_FileNotFoundError);
    EXPECT_EQ(OpenPath(dir, &file), kAudio_FileNotFoundError);  // a directory is not a file
    const std::string fifo = dir + "/fifo";
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(OpenPath(fifo, &file), kAudioFileUnsupportedFileTypeError);  // and does not hang
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(AudioFileOpenURL(nullptr, kAudioFileReadPermission, 0, &file), kAudio_ParamError);

    // No read permission. Root reads anything, so the check runs as an unprivileged user.
    const std::string locked = dir + "/locked.wav";
    const Bytes wav = Wave(WaveFields{});
    ddtest::WriteFile(locked, wav.data(), wav.size());
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // The child must be able to pass through the directory; otherwise the refusal could come from
    // the directory and not from the file.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // Privileges are dropped in a child process, since the test process could not get them back.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        // Exit code 2 sets a failed drop apart from a wrong status, which gives 1.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        AudioFileID f = nullptr;
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // process.
        _exit(OpenPath(locked, &f) == kAudioFilePermissionsError ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "expected 'prm?' for a file without read permission";
}

}  // namespace

namespace {

// Damaged headers of every kind, by the thousand: whatever the open and the reads answer,
// nothing crashes or reads outside a buffer (the sanitizer build checks the second).
TEST(BadInput, MutatedHeadersNeverCrash) {
    // The sources differ in how their headers are read: six-channel WAVE, companded AIFC, PCM in
    // CAF, and ALAC in CAF, which brings codec setup data and a packet table.
    const std::pair<const char*, std::string> sources[] = {
        {"atpcm-mut.wav",
         "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=0.05:seed=4 -af "
         "pan='5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a pcm_s24le -y {out}"},
        {"atpcm-mut.aifc",
         "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=0.05:seed=4 -ac 2 "
         "-c:a pcm_alaw -f aiff -y {out}"},
        {"atpcm-mut.caf",
         "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=0.05:seed=4 -ac 2 "
         "-c:a pcm_s16le -y {out}"},
        {"atpcm-mut-alac.caf",
         "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=0.2:seed=4 "
         "-ac 2 -c:a alac -f caf -y {out}"},
    };
    // A fixed seed makes a failing round repeatable, as long as the order of the draws below stays
    // the same.
    std::mt19937 rng(99);
    int opened = 0;
    for (const auto& [name, command] : sources) {
        SCOPED_TRACE(name);
        const std::string path = ddtest::Fixture(name, command);
        ASSERT_FALSE(path.empty());
        const Bytes original = ddtest::ReadFile(path);
        // Edits stay within the first 160 bytes, where they hit structure more often than samples.
        const size_t header = std::min<size_t>(original.size(), 160);
        for (int round = 0; round < 400; ++round) {
            TestStream s;
            s.bytes = original;
            s.strict = false;
            const int edits = 1 + int(rng() % 4);
            for (int i = 0; i < edits; ++i) s.bytes[rng() % header] = uint8_t(rng());
            // Every seventh round, the first included, also cuts the stream at a random length,
            // which may be 0.
            if (round % 7 == 0) s.bytes.resize(rng() % s.bytes.size());
            // Declared after the stream and so destroyed before it; the open file was given a
            // pointer to that stream.
            OpenFile f;
            // A refusal is a fine answer to damage; only the rounds that open go on to the
            // properties and reads.
            if (OpenStream(&s, &f.file) != noErr) continue;
            ++opened;
            UInt32 size = 0;
            for (AudioFilePropertyID id :
                 {kAudioFilePropertyFormatList, kAudioFilePropertyMagicCookieData,
                  kAudioFilePropertyChannelLayout, kAudioFilePropertyPacketTableInfo}) {
                if (AudioFileGetPropertyInfo(f.file, id, &size, nullptr) != noErr) continue;
                // The size comes from a header that may be damaged, and the buffer is exactly that
                // large, so a write beyond it shows up in a sanitizer build.
                std::vector<uint8_t> value(size);
                AudioFileGetProperty(f.file, id, &size, value.data());
            }
            if (WrapFloat(f.file, &f.ext) != noErr) continue;
            const uint32_t ch = DataFormat(f.file).mChannelsPerFrame;
            std::vector<float> buffer(size_t(1024) * ch);
            // At most 64 * 1024 = 65536 frames are read, so a damaged length cannot stretch a
            // round.
            for (int reads = 0; reads < 64; ++reads) {
                // Built anew for each read, because the call replaces the byte size with what it
                // delivered.
                AudioBufferList list{1, {{ch, UInt32(buffer.size() * 4), buffer.data()}}};
                UInt32 n = 1024;
                if (ExtAudioFileRead(f.ext, &n, &list) != noErr || n == 0) break;
            }
        }
    }
    // Out of 4 * 400 = 1600 rounds. Without this floor the test would pass even if every open were
    // refused.
    EXPECT_GT(opened, 100);  // the damage is not always fatal: the readers were exercised
}

}  // namespace

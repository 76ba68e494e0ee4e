// Files whose headers claim more than they hold: lengths, channel counts and rates far beyond
// the data, files that shrink while they are read, paths that are not files. Each opens with a
// result code; what it reports is bounded by its data (the length within a packet of what
// ffmpeg decodes, the format's channel count) and a whole decode stays small in memory. Each
// case runs in a child process, which is killed when it does not return.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "ClaimFixtures.h"
#include "DivaradoDudurIzudod/Decoder.h"
#include "DivaradoDudurIzudod/Results.h"
#include "ReliabilitySupport.h"
#include "TestSupport.h"
#include "host/moxcore/String.h"

namespace {

using namespace claimtest;
using DivaradoDudurIzudod::Decoder;

#define FF "ffmpeg -nostdin -v error "
#define TONE(rate) FF "-f lavfi -i \"sine=f=440:r=" #rate ":d=2\" "

std::string AviAc3() {
    return ddtest::Fixture("claims_ac3.avi", TONE(48000) "-ac 2 -c:a ac3 {out}");
}
std::string AviAac() {
    return ddtest::Fixture("claims_aac.avi", TONE(44100) "-c:a aac {out}");
}
std::string M4aAac() {
    return ddtest::Fixture("claims_aac.m4a", TONE(44100) "-c:a aac -use_editlist 0 {out}");
}
std::string M4aAlac() {
    return ddtest::Fixture("claims_alac.m4a", TONE(44100) "-c:a alac -use_editlist 0 {out}");
}
std::string LongWav() {
    // Long enough that a cut to 1 MB leaves most of it out.
    return ddtest::Fixture("claims_long.wav",
                           FF "-f lavfi -i \"sine=f=440:r=48000:d=8\" -ac 2 -c:a pcm_s16le {out}");
}

using Maker = std::function<std::string(const std::string& dir)>;

Maker Copy(std::string (*fixture)(), const char* name) {
    return [=](const std::string& dir) {
        const std::string path = dir + "/" + name;
        std::filesystem::copy_file(fixture(), path);
        return path;
    };
}
Maker AviWith(std::string (*fixture)(), AviField field, std::uint32_t value) {
    return [=](const std::string& dir) {
        return Write(dir + "/damaged.avi", WithAviField(ddtest::ReadFile(fixture()), field, value));
    };
}
Maker Mp4WithDelta(std::string (*fixture)(), std::uint32_t entry, std::uint32_t delta) {
    return [=](const std::string& dir) {
        return Write(dir + "/damaged.m4a",
                     WithSttsDelta(ddtest::ReadFile(fixture()), entry, delta));
    };
}
Maker Made(const char* name, std::function<Bytes()> bytes) {
    return [=](const std::string& dir) { return Write(dir + "/" + name, bytes()); };
}
Maker Fifo(const char* name) {
    return [=](const std::string& dir) {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    };
}

const Pcm kStereo{44100, 2, 22050};
// Enough frames that one block of them, interleaved as floats, is far above 64 MB.
const Pcm kManyChannels{44100, 32767, 600};

struct Row {
    const char* name;
    Maker make;
    // The same data with a sound header, for ffmpeg's reference decode; none: a made file
    // holds kStereo's frames.
    Maker twin;
    int open;                // the open's result
    std::uint32_t channels;  // the format's
    std::int64_t packet;     // frames of one packet
    long cut = -1;           // truncate the file to this many bytes after the first read
    bool orRefused = false;  // kResultUnsupportedFormat is as good an answer
    long limitMb = 200;      // growth of resident memory while it is read
    std::int64_t holds = kStereo.frames;  // frames of a made file
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

constexpr std::uint32_t kAll = 0xFFFFFFFF;

const Row kRows[] = {
    // Durations bounded by the data.
    {"AviLengthAllOnes", AviWith(AviAc3, AviField::Length, kAll), Copy(AviAc3, "a.avi"), 0, 2,
     1536},
    {"AviLength1e8", AviWith(AviAc3, AviField::Length, 100000000), Copy(AviAc3, "a.avi"), 0, 2,
     1536},
    {"AviLengthZero", AviWith(AviAc3, AviField::Length, 0), Copy(AviAc3, "a.avi"), 0, 2, 1536},
    {"AviScaleHuge", AviWith(AviAc3, AviField::Scale, kAll), Copy(AviAc3, "a.avi"), 0, 2, 1536},
    {"AviScaleZero", AviWith(AviAc3, AviField::Scale, 0), Copy(AviAc3, "a.avi"), 0, 2, 1536},
    {"AviScaleOne", AviWith(AviAc3, AviField::Scale, 1), Copy(AviAc3, "a.avi"), 0, 2, 1536},
    {"AviRateHuge", AviWith(AviAc3, AviField::Rate, kAll), Copy(AviAc3, "a.avi"), 0, 2, 1536},
    {"AviRateZero", AviWith(AviAc3, AviField::Rate, 0), Copy(AviAc3, "a.avi"), 0, 2, 1536},
    {"AviRateOne", AviWith(AviAc3, AviField::Rate, 1), Copy(AviAc3, "a.avi"), 0, 2, 1536},
    {"AviSampleRate7FFFFFFF", AviWith(AviAc3, AviField::SampleRate, 0x7FFFFFFF),
     Copy(AviAc3, "a.avi"), 0, 2, 1536},
    {"AviAacLengthAllOnes", AviWith(AviAac, AviField::Length, kAll), Copy(AviAac, "a.avi"), 0, 1,
     1024},
    {"Mp4AacSttsFirstDeltaHuge", Mp4WithDelta(M4aAac, 0, 0x10000000), Copy(M4aAac, "a.m4a"), 0, 1,
     1024},
    {"Mp4AacSttsLastDeltaHuge", Mp4WithDelta(M4aAac, kLastEntry, 0x7FFFFFFF), Copy(M4aAac, "a.m4a"),
     0, 1, 1024},
    {"Mp4AlacSttsLastDeltaHuge", Mp4WithDelta(M4aAlac, kLastEntry, kAll), Copy(M4aAlac, "a.m4a"), 0,
     1, 4096},
    {"WavShrinksToNothing", Copy(LongWav, "a.wav"), Copy(LongWav, "a.wav"), 0, 2, 1, 0},
    {"WavShrinksToOneMegabyte", Copy(LongWav, "a.wav"), Copy(LongWav, "a.wav"), 0, 2, 1, 1 << 20},
    {"AviShrinksToNothing", Copy(AviAc3, "a.avi"), Copy(AviAc3, "a.avi"), 0, 2, 1536, 0},
    // Channels from the format.
    {"CafChanOf100000Descriptions",
     Made("a.caf", [] { return Caf(kStereo, 44100, ChanBody(0, 100000)); }), nullptr, 0, 2, 1},
    {"CafChanTagAllOnes", Made("a.caf", [] { return Caf(kStereo, 44100, ChanBody(kAll, 0)); }),
     nullptr, 0, 2, 1},
    {"WavExtensibleMaskAllOnes", Made("a.wav", [] { return Wave(kStereo, 44100, kAll); }), nullptr,
     0, 2, 1},
    {"Aiff32767Channels", Made("a.aiff", [] { return Aiff(kManyChannels, 44100); }), nullptr, 0,
     32767, 1, -1, true, 64, kManyChannels.frames},
    // Rates from the format.
    {"WavRate4e9", Made("a.wav", [] { return Wave(kStereo, 4000000000u); }), nullptr, 34, 2, 1},
    {"WavRateAllOnes", Made("a.wav", [] { return Wave(kStereo, kAll); }), nullptr, 34, 2, 1},
    {"AiffRate4e9", Made("a.aiff", [] { return Aiff(kStereo, 4e9); }), nullptr, 34, 2, 1},
    {"AiffRateAllOnes", Made("a.aiff", [] { return Aiff(kStereo, 4294967295.0); }), nullptr, 34, 2,
     1},
    {"CafRate4e9", Made("a.caf", [] { return Caf(kStereo, 4e9); }), nullptr, 34, 2, 1},
    {"CafRateHalfHertz", Made("a.caf", [] { return Caf(kStereo, 0.5); }), nullptr, 34, 2, 1},
    {"WavRate1536001", Made("a.wav", [] { return Wave(kStereo, 1536001); }), nullptr, 34, 2, 1},
    {"WavRate1536000Opens", Made("a.wav", [] { return Wave(kStereo, 1536000); }), nullptr, 0, 2, 1},
    // Paths that are not files.
    {"FifoWav", Fifo("x.wav"), nullptr, 2, 0, 0},
    {"FifoTs", Fifo("x.ts"), nullptr, 2, 0, 0},
    {"FifoAvi", Fifo("x.avi"), nullptr, 34, 0, 0},
};

// What the child saw.
struct Outcome {
    int open = -1;
    std::int64_t duration = 0;
    std::uint32_t channels = 0;
    float rate = 0;
    int read = 0;             // the first failing read's result
    std::int64_t frames = 0;  // frames read successfully
    long startKb = 0;         // resident when the child began
    long hostKb = 0;          // the host's own sample buffers
};

Outcome OpenAndDecode(const std::string& path, std::uint32_t channels, std::int64_t cap, long cut) {
    Outcome o;
    o.startKb = reliability::ResidentKb();
    Decoder decoder;
    imFileInfoRec8 info{};
    o.open = decoder.Open(moxcore::string::UTF8to16(path), &info);
    if (o.open != 0) return o;
    o.duration = info.audDuration;
    o.channels = info.numChannels;
    o.rate = info.sampleRate;
    // A wrong count fails the case; the host's buffers for it are not worth allocating.
    if (o.channels != channels || channels == 0) return o;
    // A host's block, whatever the channel count; its buffers are the host's, not counted.
    const std::int64_t block = 1024;
    std::vector<std::vector<float>> planes(channels, std::vector<float>(std::size_t(block)));
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    o.hostKb = long(std::size_t(channels) * block * sizeof(float) / 1024);
    const std::int64_t end = std::min(o.duration, cap);
    while (o.frames < end) {
        imImportAudioRec7 rec{};
        rec.position = o.frames;
        rec.size = std::uint32_t(std::min(block, end - o.frames));
        rec.buffer = pointers.data();
        o.read = decoder.ReadAudio(&rec);
        if (o.read != 0) break;
        o.frames += rec.size;
        if (cut >= 0 && o.frames == rec.size && truncate(path.c_str(), cut) != 0) o.read = -1;
    }
    return o;
}

// Runs the case in a child; its peak resident size in *peakKb. False when it did not return.
bool RunInChild(const std::function<Outcome()>& run, Outcome* outcome, long* peakKb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        const Outcome o = run();
        const ssize_t n = write(fds[1], &o, sizeof o);
        _exit(n == sizeof o ? 0 : 3);
    }
    close(fds[1]);
    // Far more than any case needs, also under the sanitizers.
    pollfd p{fds[0], POLLIN, 0};
    const bool answered = poll(&p, 1, 120000) == 1;
    const bool whole = answered && read(fds[0], outcome, sizeof *outcome) == sizeof *outcome;
    close(fds[0]);
    if (!whole) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    *peakKb = usage.ru_maxrss;
    return whole && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class BoundedClaims : public ::testing::TestWithParam<Row> {};

TEST_P(BoundedClaims, OpenWithACodeAndReportOnlyWhatTheDataHolds) {
    const Row& row = GetParam();
    const std::string dir = ddtest::TempDir(std::string("claims-") + row.name);
    const std::string path = row.make(dir);
    ASSERT_FALSE(path.empty());
    std::int64_t holds = row.holds;
    if (row.twin) {
        const std::string twinDir = ddtest::TempDir(std::string("claims-twin-") + row.name);
        const std::vector<float> reference = ddtest::FfmpegDecodeF32(row.twin(twinDir));
        holds = std::int64_t(reference.size() / std::max<std::uint32_t>(row.channels, 1));
        ASSERT_GT(holds, 0);
        std::filesystem::remove_all(twinDir);
    }

    Outcome o;
    long peakKb = 0;
    const std::int64_t cap = 100 * holds + 1000000;  // a runaway length ends the decode
    ASSERT_TRUE(
        RunInChild([&] { return OpenAndDecode(path, row.channels, cap, row.cut); }, &o, &peakKb))
        << "the open or the decode did not return";
    if (!(row.orRefused && o.open == DivaradoDudurIzudod::kResultUnsupportedFormat)) {
        ASSERT_EQ(o.open, row.open) << DivaradoDudurIzudod::ResultName(o.open);
    }
    // The sanitizers' own bookkeeping takes a few times more.
    const long limitKb = row.limitMb * 1024 * (reliability::UnderSanitizer() ? 3 : 1);
    EXPECT_LT(peakKb - o.startKb - o.hostKb, limitKb) << "kB of resident memory";
    if (o.open != 0) return;
    EXPECT_EQ(o.channels, row.channels);
    EXPECT_GE(o.rate, 1.0f);
    if (row.cut >= 0) {
        // The data went away under the reader: a read fails, it does not read on as silence.
        EXPECT_NE(o.read, 0) << "read " << o.frames << " of " << o.duration << " frames";
        EXPECT_LT(o.frames, o.duration);
    } else {
        EXPECT_LE(o.duration, holds + row.packet) << "frames; the data holds " << holds;
        EXPECT_GE(o.duration, holds - row.packet) << "frames; the data holds " << holds;
        EXPECT_EQ(o.read, 0);
        EXPECT_EQ(o.frames, o.duration);
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Rows, BoundedClaims, ::testing::ValuesIn(kRows),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// A write that fails (the file may not grow: RLIMIT_FSIZE, in a child process) returns a
// non-zero status, and the file holds a valid prefix of what was written; and the file grows
// while it is written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

struct Report {
    int32_t create = -1;
    int32_t failure = 0;       // status of the first failed write
    int64_t framesBefore = 0;  // frames of the writes that succeeded
    int32_t dispose = -1;
};

constexpr rlim_t kLimit = 100000;  // bytes; not a whole number of frames or chunks

struct Case {
    const char* name;
    UInt32 type;
    AudioStreamBasicDescription format;
};

Report WriteUntilFull(const Case& c, const std::string& path, const std::vector<float>& input,
                      uint32_t chunk) {
    int fds[2];
    Report r;
    if (::pipe(fds) != 0) return r;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Report out;
        ExtAudioFileRef ext = nullptr;
        out.create = writefiles::Create(path, c.type, c.format, {}, &ext);
        if (out.create == noErr &&
            writefiles::SetClient(ext, writefiles::FloatFormat(44100, 2)) == noErr) {
            const uint32_t frames = uint32_t(input.size() / 2);
            for (uint32_t pos = 0; pos + chunk <= frames; pos += chunk) {
                AudioBufferList list{
                    1, {{2, chunk * 8, const_cast<float*>(input.data() + size_t(pos) * 2)}}};
                const OSStatus st = ExtAudioFileWrite(ext, chunk, &list);
                if (st != noErr) {
                    out.failure = st;
                    // Later writes fail too, and change nothing.
                    if (ExtAudioFileWrite(ext, chunk, &list) != st) out.failure = 1;
                    break;
                }
                out.framesBefore += chunk;
            }
            out.dispose = ExtAudioFileDispose(ext);
        }
        if (::write(fds[1], &out, sizeof out) != sizeof out) ::_exit(3);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child > 0) {
        if (::read(fds[0], &r, sizeof r) != sizeof r) r = Report{};
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::close(fds[0]);
    return r;
}

class WriteFailure : public ::testing::TestWithParam<Case> {};

TEST_P(WriteFailure, LeavesAValidPrefix) {
    const Case& c = GetParam();
    const std::string path = ddtest::TempDir("full") + "/out";
    // ADTS at 128 kbit/s needs several seconds to fill the limit; PCM a fraction of one.
    const bool encoded = c.format.mFormatID == Fcc("aac ");
    const uint32_t frames = encoded ? 44100 * 10 : 44100;
    const std::vector<float> input = writefiles::Tones(44100, 2, frames);
    const uint32_t chunk = 4410;
    const Report r = WriteUntilFull(c, path, input, chunk);
    ASSERT_EQ(r.create, noErr);
    EXPECT_EQ(r.failure, dskFulErr);
    // Dispose completes what was written and reports the failure again.
    EXPECT_EQ(r.dispose, dskFulErr);
    const std::vector<uint8_t> file = ddtest::ReadFile(path);
    EXPECT_LE(file.size(), kLimit);
    EXPECT_GT(r.framesBefore, 0);

    int status = 0;
    EXPECT_EQ(writefiles::RunErrors(
                  "ffmpeg -nostdin -v error -i " + ddtest::Quote(path) + " -f null -", &status),
              "");
    EXPECT_EQ(status, 0);
    const std::vector<float> decoded = ddtest::FfmpegDecodeF32(path);
    const int64_t got = int64_t(decoded.size() / 2);
    if (encoded) {
        writefiles::AdtsSummary adts;
        EXPECT_TRUE(writefiles::ParseAdts(file, &adts)) << "whole ADTS frames only";
        // Everything written up to the last whole block the encoder gave back.
        EXPECT_GE(got, r.framesBefore - 2048);
        EXPECT_LE(got, r.framesBefore + 2048);
        return;
    }
    // Linear PCM: every frame of the writes that succeeded, as written, and nothing more.
    ASSERT_EQ(got, r.framesBefore);
    size_t differ = 0;
    for (size_t i = 0; i < decoded.size(); ++i)
        differ += std::fabs(decoded[i] - input[i]) > 1.0f / 32768;
    EXPECT_EQ(differ, 0u);
}

const Case kCases[] = {
    {"wave", Fcc("WAVE"), writefiles::PcmFormat(44100, 2, 16, false, false)},
    {"aiff", Fcc("AIFF"), writefiles::PcmFormat(44100, 2, 24, false, true)},
    {"caf", Fcc("caff"), writefiles::PcmFormat(44100, 2, 32, true, false)},
    {"adts", Fcc("adts"), {44100, Fcc("aac "), 0, 0, 0, 0, 2, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Types, WriteFailure, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Growth, PacketsReachTheFileWhileWriting) {
    const std::string dir = ddtest::TempDir("growth");
    const std::vector<float> input = writefiles::Tones(48000, 2, 48000);
    for (const char* type : {"adts", "WAVE"}) {
        SCOPED_TRACE(type);
        const std::string path = dir + "/out." + type;
        const bool adts = std::string(type) == "adts";
        const AudioStreamBasicDescription format =
            adts ? AudioStreamBasicDescription{48000, Fcc("aac "), 0, 0, 0, 0, 2, 0, 0}
                 : writefiles::PcmFormat(48000, 2, 16, false, false);
        ExtAudioFileRef ext = nullptr;
        ASSERT_EQ(writefiles::Create(path, Fcc(type), format, {}, &ext), noErr);
        ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(48000, 2)), noErr);
        size_t last = ddtest::ReadFile(path).size();
        const uint32_t chunk = 4096;
        for (uint32_t pos = 0; pos + chunk <= 48000; pos += chunk) {
            ASSERT_EQ(writefiles::WriteAll(ext, input.data() + size_t(pos) * 2, 8, 2, chunk),
                      noErr);
            const std::vector<uint8_t> now = ddtest::ReadFile(path);
            if (adts) {
                // Four more blocks each time, less the encoder's one block of delay at first.
                if (pos > 0) {
                    EXPECT_GT(now.size(), last) << "after frame " << pos;
                }
                writefiles::AdtsSummary s;
                if (!now.empty()) {
                    EXPECT_TRUE(writefiles::ParseAdts(now, &s)) << pos;
                }
                EXPECT_GE(s.frames * 1024, pos + chunk - 2048);
            } else {
                EXPECT_EQ(now.size(), last + chunk * 4) << "after frame " << pos;
            }
            last = now.size();
        }
        ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
    }
}

}  // namespace

// An encode whose file stops growing part-way (a file-size limit in a child process, with
// SIGXFSZ ignored so that the write fails instead of killing it): the write answers false,
// the file holds whole ADTS frames that decode cleanly, and Terminate still deletes the
// temporary file.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Encoder.h"
#include "TestSupport.h"

namespace {

using DivaradoDudurIzudod::Encoder;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr std::uint32_t kChunkFrames = 4096;
constexpr rlim_t kLimit = 40000;  // bytes: about two seconds at 128 kbit/s

// Ten seconds of two tones as 16-bit little-endian stereo.
std::vector<char> Tones() {
    std::vector<char> bytes;
    for (int i = 0; i < 10 * kRate; ++i) {
        for (double hz : {440.0, 660.0}) {
            const auto s = std::int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * i / kRate)));
            bytes.push_back(char(s & 0xFF));
            bytes.push_back(char((s >> 8) & 0xFF));
        }
    }
    return bytes;
}

// Runs body in a child whose files may not grow past kLimit; its exit status.
int InLimitedChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status)
                             : 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The lengths of the ADTS frames laid end to end from the start; empty when the bytes are
// not exactly whole frames.
std::vector<std::size_t> AdtsFrames(const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> frames;
    std::size_t at = 0;
    while (at < b.size()) {
        if (b.size() - at < 7 || b[at] != 0xFF || (b[at + 1] & 0xF6) != 0xF0) return {};
        const std::size_t length =
            (std::size_t(b[at + 3] & 3) << 11) | (std::size_t(b[at + 4]) << 3) | (b[at + 5] >> 5);
        if (length < 7 || length > b.size() - at) return {};
        frames.push_back(length);
        at += length;
    }
    return frames;
}

// Exit statuses of the children: what went wrong first.
enum : int {
    kOk = 0,
    kInitializeFailed = 10,
    kNeverFailed = 11,
    kFailureForgotten = 12,
    kReturnedNotAPrefix = 13,
    kTempFileMissing = 14,
    kTempFileLeft = 15,
};

TEST(FailingWrites, AFullFileEndsTheEncodeAndKeepsWholeFrames) {
    const std::vector<char> pcm = Tones();
    const std::string path = ddtest::TempDir("rel-fsize") + "/limited.aac";
    const int status = InLimitedChild([&] {
        Encoder e;
        if (!e.Initialize(moxcore::string::UTF8to16(path), Encoder::kFormat_AAC,
                          Encoder::kMode_Constant, 2, kRate, 128, 0, 2))
            return int(kInitializeFailed);
        bool failed = false;
        for (std::size_t at = 0; at < pcm.size() && !failed; at += kChunkFrames * 4) {
            const std::size_t n = std::min<std::size_t>(kChunkFrames * 4, pcm.size() - at);
            failed = !e.WriteSampleBytes(pcm.data() + at, std::uint32_t(n));
        }
        if (!failed) return int(kNeverFailed);
        // A file that could not take a write takes no more.
        if (e.WriteSampleBytes(pcm.data(), kChunkFrames * 4)) return int(kFailureForgotten);
        e.FinishWrite();
        e.Terminate();
        return int(kOk);
    });
    ASSERT_EQ(status, kOk);

    const std::vector<std::uint8_t> file = ddtest::ReadFile(path);
    EXPECT_LE(file.size(), kLimit);
    EXPECT_GT(file.size(), kLimit / 2);  // what came before the failure is all there
    const std::vector<std::size_t> frames = AdtsFrames(file);
    ASSERT_FALSE(frames.empty()) << "not whole ADTS frames";
    // ffmpeg reads it without a complaint, and finds every frame.
    int rc = 0;
    const std::string complaints = ddtest::RunOutput(
        "ffmpeg -nostdin -v error -i " + ddtest::Quote(path) + " -f null - 2>&1", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(complaints, "");
    EXPECT_EQ(ddtest::RunOutput("ffprobe -v error -count_packets -select_streams a:0 "
                                "-show_entries stream=nb_read_packets -of csv=p=0 " +
                                ddtest::Quote(path)),
              std::to_string(frames.size()) + "\n");
}

TEST(FailingWrites, TheTemporaryFileHoldsWhatWasHandedBackAndGoesAtTerminate) {
    const std::vector<char> pcm = Tones();
    const std::string dir = ddtest::TempDir("rel-fsize-tmp");
    const int status = InLimitedChild([&] {
        setenv("TMPDIR", dir.c_str(), 1);
        Encoder e;
        if (!e.Initialize(Encoder::kFormat_AAC, Encoder::kMode_Constant, 2, kRate, 128, 0, 2))
            return int(kInitializeFailed);
        std::vector<std::uint8_t> handedBack;
        bool failed = false;
        for (std::size_t at = 0; at < pcm.size() && !failed; at += kChunkFrames * 4) {
            const std::size_t n = std::min<std::size_t>(kChunkFrames * 4, pcm.size() - at);
            Encoder::ByteVector out;
            failed = !e.GetEncodedBuffer(pcm.data() + at, std::uint32_t(n), out);
            if (!failed) handedBack.insert(handedBack.end(), out.begin(), out.end());
        }
        if (!failed) return int(kNeverFailed);
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
        if (files.size() != 1) return int(kTempFileMissing);
        // Every byte handed back is in the file, in order.
        const std::vector<std::uint8_t> file = ddtest::ReadFile(files[0]);
        if (handedBack.empty() || file.size() < handedBack.size() ||
            !std::equal(handedBack.begin(), handedBack.end(), file.begin()) ||
            AdtsFrames(file).empty())
            return int(kReturnedNotAPrefix);
        e.Terminate();
        if (!fs::is_empty(dir)) return int(kTempFileLeft);
        return int(kOk);
    });
    EXPECT_EQ(status, kOk);
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace

// A decode or encode ended by a signal leaves nothing behind: neither the new file beside OUT
// nor the Encoder's own file nor the copy of standard input, in the output folder or in the
// temporary directory (a private one here, through TMPDIR).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

namespace fs = std::filesystem;

// Long enough that the work is still going when its files appear (a block of one frame makes a
// decode slow; an encode is slow anyway).
std::string LongWav() {
    return ddtest::Fixture("tool_long.wav",
                           "sox -n -r 48000 -c 2 -b 16 {out} synth 30 sine 440 sine 660");
}

std::size_t Entries(const std::string& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

struct Folders {
    std::string out, tmp;
};

Folders MakeFolders(const std::string& tag) {
    const std::string dir = ddtest::TempDir(tag);
    Folders f{dir + "/out", dir + "/tmp"};
    fs::create_directory(f.out);
    fs::create_directory(f.tmp);
    return f;
}

// Starts divarado with args and TMPDIR=tmp, waits until `files` files exist in out and tmp
// together, sends the signal and returns the child's wait status.
int SignalWhenWorking(const std::vector<std::string>& args, const Folders& f, std::size_t files,
                      int signal) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TMPDIR", f.tmp.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(DIVARADO_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stderr);
        execv(DIVARADO_PATH, argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (Entries(f.out) + Entries(f.tmp) < files) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;  // ended on its own
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, signal);
    waitpid(pid, &status, 0);
    return status;
}

TEST(ToolSignals, LeaveNoFileBehind) {
    const std::string in = LongWav();
    ASSERT_FALSE(in.empty());
    struct Work {
        const char* name;
        std::vector<std::string> args;  // OUT is added
        std::size_t files;              // that exist while it works
    };
    const Work works[] = {
        {"decode", {"decode", in, "--block", "1", "-o"}, 1},
        {"encode", {"encode", in, "-o"}, 1},
        {"encode --stream", {"encode", in, "--stream", "-o"}, 2},  // and the Encoder's file
    };
    for (const Work& w : works) {
        // Every signal whose default ends the process, from outside.
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGQUIT, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGRTMIN + 1}) {
            SCOPED_TRACE(testing::Message() << w.name << ", " << strsignal(signal));
            const Folders f = MakeFolders("tool-signal");
            std::vector<std::string> args = w.args;
            args.push_back(f.out + (w.name[0] == 'd' ? "/out.wav" : "/out.aac"));
            const int status = SignalWhenWorking(args, f, w.files, signal);
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(Entries(f.out), 0u);
            EXPECT_EQ(Entries(f.tmp), 0u);
        }
    }
}

// The signals as they come: SIGPIPE from a reader that went away (standard input's copy waits in
// the temporary directory meanwhile), SIGXFSZ from a file size limit.
TEST(ToolSignals, RaisedByTheSystem) {
    const std::string tool = ddtest::Quote(DIVARADO_PATH);
    const Folders pipe = MakeFolders("tool-sigpipe");
    const std::string reader = "TMPDIR=" + ddtest::Quote(pipe.tmp) + " " + tool +
                               " decode - -o - --raw < " + ddtest::Quote(LongWav()) +
                               " | head -c 1000 > /dev/null; echo ${PIPESTATUS[0]}";
    EXPECT_EQ(ddtest::RunOutput("bash -c " + ddtest::Quote(reader)),
              std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_EQ(Entries(pipe.tmp), 0u);

    const Folders size = MakeFolders("tool-sigxfsz");
    const std::string limited = "ulimit -f 100; TMPDIR=" + ddtest::Quote(size.tmp) + " " + tool +
                                " decode " + ddtest::Quote(LongWav()) + " -o " +
                                ddtest::Quote(size.out + "/out.wav") + " 2>/dev/null; echo $?";
    EXPECT_EQ(ddtest::RunOutput("bash -c " + ddtest::Quote(limited)),
              std::to_string(128 + SIGXFSZ) + "\n");
    EXPECT_EQ(Entries(size.out), 0u);
    EXPECT_EQ(Entries(size.tmp), 0u);
}

}  // namespace

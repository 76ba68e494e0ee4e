// bench_measure RESULT STDOUT STDERR COMMAND...
// Runs COMMAND once, its output to the files STDOUT and STDERR, and writes to RESULT one
// line: CPU seconds (user and system, of the command, its threads and the children it waited
// for), wall seconds and peak resident KiB, all from wait4. Exits with the command's status.
// A small program of its own so that what it is before the exec (its resident pages, its
// start-up) stays out of the figures.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s RESULT STDOUT STDERR COMMAND...\n", argv[0]);
        return 2;
    }
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) {
        std::perror("bench_measure: output");
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_measure: fork");
        return 2;
    }
    if (pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("bench_measure: wait4");
        return 2;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    std::FILE* result = std::fopen(argv[1], "w");
    if (!result) {
        std::perror("bench_measure: result");
        return 2;
    }
    std::fprintf(result, "%.6f %.6f %ld\n", seconds(usage.ru_utime) + seconds(usage.ru_stime), wall,
                 usage.ru_maxrss);
    std::fclose(result);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

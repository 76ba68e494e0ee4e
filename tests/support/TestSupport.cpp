#include "TestSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <cstring>

namespace fs = std::filesystem;

namespace ddtest {

int Run(const std::string& command) {
    int rc = std::system(command.c_str());
    if (rc == -1) return -1;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string RunOutput(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string FixtureDir() {
    static const std::string dir = [] {
        fs::create_directories(DD_FIXTURE_DIR);
        return std::string(DD_FIXTURE_DIR);
    }();
    return dir;
}

static std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

static std::string UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd());
}

// Test-only knob: DD_FIXTURE_FAULT=1 makes every fixture command fail, to check that tests then
// fail with the command's output instead of crashing on an empty file.
static bool FixtureFaultInjected() {
    const char* v = std::getenv("DD_FIXTURE_FAULT");
    return v && *v && std::string(v) != "0";
}

// The last part of a command's log, enough to see why it failed.
static std::string LogTail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t keep = 4000;
    if (text.size() > keep) text = "..." + text.substr(text.size() - keep);
    return text.empty() ? "(no output)" : text;
}

// Whether `path` holds what `command` makes (the recipe is recorded beside the file).
static bool FixtureCurrent(const std::string& path, const std::string& command) {
    if (!fs::exists(path) || FixtureFaultInjected()) return false;
    std::ifstream in(path + ".recipe");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str() == command;
}

// Holds a fixture's lock file while it lives: one test at a time makes a given fixture.
class FixtureLock {
public:
    explicit FixtureLock(const std::string& path)
        : fd_(::open((path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FixtureLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FixtureLock(const FixtureLock&) = delete;
    FixtureLock& operator=(const FixtureLock&) = delete;

private:
    int fd_;
};

// Where the fixture of this name and recipe (a command, or the bytes) lives: the name with the
// recipe's hash before its extension, so that two tests that give one name to different
// recipes never replace each other's file while the other reads it.
std::string FixturePath(const std::string& name, const std::string& recipe) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const char c : recipe) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", unsigned(hash ^ (hash >> 32)));
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    return FixtureDir() + "/" + stem + "." + tag + extension;
}

std::string Fixture(const std::string& name, const std::string& command) {
    const std::string path = FixturePath(name, command);
    // The command is recorded beside the file, so a changed recipe makes a new fixture.
    const std::string recipePath = path + ".recipe";
    if (FixtureCurrent(path, command)) return path;
    // Tests that need the same fixture wait for the one making it, and then take what it made:
    // a recipe whose output differs from run to run (sox's dither) is never made twice and
    // replaced under a test that has already read the first one.
    const FixtureLock lock(path);
    if (FixtureCurrent(path, command)) return path;
    if (command.find("{dir}") != std::string::npos) {
        ADD_FAILURE() << "fixture " << name
                      << ": a recipe writes only {out}, with in-between files in {tmp}: "
                      << command;
        return "";
    }
    // Each run works in a folder of its own: parallel tests making the same fixture never
    // share an in-between file, and a half-made one is never seen under the real name.
    const std::string work = FixtureDir() + "/.work-" + UniqueSuffix();
    const std::string scratch = work + "/tmp";
    std::error_code ec;
    fs::create_directories(scratch, ec);
    // Keep the real extension last: the tools choose the container from it.
    const std::string tmp = work + "/" + name;
    const std::string log = work + "/output.log";
    std::string cmd = ReplaceAll(command, "{out}", Quote(tmp));
    cmd = ReplaceAll(cmd, "{tmp}", Quote(scratch));
    const int rc = FixtureFaultInjected()
                       ? Run("echo 'DD_FIXTURE_FAULT is set' >" + Quote(log) + "; exit 97")
                       : Run("( " + cmd + " ) </dev/null >" + Quote(log) + " 2>&1");
    if (rc != 0 || !fs::exists(tmp)) {
        ADD_FAILURE() << "fixture " << name << ": command failed (exit " << rc << "): " << cmd
                      << "\n"
                      << LogTail(log);
        fs::remove_all(work, ec);
        return "";
    }
    {
        std::ofstream out(work + "/recipe");
        out << command;
    }
    fs::rename(tmp, path, ec);
    if (!ec) fs::rename(work + "/recipe", recipePath, ec);
    fs::remove_all(work, ec);
    if (ec) {
        ADD_FAILURE() << "fixture " << name << ": could not publish it: " << ec.message();
        return "";
    }
    return path;
}

std::string FixtureBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = FixturePath(name, std::string(bytes.begin(), bytes.end()));
    if (ReadFile(path) == bytes) return path;
    const std::string work = FixtureDir() + "/.work-" + UniqueSuffix();
    std::error_code ec;
    fs::create_directories(work, ec);
    WriteFile(work + "/" + name, bytes.data(), bytes.size());
    fs::rename(work + "/" + name, path, ec);
    fs::remove_all(work, ec);
    if (ec) {
        ADD_FAILURE() << "fixture " << name << ": could not publish it: " << ec.message();
        return "";
    }
    return path;
}

std::string TempDir(const std::string& tag) {
    const std::string dir = FixtureDir() + "/tmp/" + tag + "-" + UniqueSuffix();
    fs::create_directories(dir);
    return dir;
}

bool HaveTool(const std::string& tool) {
    return Run("command -v " + Quote(tool) + " >/dev/null 2>&1") == 0;
}

std::vector<float> FfmpegDecodeF32(const std::string& path, const std::string& extraArgs) {
    int status = 0;
    std::string raw = RunOutput(
        "ffmpeg -nostdin -v error -i " + Quote(path) + " " + extraArgs + " -f f32le -", &status);
    EXPECT_EQ(status, 0) << "ffmpeg could not decode " << path;
    std::vector<float> samples(raw.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> FaadDecodeF32(const std::string& path) {
    const std::string raw = path + ".faad.f32";
    EXPECT_EQ(Run("faad -q -b 4 -f 2 -o " + Quote(raw) + " " + Quote(path) + " >/dev/null 2>&1"), 0)
        << "faad could not decode " << path;
    const std::vector<uint8_t> bytes = ReadFile(raw);
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::string FfprobeStream(const std::string& path, const std::string& entry) {
    std::string out =
        RunOutput("ffprobe -v error -select_streams a:0 -show_entries stream=" + entry +
                  " -of default=noprint_wrappers=1:nokey=1 " + Quote(path));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string CorpusDir() {
    static const std::string dir = [] {
        std::error_code ec;
        if (fs::is_directory(DD_CORPUS_DIR, ec)) return fs::canonical(DD_CORPUS_DIR).string();
        return std::string();
    }();
    return dir;
}

std::vector<std::string> FilesIn(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ext) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

double ToneAmplitude(const std::vector<float>& interleaved, int channels, int channel, double hz,
                     int sampleRate, std::size_t from, std::size_t to) {
    const std::size_t frames = interleaved.size() / channels;
    to = std::min(to, frames);
    if (from >= to) return 0.0;
    double re = 0, im = 0;
    for (std::size_t f = from; f < to; ++f) {
        const double x = interleaved[f * channels + channel];
        const double phase = 2 * M_PI * hz * static_cast<double>(f) / sampleRate;
        re += x * std::cos(phase);
        im += x * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(to - from);
}

int DominantFrequency(const std::vector<float>& interleaved, int channels, int channel,
                      const std::vector<double>& hz, int sampleRate, std::size_t from,
                      std::size_t to) {
    double best = 0, total = 0;
    int which = -1;
    for (std::size_t k = 0; k < hz.size(); ++k) {
        const double a = ToneAmplitude(interleaved, channels, channel, hz[k], sampleRate, from, to);
        total += a * a;
        if (a > best) best = a, which = static_cast<int>(k);
    }
    return best * best > 0.9 * total && best >= 0.01 ? which : -1;
}

}  // namespace ddtest

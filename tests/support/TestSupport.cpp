#include "TestSupport.h"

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

std::string Fixture(const std::string& name, const std::string& command) {
    const std::string path = FixtureDir() + "/" + name;
    // The command is recorded beside the file, so a changed recipe makes a new fixture.
    const std::string recipePath = path + ".recipe";
    if (fs::exists(path)) {
        std::ifstream in(recipePath);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str() == command) return path;
    }
    // Keep the real extension last: the tools choose the container from it.
    const std::string tmp = FixtureDir() + "/.tmp-" + UniqueSuffix() + "-" + name;
    std::string cmd = ReplaceAll(command, "{out}", Quote(tmp));
    cmd = ReplaceAll(cmd, "{dir}", Quote(FixtureDir()));
    int rc = Run(cmd);
    if (rc != 0 || !fs::exists(tmp)) {
        ADD_FAILURE() << "fixture command failed (" << rc << "): " << cmd;
        std::error_code ec;
        fs::remove_all(tmp, ec);
        return "";
    }
    const std::string tmpRecipe = tmp + ".recipe";
    {
        std::ofstream out(tmpRecipe);
        out << command;
    }
    fs::rename(tmp, path);
    fs::rename(tmpRecipe, recipePath);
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

}  // namespace ddtest

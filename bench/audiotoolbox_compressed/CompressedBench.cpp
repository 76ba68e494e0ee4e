// Decoding a compressed file to interleaved 32-bit float through AudioFile + ExtAudioFile,
// and random seeks in it.
//   audiotoolbox_compressed_read --file=PATH [--frames=N] [--seeks=K] [benchmark flags]
// BM_ReadToFloat opens the file and reads it all in reads of N frames (4096 by default, the
// host's usual block). BM_SeekAndRead opens it once, then seeks to K random frames (1000 by
// default) and reads N frames at each, anywhere in the file (/0), in its first tenth (/1) or
// its last tenth (/2); its counter us_per_seek is the time of one seek and read. BM_Open
// opens the file and reads its first block: what a long file's index adds to the open.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>
#include <benchmark/benchmark.h>

namespace {

std::string gFile;
UInt32 gFrames = 4096;
int gSeeks = 1000;

struct Reader {
    AudioFileID file = nullptr;
    ExtAudioFileRef ext = nullptr;
    UInt32 channels = 0;
    SInt64 length = 0;
    std::vector<float> buffer;

    bool Open() {
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            kCFAllocatorDefault, reinterpret_cast<const UInt8*>(gFile.data()),
            CFIndex(gFile.size()), false);
        OSStatus st = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
        CFRelease(url);
        if (st != noErr || ExtAudioFileWrapAudioFileID(file, false, &ext) != noErr) return false;
        AudioStreamBasicDescription f{};
        UInt32 size = sizeof f;
        if (ExtAudioFileGetProperty(ext, kExtAudioFileProperty_FileDataFormat, &size, &f) != noErr)
            return false;
        channels = f.mChannelsPerFrame;
        AudioStreamBasicDescription c{f.mSampleRate,
                                      kAudioFormatLinearPCM,
                                      kAudioFormatFlagsNativeFloatPacked,
                                      4 * channels,
                                      1,
                                      4 * channels,
                                      channels,
                                      32,
                                      0};
        size = sizeof length;
        buffer.resize(size_t(gFrames) * channels);
        return ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ClientDataFormat, sizeof c, &c) ==
                   noErr &&
               ExtAudioFileGetProperty(ext, kExtAudioFileProperty_FileLengthFrames, &size,
                                       &length) == noErr;
    }
    // Frames read, or -1 on a failure.
    int64_t Read() {
        AudioBufferList list{1, {{channels, UInt32(buffer.size() * 4), buffer.data()}}};
        UInt32 n = gFrames;
        if (ExtAudioFileRead(ext, &n, &list) != noErr) return -1;
        benchmark::DoNotOptimize(buffer.data());
        return n;
    }
    ~Reader() {
        if (ext) ExtAudioFileDispose(ext);
        if (file) AudioFileClose(file);
    }
};

void BM_ReadToFloat(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        Reader r;
        if (!r.Open()) {
            state.SkipWithError("the file could not be opened");
            return;
        }
        frames = 0;
        for (int64_t n; (n = r.Read()) > 0;) frames += n;
        if (frames != r.length) {
            state.SkipWithError("the file did not read to its length");
            return;
        }
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_ReadToFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        Reader r;
        if (!r.Open() || r.Read() <= 0) {
            state.SkipWithError("the file could not be opened and read");
            return;
        }
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeekAndRead(benchmark::State& state) {
    Reader r;
    const auto t0 = std::chrono::steady_clock::now();
    if (!r.Open() || r.length <= gFrames) {
        state.SkipWithError("the file could not be opened");
        return;
    }
    const double openMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Where the targets lie: anywhere (0), in the first tenth (1), in the last tenth (2). A
    // seek costs the same wherever it lands: nothing is decoded from the start.
    const SInt64 span = r.length - gFrames;
    const SInt64 lo = state.range(0) == 2 ? span - span / 10 : 0;
    const SInt64 hi = state.range(0) == 1 ? span / 10 : span;
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<SInt64> at(lo, hi);
    for (auto _ : state) {
        for (int i = 0; i < gSeeks; ++i) {
            if (ExtAudioFileSeek(r.ext, at(rng)) != noErr || r.Read() != int64_t(gFrames)) {
                state.SkipWithError("a seek and read failed");
                return;
            }
        }
    }
    state.counters["open_ms"] = openMs;
    state.counters["us_per_seek"] =
        benchmark::Counter(double(state.iterations()) * gSeeks * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SeekAndRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--file=", 7) == 0)
            gFile = argv[i] + 7;
        else if (std::strncmp(argv[i], "--frames=", 9) == 0)
            gFrames = UInt32(std::stoul(argv[i] + 9));
        else if (std::strncmp(argv[i], "--seeks=", 8) == 0)
            gSeeks = std::stoi(argv[i] + 8);
        else
            rest.push_back(argv[i]);
    }
    if (gFile.empty() || gFrames == 0 || gSeeks <= 0) {
        std::fprintf(stderr, "usage: %s --file=PATH [--frames=N] [--seeks=K] [benchmark flags]\n",
                     argv[0]);
        return 2;
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

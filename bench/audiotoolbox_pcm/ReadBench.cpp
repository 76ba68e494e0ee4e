// Reading a whole PCM file to interleaved 32-bit float through AudioFile + ExtAudioFile.
//   audiotoolbox_pcm_read --file=PATH [--frames=N] [benchmark flags]
// N is the frames per ExtAudioFileRead (4096 by default, the host's usual block).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>
#include <benchmark/benchmark.h>

namespace {

// Times a full open, read and close of one file per benchmark iteration. main takes the file path
// and block size out of the arguments before Google Benchmark sees the rest, and the benchmark
// then calls ReadWholeFile in its timed loop. The decoded samples are overwritten block by block
// in one buffer; only the frame count comes back.
std::string gFile;
UInt32 gFrames = 4096;

// Returns the frames read, or -1 on any failure.
int64_t ReadWholeFile(std::vector<float>& buffer) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(gFile.data()), CFIndex(gFile.size()),
        false);
    AudioFileID file = nullptr;
    OSStatus st = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
    CFRelease(url);
    if (st != noErr) return -1;
    ExtAudioFileRef ext = nullptr;
    // Stays -1 until the client format is accepted, so a failure in any earlier step falls through
    // to the shared cleanup and reports itself.
    int64_t total = -1;
    AudioStreamBasicDescription f{};
    UInt32 size = sizeof f;
    if (ExtAudioFileWrapAudioFileID(file, false, &ext) == noErr &&
        ExtAudioFileGetProperty(ext, kExtAudioFileProperty_FileDataFormat, &size, &f) == noErr) {
        const UInt32 ch = f.mChannelsPerFrame;
        // Packed PCM has one frame per packet, so both byte sizes are 4 * ch: 8 for stereo.
        AudioStreamBasicDescription c{f.mSampleRate,
                                      kAudioFormatLinearPCM,
                                      kAudioFormatFlagsNativeFloatPacked,
                                      4 * ch,
                                      1,
                                      4 * ch,
                                      ch,
                                      32,
                                      0};
        if (ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ClientDataFormat, sizeof c, &c) ==
            noErr) {
            buffer.resize(size_t(gFrames) * ch);
            total = 0;
            while (true) {
                // Built anew for each read, because ExtAudioFileRead overwrites the byte size with
                // what it delivered; n likewise goes in as capacity and comes out as frames read.
                AudioBufferList list{1, {{ch, UInt32(buffer.size() * 4), buffer.data()}}};
                UInt32 n = gFrames;
                if (ExtAudioFileRead(ext, &n, &list) != noErr) {
                    total = -1;
                    break;
                }
                // Success with zero frames is how the end of the file shows.
                if (n == 0) break;
                total += n;
                benchmark::DoNotOptimize(buffer.data());
            }
        }
    }
    // The wrapper does not own the AudioFileID, so it goes first and the file is closed after it.
    if (ext) ExtAudioFileDispose(ext);
    AudioFileClose(file);
    return total;
}

void BM_ReadToFloat(benchmark::State& state) {
    std::vector<float> buffer;
    int64_t frames = 0;
    for (auto _ : state) {
        frames = ReadWholeFile(buffer);
        if (frames < 0) {
            state.SkipWithError("the file could not be read");
            return;
        }
    }
    state.counters["frames"] = double(frames);
    // Each iteration reads the same file, so the last count stands for all and the item rate is
    // frames per second.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_ReadToFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    // argv[0] matches no option and so lands first in rest, where Initialize expects the program
    // name.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--file=", 7) == 0)
            gFile = argv[i] + 7;
        else if (std::strncmp(argv[i], "--frames=", 9) == 0)
            gFrames = UInt32(std::stoul(argv[i] + 9));
        else
            rest.push_back(argv[i]);
    }
    if (gFile.empty() || gFrames == 0) {
        std::fprintf(stderr, "usage: %s --file=PATH [--frames=N] [benchmark flags]\n", argv[0]);
        return 2;
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

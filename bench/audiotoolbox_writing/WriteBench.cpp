// Encoding raw 44.1 kHz 16-bit stereo to 128 kbit/s AAC in ADTS through ExtAudioFile.
//   audiotoolbox_write_aac --file=RAW [--out=PATH] [--frames=N] [benchmark flags]
// The input is read into memory first; N frames go to each ExtAudioFileWrite (4096 by default).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>
#include <benchmark/benchmark.h>

namespace {

// Times complete encodes of one in-memory recording, each to a freshly created output file. main
// fills the globals from the arguments, BM_EncodeAac loads the samples once outside the timed
// loop, and Encode then sets up the file and its converter, feeds the samples in blocks and closes
// the file. Creation, setup and the final flush are therefore part of the measured time.
std::string gFile;
// The default discards the encoded bytes, which keeps disk writes out of the timing.
std::string gOut = "/dev/null";
UInt32 gFrames = 4096;

constexpr UInt32 kChannels = 2;
constexpr double kRate = 44100;

// An empty result stands for a file that is missing, empty or cut short in reading; the caller
// treats them alike.
std::vector<int16_t> ReadInput() {
    std::vector<int16_t> samples;
    FILE* f = std::fopen(gFile.c_str(), "rb");
    if (!f) return samples;
    std::fseek(f, 0, SEEK_END);
    // Division drops an odd trailing byte: 5 bytes give 2 samples.
    samples.resize(size_t(std::ftell(f)) / sizeof(int16_t));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(samples.data(), sizeof(int16_t), samples.size(), f) != samples.size())
        samples.clear();
    std::fclose(f);
    return samples;
}

// Returns the frames encoded, or -1 on any failure.
int64_t Encode(const std::vector<int16_t>& input) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(gOut.data()), CFIndex(gOut.size()),
        false);
    // Only rate, format and channels are given; the zeros leave the packet layout of the
    // compressed format to the encoder.
    AudioStreamBasicDescription format{kRate, kAudioFormatMPEG4AAC, 0, 0, 0, 0, kChannels, 0, 0};
    ExtAudioFileRef ext = nullptr;
    // The erase flag lets every iteration write over the output of the one before.
    OSStatus st = ExtAudioFileCreateWithURL(url, kAudioFileAAC_ADTSType, &format, nullptr,
                                            kAudioFileFlags_EraseFile, &ext);
    CFRelease(url);
    if (st != noErr) return -1;
    // Interleaved 16-bit stereo: 2 channels of 2 bytes make 4 bytes a frame.
    AudioStreamBasicDescription client{kRate,
                                       kAudioFormatLinearPCM,
                                       kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked,
                                       4,
                                       1,
                                       4,
                                       kChannels,
                                       16,
                                       0};
    AudioConverterRef conv = nullptr;
    UInt32 size = sizeof conv;
    const UInt32 mode = kAudioCodecBitRateControlMode_Constant, rate = 128000;
    CFTypeRef none = nullptr;
    // The order matters: the converter exists only once the client format is set, and its bit rate
    // is changed behind ExtAudioFile's back. Setting a null ConverterConfig last makes
    // ExtAudioFile take up the converter's changed settings before the first write.
    if (ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ClientDataFormat, sizeof client,
                                &client) != noErr ||
        ExtAudioFileGetProperty(ext, kExtAudioFileProperty_AudioConverter, &size, &conv) != noErr ||
        AudioConverterSetProperty(conv, kAudioCodecPropertyBitRateControlMode, 4, &mode) != noErr ||
        AudioConverterSetProperty(conv, kAudioConverterEncodeBitRate, 4, &rate) != noErr ||
        ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ConverterConfig, sizeof none, &none) !=
            noErr) {
        ExtAudioFileDispose(ext);
        return -1;
    }
    const UInt32 frames = UInt32(input.size() / kChannels);
    // main raises gFrames to at least 1, since a step of zero would never end this loop.
    for (UInt32 pos = 0; pos < frames; pos += gFrames) {
        // The last block may be short: 10000 frames at 4096 go as 4096, 4096 and 1808.
        const UInt32 n = std::min(gFrames, frames - pos);
        // AudioBuffer has only a non-const data pointer; the cast is for its type, as a write just
        // reads the samples.
        AudioBufferList list{
            1, {{kChannels, n * 4, const_cast<int16_t*>(input.data() + size_t(pos) * kChannels)}}};
        if (ExtAudioFileWrite(ext, n, &list) != noErr) {
            ExtAudioFileDispose(ext);
            return -1;
        }
    }
    // Disposing writes out what the encoder still holds and finishes the file, so its status
    // decides success too.
    return ExtAudioFileDispose(ext) == noErr ? frames : -1;
}

void BM_EncodeAac(benchmark::State& state) {
    const std::vector<int16_t> input = ReadInput();
    if (input.empty()) {
        state.SkipWithError("the input could not be read");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        frames = Encode(input);
        if (frames < 0) {
            state.SkipWithError("the encoding failed");
            return;
        }
    }
    state.counters["frames"] = double(frames);
    // Items are input frames, which makes the reported rate frames encoded per second.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_EncodeAac)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--file=", 7) == 0)
            gFile = argv[i] + 7;
        else if (std::strncmp(argv[i], "--out=", 6) == 0)
            gOut = argv[i] + 6;
        else if (std::strncmp(argv[i], "--frames=", 9) == 0)
            gFrames = UInt32(std::max(1, std::atoi(argv[i] + 9)));
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (gFile.empty()) {
        std::fprintf(stderr, "usage: %s --file=RAW [--out=PATH] [--frames=N]\n", argv[0]);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

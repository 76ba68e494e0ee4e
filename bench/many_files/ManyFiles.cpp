// decoder_many_files THREADS BLOCK FILE...
// THREADS threads each take the next file of the list, open it with a Decoder of their own as
// the host does and read it whole in blocks of BLOCK frames through ReadAudio, until no file
// is left. Prints one line of JSON: wall and CPU seconds of the whole run (opens included),
// the frames read, context switches, and a checksum of the samples so that no read can be
// skipped.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DivaradoDudurIzudod/Decoder.h"
#include "host/moxcore/String.h"
#include "host/sdk/ImporterRecords.h"

namespace {

// One a thread, each on a cache line of its own.
struct alignas(64) Totals {
    std::uint64_t frames = 0;
    double checksum = 0;
    bool failed = false;
};

// Reads one file whole; false when it cannot be opened or a read fails.
bool ReadWhole(const std::string& path, std::uint32_t block, Totals& totals) {
    DivaradoDudurIzudod::Decoder decoder;
    imFileInfoRec8 info{};
    if (const int r = decoder.Open(moxcore::string::UTF8to16(path), &info); r != 0) {
        std::fprintf(stderr, "%s: cannot open (result %d)\n", path.c_str(), r);
        return false;
    }
    std::vector<std::vector<float>> planes(info.numChannels, std::vector<float>(block));
    std::vector<float*> pointers;
    for (std::vector<float>& plane : planes) pointers.push_back(plane.data());
    for (std::int64_t at = 0; at < info.audDuration; at += block) {
        imImportAudioRec7 rec{};
        rec.position = at;
        rec.size = std::uint32_t(std::min<std::int64_t>(block, info.audDuration - at));
        rec.buffer = pointers.data();
        if (const int r = decoder.ReadAudio(&rec); r != 0) {
            std::fprintf(stderr, "%s: read at %lld failed (result %d)\n", path.c_str(),
                         static_cast<long long>(at), r);
            return false;
        }
        totals.frames += rec.size;
        for (const std::vector<float>& plane : planes) totals.checksum += std::fabs(plane[0]);
    }
    return true;
}

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s THREADS BLOCK FILE...\n", argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const long block = std::atol(argv[2]);
    if (threads < 1 || threads > 1024 || block < 1 || block > (1 << 20)) {
        std::fprintf(stderr, "THREADS must be 1 to 1024 and BLOCK 1 to %d\n", 1 << 20);
        return 2;
    }
    const std::vector<std::string> files(argv + 3, argv + argc);

    const auto t0 = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next{0};
    std::vector<Totals> totals(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            Totals& mine = totals[std::size_t(t)];
            for (std::size_t i; !mine.failed && (i = next.fetch_add(1)) < files.size();)
                mine.failed = !ReadWhole(files[i], std::uint32_t(block), mine);
        });
    for (std::thread& w : workers) w.join();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    Totals all;
    for (const Totals& t : totals) {
        all.frames += t.frames;
        all.checksum += t.checksum;
        all.failed = all.failed || t.failed;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "{\"threads\": %d, \"files\": %zu, \"wall_s\": %.6f, \"cpu_s\": %.6f, \"frames\": %llu, "
        "\"context_switches\": %ld, \"checksum\": %.6g}\n",
        threads, files.size(), wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
        static_cast<unsigned long long>(all.frames), usage.ru_nvcsw + usage.ru_nivcsw,
        all.checksum);
    return all.failed ? 1 : 0;
}

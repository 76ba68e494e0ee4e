// decoder_random_read FILE POSITIONS [FRAMES]
// Opens FILE with the Decoder as the host does, then reads FRAMES frames (default 4096) with
// one ReadAudio at each position listed in the file POSITIONS (one frame number a line, in
// the order given). Prints one line of JSON: the open's and the reads' times, the time per
// read, and a checksum of the samples so that no read can be skipped.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DivaradoDudurIzudod/Decoder.h"
#include "host/moxcore/String.h"
#include "host/sdk/ImporterRecords.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s FILE POSITIONS [FRAMES]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const long frames = argc == 4 ? std::stol(argv[3]) : 4096;
    if (frames <= 0 || frames > (1 << 20)) {
        std::fprintf(stderr, "FRAMES must be 1 to %d\n", 1 << 20);
        return 2;
    }
    std::vector<std::int64_t> positions;
    {
        std::ifstream in(argv[2]);
        for (std::int64_t p; in >> p;) positions.push_back(p);
    }
    if (positions.empty()) {
        std::fprintf(stderr, "%s: no positions\n", argv[2]);
        return 2;
    }

    const Clock::time_point t0 = Clock::now();
    auto decoder = std::make_unique<DivaradoDudurIzudod::Decoder>();
    imFileInfoRec8 info{};
    const int opened = decoder->Open(moxcore::string::UTF8to16(path), &info);
    const Clock::time_point t1 = Clock::now();
    if (opened != 0) {
        std::fprintf(stderr, "%s: cannot open (result %d)\n", path.c_str(), opened);
        return 1;
    }
    const std::uint32_t channels = info.numChannels;
    if ((info.accessFlags & 1) != 0) {
        std::fprintf(stderr, "%s: the stream cannot seek\n", path.c_str());
        return 1;
    }
    std::vector<std::vector<float>> planes(channels, std::vector<float>(std::size_t(frames)));
    std::vector<float*> pointers;
    for (std::vector<float>& plane : planes) pointers.push_back(plane.data());

    double checksum = 0;
    for (const std::int64_t position : positions) {
        imImportAudioRec7 rec{};
        rec.position = position;
        rec.size = std::uint32_t(frames);
        rec.buffer = pointers.data();
        if (const int result = decoder->ReadAudio(&rec); result != 0) {
            std::fprintf(stderr, "%s: read at %lld failed (result %d)\n", path.c_str(),
                         static_cast<long long>(position), result);
            return 1;
        }
        for (const std::vector<float>& plane : planes) checksum += std::fabs(plane[frames / 2]);
    }
    const Clock::time_point t2 = Clock::now();
    decoder.reset();

    std::printf(
        "{\"open_ms\": %.3f, \"reads\": %zu, \"frames\": %ld, \"read_ms\": %.3f, "
        "\"us_per_read\": %.3f, \"duration_frames\": %lld, \"checksum\": %.6g}\n",
        Ms(t0, t1), positions.size(), frames, Ms(t1, t2), 1000 * Ms(t1, t2) / positions.size(),
        static_cast<long long>(info.audDuration), checksum);
    return 0;
}

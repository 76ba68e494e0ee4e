// Helpers of the reliability tests: a watchdog for calls that must return, what the process
// holds (descriptors, resident memory), damaged copies of files, and opening and reading
// through the Decoder as the host does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace reliability {

// Aborts the process, naming the case, when a case runs past its time: a hang fails loudly
// instead of stalling the run.
class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    void Arm(const std::string& what, std::chrono::seconds limit);
    void Disarm();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_;
    std::chrono::steady_clock::time_point deadline_{};
    bool armed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// Open descriptors of this process.
int OpenDescriptors();
// Resident memory now, and its peak, in kilobytes (from /proc/self/status).
long ResidentKb();
long PeakResidentKb();
// Starts a new peak from the current resident size; false where the system does not allow it.
bool ResetPeakResident();
// Whether this build runs under AddressSanitizer (its quarantine holds on to freed memory).
bool UnderSanitizer();

// One damaged copy of a file.
struct Damaged {
    std::string name;  // what was done, for messages
    std::vector<std::uint8_t> bytes;
};

// Byte ranges of a file's packets: fixed-size units (transport streams, program-stream packs)
// or where ffprobe finds each packet.
struct Unit {
    std::size_t offset, size;
};
std::vector<Unit> FixedUnits(std::size_t fileSize, std::size_t unit, std::size_t first = 0);
std::vector<Unit> FfprobePackets(const std::string& path);

std::vector<Damaged> Truncations(const std::vector<std::uint8_t>& file);
std::vector<Damaged> ByteFlips(const std::vector<std::uint8_t>& file);
std::vector<Damaged> ZeroedRanges(const std::vector<std::uint8_t>& file);
std::vector<Damaged> RepeatedPackets(const std::vector<std::uint8_t>& file,
                                     const std::vector<Unit>& units);
std::vector<Damaged> DroppedPackets(const std::vector<std::uint8_t>& file,
                                    const std::vector<Unit>& units);

// What opening and reading a file through the Decoder gave.
struct Outcome {
    int openResult = -1;
    std::int64_t duration = 0;
    std::uint32_t channels = 0;
    float sampleRate = 0;
    int readResult = 0;       // the first failing read's result, else 0
    std::int64_t frames = 0;  // frames read successfully from the start
};
// Opens path, reads from the start up to maxFrames in blocks of 4096, then a block near the
// reported end and one in the middle. Checks each result is a host result code.
Outcome OpenAndRead(const std::string& path, std::int64_t maxFrames);

}  // namespace reliability

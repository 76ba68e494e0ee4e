/*
 * Supplies the reliability tests with damaged inputs, process measurements and a way to run a file
 * through a Decoder. Damage is placed either by plain byte offset or by Units, which come from
 * FixedUnits or FfprobePackets and go to RepeatedPackets and DroppedPackets. OpenAndRead opens a
 * path, reads several spans through ReadSpan and reports both by gtest expectations and in an
 * Outcome. The process figures are read from /proc, so they depend on Linux. Watchdog runs a
 * thread of its own, and its deadline and flags are shared under one mutex.
 */
#include "ReliabilitySupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Decoder.h"
#include "DivaradoDudurIzudod/Results.h"
#include "TestSupport.h"

namespace reliability {

// The thread holds mutex_ except while it waits, so a change made by Arm, Disarm or the destructor
// cannot slip in between its check of the flags and its wait.
Watchdog::Watchdog() {
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (!armed_) {
                // No predicate is needed here: after any wake-up, spurious ones included, the loop
                // looks at stop_ and armed_ again.
                changed_.wait(lock);
                continue;
            }
            // A timeout alone is not proof of a hang. While the thread was getting the mutex back,
            // the case may have been disarmed or a new one armed with a later deadline, so both
            // are checked again under the lock.
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr, "watchdog: %s did not return in time\n", what_.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    });
}

// The lock must be released before join: the thread needs the mutex to leave its wait and see
// stop_, and would otherwise never end.
Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// Arming again replaces the name and deadline of the case before; only one case is timed at once.
// The notification makes the thread drop its old wait and take up the new deadline.
void Watchdog::Arm(const std::string& what, std::chrono::seconds limit) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = what;
        deadline_ = std::chrono::steady_clock::now() + limit;
        armed_ = true;
    }
    changed_.notify_all();
}

void Watchdog::Disarm() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }
    changed_.notify_all();
}

// Counts the entries of /proc/self/fd, leaving out "." and "..". With descriptors 0, 1 and 2 open,
// the listing itself adds a fourth, which is taken off again to give 3. The result is 0 when the
// directory cannot be opened.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
        --n;  // the listing's own
    }
    return n;
}

namespace {

// The field name must include its colon, as the number is parsed right after it: atol skips the
// blanks and stops before the unit. Gives -1 when the file cannot be read or has no such line.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return -1;
}

}  // namespace

long ResidentKb() {
    return StatusKb("VmRSS:");
}

long PeakResidentKb() {
    return StatusKb("VmHWM:");
}

// False when either the open or the write fails; a caller then has to compare current sizes, as
// the peak still covers everything since the process began.
bool ResetPeakResident() {
    const int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, "5", 1) == 1;
    close(fd);
    return ok;
}

// GCC defines the macro, while Clang answers through __has_feature. That test is nested because a
// preprocessor without __has_feature could not parse the call.
bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// Only whole units are listed: 10 bytes in units of 4 give offsets 0 and 4, and the last 2 bytes
// belong to none. The unit must be above zero, or the loop would not advance.
std::vector<Unit> FixedUnits(std::size_t fileSize, std::size_t unit, std::size_t first) {
    std::vector<Unit> units;
    for (std::size_t at = first; at + unit <= fileSize; at += unit) units.push_back({at, unit});
    return units;
}

// Each output line is one packet, such as "pos=44|size=4096". Fields are found by their prefix, so
// their order does not matter, and a line lacking either one keeps -1 and is left out.
std::vector<Unit> FfprobePackets(const std::string& path) {
    int status = 0;
    const std::string text = ddtest::RunOutput(
        "ffprobe -v error -select_streams a:0 -show_entries packet=pos,size -of compact=p=0 " +
            ddtest::Quote(path),
        &status);
    std::vector<Unit> units;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        long long pos = -1, size = -1;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            if (field.rfind("pos=", 0) == 0) pos = std::atoll(field.c_str() + 4);
            if (field.rfind("size=", 0) == 0) size = std::atoll(field.c_str() + 5);
        }
        if (pos >= 0 && size > 0) units.push_back({std::size_t(pos), std::size_t(size)});
    }
    return units;
}

namespace {

// Copies the stretches between the dropped units, with `at` marking the end of the last one
// removed. Units must be in ascending order: one that starts before `at` or runs past the file is
// ignored. Dropping {2, 3} from 10 bytes keeps 0..1 and 5..9.
std::vector<std::uint8_t> Without(const std::vector<std::uint8_t>& file,
                                  const std::vector<Unit>& drop) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    for (const Unit& u : drop) {
        if (u.offset < at || u.offset + u.size > file.size()) continue;
        out.insert(out.end(), file.begin() + at, file.begin() + u.offset);
        at = u.offset + u.size;
    }
    out.insert(out.end(), file.begin() + at, file.end());
    return out;
}

// `times` counts the extra copies, placed straight after the original, so 2 makes the unit appear
// three times. Units out of order or past the end are ignored, as in Without.
std::vector<std::uint8_t> Repeating(const std::vector<std::uint8_t>& file,
                                    const std::vector<Unit>& repeat, int times) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    for (const Unit& u : repeat) {
        if (u.offset < at || u.offset + u.size > file.size()) continue;
        out.insert(out.end(), file.begin() + at, file.begin() + u.offset + u.size);
        for (int i = 0; i < times; ++i)
            out.insert(out.end(), file.begin() + u.offset, file.begin() + u.offset + u.size);
        at = u.offset + u.size;
    }
    out.insert(out.end(), file.begin() + at, file.end());
    return out;
}

// Every n-th unit from the first-th on.
std::vector<Unit> EveryNth(const std::vector<Unit>& units, std::size_t first, std::size_t n) {
    std::vector<Unit> out;
    for (std::size_t i = first; i < units.size(); i += n) out.push_back(units[i]);
    return out;
}

}  // namespace

std::vector<Damaged> Truncations(const std::vector<std::uint8_t>& file) {
    std::vector<std::size_t> cuts = {0, 1, 4, 8, 12, 16, 30, 44, 64, 100, 200, 512, 1000, 4096};
    for (int k = 1; k < 16; ++k) cuts.push_back(file.size() * k / 16);
    // For an empty file this wraps to the largest size_t, which the test against the file size
    // below discards like any other cut that is too long.
    cuts.push_back(file.size() - 1);
    std::sort(cuts.begin(), cuts.end());
    // Fixed cuts and sixteenths can coincide: in a file of 1600 bytes, 100, 200 and 1000 come up
    // twice.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<Damaged> out;
    for (std::size_t cut : cuts)
        if (cut < file.size())
            out.push_back({"cut at " + std::to_string(cut),
                           std::vector<std::uint8_t>(file.begin(), file.begin() + cut)});
    return out;
}

// Each pair of seed and count has its own generator seed, 3032 for seed 3 with 32 flips, so a
// failing case can be made again from its name. The XOR value is 1 to 255, never 0, so each flip
// changes the byte it hits. The file must not be empty, since positions are taken modulo its
// length.
std::vector<Damaged> ByteFlips(const std::vector<std::uint8_t>& file) {
    std::vector<Damaged> out;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        for (std::size_t flips : {1, 4, 32, 256}) {
            std::mt19937 random(seed * 1000 + unsigned(flips));
            std::vector<std::uint8_t> bytes = file;
            // Half the cases aim at the first kilobytes, where the headers are.
            const std::size_t span =
                seed % 2 ? std::min<std::size_t>(bytes.size(), 2048) : bytes.size();
            for (std::size_t i = 0; i < flips; ++i)
                bytes[random() % span] ^= std::uint8_t(1 + random() % 255);
            out.push_back(
                {std::to_string(flips) + " bytes flipped (seed " + std::to_string(seed) + ")",
                 std::move(bytes)});
        }
    }
    return out;
}

std::vector<Damaged> ZeroedRanges(const std::vector<std::uint8_t>& file) {
    const std::size_t n = file.size();
    const struct {
        std::size_t at, size;
    } ranges[] = {{4, 60},      {12, 400},        {0, 4096},     {n / 3, 4096},
                  {n / 2, 512}, {n - 1024, 1024}, {n / 4, n / 2}};
    std::vector<Damaged> out;
    for (const auto& r : ranges) {
        // Also catches n - 1024 wrapping to a huge offset in files shorter than 1024 bytes.
        if (r.at >= n) continue;
        std::vector<std::uint8_t> bytes = file;
        const std::size_t end = std::min(n, r.at + r.size);
        std::fill(bytes.begin() + r.at, bytes.begin() + end, 0);
        out.push_back(
            {"zeros at " + std::to_string(r.at) + ".." + std::to_string(end), std::move(bytes)});
    }
    return out;
}

// Fewer than three units give no cases at all. With ten units, the cases repeat unit 3, then units
// 1 and 6, then unit 0.
std::vector<Damaged> RepeatedPackets(const std::vector<std::uint8_t>& file,
                                     const std::vector<Unit>& units) {
    std::vector<Damaged> out;
    if (units.size() < 3) return out;
    out.push_back({"one packet three times", Repeating(file, {units[units.size() / 3]}, 2)});
    out.push_back({"every 5th packet twice", Repeating(file, EveryNth(units, 1, 5), 1)});
    out.push_back({"the first packet twice", Repeating(file, {units[0]}, 1)});
    return out;
}

// Uses the same choice of units as RepeatedPackets, but with a step of 4: of ten units, 1, 5 and 9
// go, and the first stays until the last case.
std::vector<Damaged> DroppedPackets(const std::vector<std::uint8_t>& file,
                                    const std::vector<Unit>& units) {
    std::vector<Damaged> out;
    if (units.size() < 3) return out;
    out.push_back({"one packet dropped", Without(file, {units[units.size() / 3]})});
    out.push_back({"every 4th packet dropped", Without(file, EveryNth(units, 1, 4))});
    out.push_back({"the first packet dropped", Without(file, {units[0]})});
    return out;
}

namespace {

using DivaradoDudurIzudod::Decoder;

bool IsResultCode(int result) {
    return DivaradoDudurIzudod::ResultName(result) != nullptr;
}

// Reads [start, start + count) in blocks; the first failing result, else 0.
int ReadSpan(Decoder& decoder, std::vector<std::vector<float>>& planes, std::int64_t start,
             std::int64_t count, std::int64_t* framesRead) {
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    const std::int64_t block = std::int64_t(planes[0].size());
    for (std::int64_t done = 0; done < count;) {
        // The last block is shortened: 10000 frames in blocks of 4096 are read as 4096, 4096 and
        // 1808. After a failure framesRead keeps the count of the blocks before it.
        imImportAudioRec7 rec{};
        rec.position = start + done;
        rec.size = std::uint32_t(std::min(block, count - done));
        rec.buffer = pointers.data();
        const int r = decoder.ReadAudio(&rec);
        EXPECT_TRUE(IsResultCode(r)) << "read result " << r;
        if (r != 0) return r;
        done += rec.size;
        if (framesRead) *framesRead = done;
    }
    return 0;
}

}  // namespace

Outcome OpenAndRead(const std::string& path, std::int64_t maxFrames) {
    Outcome o;
    Decoder decoder;
    imFileInfoRec8 info{};
    o.openResult = decoder.Open(moxcore::string::UTF8to16(path), &info);
    EXPECT_TRUE(IsResultCode(o.openResult)) << "open result " << o.openResult;
    if (o.openResult != 0) return o;
    o.duration = info.audDuration;
    o.channels = info.numChannels;
    o.sampleRate = info.sampleRate;
    EXPECT_GT(o.channels, 0u);
    EXPECT_GT(o.sampleRate, 0.0f);
    EXPECT_GE(o.duration, 0);
    // ReadSpan needs at least one plane, and the upper bound keeps a damaged header from causing a
    // huge allocation. The Outcome then shows a successful open with no frames read.
    if (o.channels == 0 || o.channels > 64) return o;
    std::vector<std::vector<float>> planes(o.channels, std::vector<float>(4096));
    const std::int64_t count = std::min(o.duration, maxFrames);
    o.readResult = ReadSpan(decoder, planes, 0, count, &o.frames);
    // These reads do not touch the Outcome; only their result codes are checked. For 10000 frames
    // they cover 5904 to 14096, deliberately crossing the reported end, and 5000 to 9096.
    if (o.duration > 8192) {
        ReadSpan(decoder, planes, o.duration - 4096, 8192, nullptr);
        ReadSpan(decoder, planes, o.duration / 2, 4096, nullptr);
    }
    return o;
}

}  // namespace reliability

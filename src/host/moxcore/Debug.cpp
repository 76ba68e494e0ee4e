/*
 * Decides which trace records are enabled, sends records to a sink or standard error, and reports
 * failed assertions. One TraceConfig is shared by all of it: its mutex guards the levels and the
 * sink and keeps output from overlapping, while the counters and the assertion policy are atomics
 * used without the lock. Changing levels raises the change count, so a trace site can keep an
 * answer from TraceEnabled until that count moves.
 */
#include "host/moxcore/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "host/moxcore/String.h"

namespace moxcore::debug {

namespace {

struct TraceConfig {
    std::mutex lock;
    // The transparent std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, int, std::less<>> levels;
    int defaultLevel = 0;
    TraceSink sink;
    std::atomic<std::uint64_t> changeCount{0};
    std::atomic<std::uint64_t> queries{0};
    std::atomic<AssertPolicy> policy{AssertPolicy::kReportOncePerSite};
    std::atomic<std::uint64_t> assertions{0};
};

// Never destroyed: trace sites in static destructors may still ask.
TraceConfig& Config() {
    static TraceConfig* config = new TraceConfig;
    return *config;
}

void WriteRecord(int level, std::string_view category, std::string_view text) {
    TraceConfig& c = Config();
    // The mutex is not recursive and stays held during the sink call, which is why a sink must not
    // trace or query levels.
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.sink) {
        c.sink(level, category, text);
        return;
    }
    WriteTraceToStandardError(level, category, text);
}

}  // namespace

void WriteTraceToStandardError(int level, std::string_view category, std::string_view text) {
    // One write per record, so records of different threads do not interleave.
    std::string line;
    // 16 extra bytes are enough for the brackets, colon, space, line feed and the 11 characters of
    // the longest int.
    line.reserve(category.size() + text.size() + 16);
    line.append(category).append("(").append(std::to_string(level)).append("): ").append(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::uint64_t TraceChangeCount() {
    return Config().changeCount.load(std::memory_order_acquire);
}

bool TraceEnabled(std::string_view category, int level, bool useDefault) {
    TraceConfig& c = Config();
    c.queries.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.levels.find(category);
    // A category's own level wins even when it is 0, so it stays off whatever the default is. With
    // a limit of 6, levels 5 and 6 pass and 7 does not.
    const int limit = it != c.levels.end() ? it->second : (useDefault ? c.defaultLevel : 0);
    return level <= limit && limit > 0;
}

std::uint64_t TraceEnabledQueryCount() {
    return Config().queries.load();
}

void Trace(int level, std::string_view category, std::string_view text) {
    WriteRecord(level, category, text);
}

void Trace(int level, std::string_view category, std::u16string_view text) {
    WriteRecord(level, category, string::UTF16toStdString(text));
}

void SetTraceLevel(std::string_view category, int level) {
    TraceConfig& c = Config();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (category == "*")
            c.defaultLevel = level;
        else
            c.levels[std::string(category)] = level;
    }
    // Raised only after the level is stored, so a site that sees the new count and asks again gets
    // the new level.
    c.changeCount.fetch_add(1, std::memory_order_acq_rel);
}

void ClearTraceLevels() {
    TraceConfig& c = Config();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        c.levels.clear();
        c.defaultLevel = 0;
    }
    c.changeCount.fetch_add(1, std::memory_order_acq_rel);
}

TraceSink SetTraceSink(TraceSink sink) {
    TraceConfig& c = Config();
    std::lock_guard<std::mutex> guard(c.lock);
    // The swap leaves the old sink in the parameter for the return. Since records are written
    // under the same lock, none is still running through the old sink by then.
    std::swap(c.sink, sink);
    return sink;
}

bool IsDebuggerAttached() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f)) {
        // The kernel writes the tracing process's id after this label, or 0 when there is none.
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

void SetAssertPolicy(AssertPolicy policy) {
    Config().policy.store(policy);
}

std::uint64_t AssertionCount() {
    return Config().assertions.load();
}

bool BreakAfterAssertDialog(AssertSilenceFlag* silence, const char* condition, const char* message,
                            const char* file, int line, const char* function) {
    TraceConfig& c = Config();
    // Tested before the policy, so a flag that is already set silences the site under
    // kReportAlways too. A null silence reports every time.
    if (silence && silence->load(std::memory_order_acquire)) return false;
    if (silence && c.policy.load() == AssertPolicy::kReportOncePerSite) {
        // Only the thread that sets the flag reports.
        if (silence->exchange(true, std::memory_order_acq_rel)) return false;
    }
    c.assertions.fetch_add(1, std::memory_order_relaxed);
    auto text = [](const char* s) { return s ? s : ""; };
    std::string report = "Assertion failed: ";
    report.append(text(condition)).append("\n  message: ").append(text(message));
    report.append("\n  at ").append(text(file)).append(":").append(std::to_string(line));
    report.append(" in ").append(text(function)).append("\n");
    {
        std::lock_guard<std::mutex> guard(c.lock);
        std::fwrite(report.data(), 1, report.size(), stderr);
        std::fflush(stderr);
    }
    return IsDebuggerAttached();
}

}  // namespace moxcore::debug

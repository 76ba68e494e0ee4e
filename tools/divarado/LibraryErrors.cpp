/*
 * Collects the library's trace lines that explain a failure, so that a command can add them to its
 * message. KeepLibraryErrors installs a sink that stores error lines and the latest open refusal
 * in globals under a mutex, and passes on only what --trace asked to see. The other functions hand
 * these texts out and empty the store, so each reason is reported once.
 */
#include "LibraryErrors.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "host/moxcore/Debug.h"

namespace divarado {
namespace {

constexpr std::string_view kCategory = "appleaudiotoolbox";
constexpr int kErrorLevel = moxcore::debug::kTraceLevel_Error;
constexpr int kRefusalLevel = moxcore::debug::kTraceLevel_Info;
constexpr std::string_view kRefusal = "AudioFile open refused (";
// A failing operation says why in a line or two; a long run of read errors is not all kept.
constexpr std::size_t kMaxKept = 4;

// Guards gKept and gRefusal, which the sink fills and the functions below empty.
std::mutex gLock;
std::vector<std::string> gKept;
std::string gRefusal;
int gShownLevel = 0;  // the category's level as --trace set it

std::string_view WithoutLineFeeds(std::string_view line) {
    while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    return line;
}

}  // namespace

void KeepLibraryErrors() {
    using namespace moxcore::debug;
    gShownLevel = 0;
    // Ends with the highest level enabled. It has to be found before SetTraceLevel below, or the
    // raised level would look like one the user asked for.
    for (int level = 1; level <= kTraceLevel_MoreDetail; ++level)
        if (TraceEnabled(kCategory, level, true)) gShownLevel = level;
    // The category's other levels stay as --trace set them.
    if (gShownLevel < kRefusalLevel) SetTraceLevel(kCategory, kRefusalLevel);
    SetTraceSink([](int level, std::string_view category, std::string_view text) {
        if (category == kCategory) {
            const std::string_view line = WithoutLineFeeds(text);
            std::lock_guard<std::mutex> guard(gLock);
            // Repeats and lines beyond the limit are dropped: A, A, B, C, D, E leaves A, B, C, D.
            if (level == kErrorLevel && gKept.size() < kMaxKept &&
                std::find(gKept.begin(), gKept.end(), line) == gKept.end())
                gKept.emplace_back(line);
            if (level == kRefusalLevel && line.starts_with(kRefusal)) {
                // Keeps what follows "): ", three characters on from the match, or the whole line
                // when that mark is absent. A later refusal replaces an earlier one.
                const std::size_t reason = line.find("): ");
                gRefusal = reason == line.npos ? line : line.substr(reason + 3);
            }
            // Lines that arrive only because the level was raised stop here. The lock is released
            // at the end of this block, so it is not held while standard error is written.
            if (level > gShownLevel) return;
        }
        WriteTraceToStandardError(level, category, text);
    });
}

std::string TakeLibraryErrors() {
    std::lock_guard<std::mutex> guard(gLock);
    std::string joined;
    for (const std::string& line : gKept) {
        if (!joined.empty()) joined += "; ";
        joined += line;
    }
    gKept.clear();
    return joined;
}

std::string WithLibraryErrors() {
    const std::string kept = TakeLibraryErrors();
    return kept.empty() ? kept : " (" + kept + ")";
}

// Has to be asked before TakeLibraryErrors or WithLibraryErrors, which empty the list it searches.
// A match discards all kept lines, not just its own, so the same failure is not explained twice.
std::string CodecLibraryMissing() {
    constexpr std::string_view kMissing = "Codec library missing: ";
    std::lock_guard<std::mutex> guard(gLock);
    for (const std::string& line : gKept) {
        if (!line.starts_with(kMissing)) continue;
        std::string text = "the codec library is missing: " + line.substr(kMissing.size());
        gKept.clear();
        return text;
    }
    return "";
}

std::string TakeOpenRefusal() {
    std::lock_guard<std::mutex> guard(gLock);
    return std::exchange(gRefusal, std::string());
}

}  // namespace divarado

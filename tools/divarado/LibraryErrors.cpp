#include "LibraryErrors.h"

#include <mutex>
#include <string_view>
#include <vector>

#include "host/moxcore/Debug.h"

namespace divarado {
namespace {

constexpr std::string_view kCategory = "appleaudiotoolbox";
constexpr int kLevel = moxcore::debug::kTraceLevel_Error;
// A failing operation says why in a line or two; a long run of read errors is not all kept.
constexpr std::size_t kMaxKept = 4;

std::mutex gLock;
std::vector<std::string> gKept;
bool gShown = true;  // whether --trace asked for these lines

}  // namespace

void KeepLibraryErrors() {
    using namespace moxcore::debug;
    gShown = TraceEnabled(kCategory, kLevel, true);
    // The category's other levels stay as --trace set them: the library traces nothing below 5.
    if (!gShown) SetTraceLevel(kCategory, kLevel);
    SetTraceSink([](int level, std::string_view category, std::string_view text) {
        const bool ours = level == kLevel && category == kCategory;
        if (ours) {
            std::lock_guard<std::mutex> guard(gLock);
            std::string_view line = text;
            while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
            if (gKept.size() < kMaxKept) gKept.emplace_back(line);
        }
        if (!ours || gShown) WriteTraceToStandardError(level, category, text);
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

}  // namespace divarado

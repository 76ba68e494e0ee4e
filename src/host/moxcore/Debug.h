// The host's trace and assertion facility. The host program decides which categories trace at
// which levels; records go to standard error (or to a sink the host installs).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/HostExport.h"

namespace moxcore::debug {

// Trace levels the system uses.
enum : int {
    kTraceLevel_Error = 5,
    kTraceLevel_Info = 6,
    kTraceLevel_Detail = 7,
    kTraceLevel_MoreDetail = 8,
};

// Changes (goes up) whenever the trace configuration changes.
MOX_API std::uint64_t TraceChangeCount();

// Whether category traces at level: levels up to the category's own level are enabled. With
// useDefault, a category without a level of its own takes the default level (category "*").
// Nothing traces until the host sets a level.
MOX_API bool TraceEnabled(std::string_view category, int level, bool useDefault);
// How many times TraceEnabled has been asked since the process started (to see that trace
// sites cache their answer).
MOX_API std::uint64_t TraceEnabledQueryCount();

// Writes one trace record, whatever the configuration (callers check TraceEnabled first). A
// record that does not end in a line feed gets one.
MOX_API void Trace(int level, std::string_view category, std::string_view text);
MOX_API void Trace(int level, std::string_view category, std::u16string_view text);

// Host configuration. A level of 0 or less switches the category off; category "*" sets the
// default level.
MOX_API void SetTraceLevel(std::string_view category, int level);
MOX_API void ClearTraceLevels();
// Where records go: null restores standard error. Returns the previous sink. The sink runs
// under the facility's lock, one record at a time, and must not call back into it.
using TraceSink = std::function<void(int level, std::string_view category, std::string_view text)>;
MOX_API TraceSink SetTraceSink(TraceSink sink);
// What records look like without a sink ("category(level): text" on standard error): for a
// sink that passes some records on as they would have been.
MOX_API void WriteTraceToStandardError(int level, std::string_view category, std::string_view text);

MOX_API bool IsDebuggerAttached();

// Per-site silence flag of an assertion; declare it static at the site.
using AssertSilenceFlag = std::atomic<bool>;

enum class AssertPolicy {
    kReportOncePerSite,  // the first report silences the site for the rest of the process
    kReportAlways,
};
MOX_API void SetAssertPolicy(AssertPolicy policy);
// Assertions reported (not silenced) since the process started.
MOX_API std::uint64_t AssertionCount();

// Reports a failed assertion (condition, message, file, line and function) on standard error
// and returns so the caller continues. A site whose flag is set reports nothing. Returns true
// when a debugger is attached, so the caller may break into it.
MOX_API bool BreakAfterAssertDialog(AssertSilenceFlag* silence, const char* condition,
                                    const char* message, const char* file, int line,
                                    const char* function);

}  // namespace moxcore::debug

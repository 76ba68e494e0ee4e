/*
 * Supplies the demux library with memory and message output through one table of C function
 * pointers. Blocks come from the host's recycling allocator with a hidden header in front, so a
 * block obtained through the table must also be released through it. Printf-style messages become
 * one prefixed line each and go to a trace site; while that site is disabled, they are not even
 * formatted. The table is built on the first request and only read afterwards.
 */
#include "MainConceptSupport/MCCallbacks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "Utilities/Trace/TraceSite.h"
#include "host/moxcore/Allocator.h"
#include "host/moxcore/Debug.h"

namespace {

using moxcore::allocator::MemoryRecycler;

// Each block starts with the size the allocator really gave, so it can be handed back.
constexpr std::size_t kHeaderSize = 16;
constexpr char kAssertSource[] = "MainConceptSupport/API/Inc/MCMPEGRCFunction";

// Stores the size reported by the allocator at the start of the block and returns the address 16
// bytes further on. A request for 100 bytes therefore asks the allocator for 116, and the result
// is 16-byte aligned exactly when the underlying block is.
void* AllocateMemory(std::size_t size) {
    // Without this check, adding the header to a size near the maximum would wrap round to a tiny
    // allocation.
    if (size > std::numeric_limits<std::size_t>::max() - kHeaderSize) return nullptr;
    std::size_t actual = 0;
    void* block = nullptr;
    try {
        block = MemoryRecycler::Allocate(size + kHeaderSize, actual);
    } catch (const std::bad_alloc&) {
        // The library is C: an exception must not pass through it.
        return nullptr;
    }
    std::memcpy(block, &actual, sizeof actual);
    void* ret = static_cast<std::uint8_t*>(block) + kHeaderSize;
    // A misaligned block is reported but still returned.
    if (((reinterpret_cast<size_t>(ret)) & 0xF) != 0) {
        static moxcore::debug::AssertSilenceFlag sSilence{false};
        moxcore::debug::BreakAfterAssertDialog(
            &sSilence, "((reinterpret_cast<size_t>(ret)) & 0xF) == 0",
            "Main Concept expects the memory allocation to be at least 16 byte aligned",
            kAssertSource, 59, "void *(anonymous namespace)::AllocateMemory(std::size_t)");
    }
    return ret;
}

// Steps back over the header to recover the block's real start and size. A pointer that did not
// come from AllocateMemory would give a meaningless size, so the two must stay paired. Null is
// reported and otherwise ignored.
void DeAllocateMemory(void* inBuffer) {
    if (inBuffer == NULL) {
        static moxcore::debug::AssertSilenceFlag sSilence{false};
        moxcore::debug::BreakAfterAssertDialog(
            &sSilence, "inBuffer != NULL", "MC Deallocating NULL pointer", kAssertSource, 69,
            "void (anonymous namespace)::DeAllocateMemory(void *)");
        return;
    }
    void* block = static_cast<std::uint8_t*>(inBuffer) - kHeaderSize;
    std::size_t actual = 0;
    std::memcpy(&actual, block, sizeof actual);
    MemoryRecycler::Recycle(block, actual);
}

void* Allocate(void*, std::size_t size) {
    return AllocateMemory(size);
}

void Release(void*, void* block) {
    DeAllocateMemory(block);
}

// The message, at most 1023 bytes of it, after its prefix, ending in a line feed.
std::string FormatLine(const char* prefix, const char* format, va_list args) {
    char message[1024];
    message[0] = '\0';
    // Longer messages are cut and still terminated; a null format leaves the empty text set above.
    if (format) std::vsnprintf(message, sizeof message, format, args);
    std::string line(prefix);
    line.append(message).append("\n");
    return line;
}

void ErrorMessage(void*, const char* format, ...) {
    static Utilities::TraceSite sSite("MCCallback", moxcore::debug::kTraceLevel_Error);
    // Leaving before va_start means there is no argument list to end on this path.
    if (!sSite.Enabled()) return;
    va_list args;
    va_start(args, format);
    const std::string line = FormatLine("err_printf: ", format, args);
    va_end(args);
    // An optional decoder the library looks for on every open: its absence is no error.
    if (line.find("Unable to load library dec_hevc") != std::string::npos) return;
    sSite.Write(line);
}

void WarningMessage(void*, const char* format, ...) {
    static Utilities::TraceSite sSite("MCCallback", moxcore::debug::kTraceLevel_Error);
    if (!sSite.Enabled()) return;
    va_list args;
    va_start(args, format);
    const std::string line = FormatLine("wrn_printf: ", format, args);
    va_end(args);
    sSite.Write(line);
}

void InformationMessage(void*, const char* format, ...) {
    static Utilities::TraceSite sSite("MCCallback", moxcore::debug::kTraceLevel_Info);
    if (!sSite.Enabled()) return;
    va_list args;
    va_start(args, format);
    const std::string line = FormatLine("inf_printf: ", format, args);
    va_end(args);
    sSite.Write(line);
}

mp2dmux_callbacks MakeRecord() {
    mp2dmux_callbacks record;
    // Entries not assigned below stay zero.
    std::memset(&record, 0, sizeof record);
    record.alloc = Allocate;
    record.release = Release;
    record.err_printf = ErrorMessage;
    record.wrn_printf = WarningMessage;
    record.inf_printf = InformationMessage;
    record.alloc2 = Allocate;
    record.release2 = Release;
    return record;
}

}  // namespace

namespace MainConceptSupport {

const mp2dmux_callbacks* GetCallbackRecord() {
    // Filled once, even when the first opens happen on several threads at a time.
    static const mp2dmux_callbacks sRecord = MakeRecord();
    return &sRecord;
}

}  // namespace MainConceptSupport

/*
 * Routes allocation and messages through the caller's callback record, falling back to malloc and
 * free when it has no complete allocator pair. Messages without an entry are dropped. Exceptions
 * from the caller's entries stop here: a failed allocation becomes null, the rest are swallowed.
 */
#include "Memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace mcdemux {

Memory::Memory(const mp2dmux_callbacks* callbacks) {
    if (!callbacks) return;
    context_ = callbacks->context;
    // The two entries of a pair belong together: never free through the other pair.
    if (callbacks->alloc && callbacks->release) {
        alloc_ = callbacks->alloc;
        release_ = callbacks->release;
    } else if (callbacks->alloc2 && callbacks->release2) {
        alloc_ = callbacks->alloc2;
        release_ = callbacks->release2;
    }
}

void* Memory::Alloc(size_t size) noexcept {
    // Makes null mean failure only, since malloc(0) may return null.
    if (size == 0) size = 1;
    if (!alloc_) return std::malloc(size);
    try {
        return alloc_(context_, size);
    } catch (...) {
        return nullptr;
    }
}

void Memory::Free(void* block) noexcept {
    if (!block) return;
    // Follows the same choice as Alloc, because the constructor sets both entries or neither.
    if (!release_) return std::free(block);
    try {
        release_(context_, block);
    } catch (...) {
    }
}

Log::Log(const mp2dmux_callbacks* callbacks, uint32_t level) {
    if (!callbacks) return;
    context_ = callbacks->context;
    err_ = callbacks->err_printf;
    // Errors pass at every level; warnings need 1 and information needs 2.
    if (level >= 1) wrn_ = callbacks->wrn_printf;
    if (level >= 2) inf_ = callbacks->inf_printf;
}

namespace {

void Emit(void (*entry)(void*, const char*, ...), void* context, const char* format, va_list args) {
    if (!entry) return;
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    try {
        // The finished text, cut to 1023 characters, goes through "%s" so that percent signs in it
        // are not read as a format.
        entry(context, "%s", text);
    } catch (...) {
    }
}

}  // namespace

void Log::Error(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    Emit(err_, context_, format, args);
    va_end(args);
}

void Log::Warning(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    Emit(wrn_, context_, format, args);
    va_end(args);
}

void Log::Info(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    Emit(inf_, context_, format, args);
    va_end(args);
}

}  // namespace mcdemux

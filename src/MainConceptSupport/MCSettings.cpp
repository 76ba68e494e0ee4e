/*
 * Fills the settings record for the demux library and routes its file callbacks to a C++ object.
 * Each entry casts its context back to the pointer stored by SetExternalIO and forwards the call.
 * InitializeDemuxSettings has to run first, because it clears the whole record, including an I/O
 * object set earlier.
 */
#include "MainConceptSupport/MCSettings.h"

#include <cstring>

namespace MainConceptSupport {

namespace {

AVCHDUtils::MCExternalCBBase* Target(void* context) {
    return static_cast<AVCHDUtils::MCExternalCBBase*>(context);
}

// The path is ignored, since the object behind the context already stands for the input.
std::int64_t OpenEntry(void* context, const char*) {
    return context ? Target(context)->OpenHandle() : -1;
}

std::int64_t OpenEntryUTF16(void* context, const std::uint16_t*) {
    return context ? Target(context)->OpenHandle() : -1;
}

std::int32_t SeekEntry(void* context, std::int64_t handle, std::int64_t position) {
    if (!context) return 1;
    Target(context)->SeekHandle(handle, position);
    return 0;
}

std::uint32_t ReadEntry(void* context, std::int64_t handle, void* buffer, std::uint32_t count) {
    return context ? Target(context)->ReadHandle(handle, buffer, count) : 0;
}

void CloseEntry(void* context, std::int64_t handle) {
    if (context) Target(context)->CloseHandle(handle);
}

}  // namespace

void InitializeDemuxSettings(mp2dmux_settings& settings) {
    std::memset(&settings, 0, sizeof settings);
    settings.message_level = 2;
    settings.io_open = OpenEntry;
    settings.io_open_utf16 = OpenEntryUTF16;
    settings.io_seek = SeekEntry;
    settings.io_read = ReadEntry;
    settings.io_close = CloseEntry;
}

// The object is kept by pointer and not owned, so it must outlive the library's use of these
// settings.
void SetExternalIO(mp2dmux_settings& settings, AVCHDUtils::MCExternalCBBase* io) {
    settings.external_io = io ? 1 : 0;
    settings.io_context = io;
    settings.container_size = io ? io->GetSize() : 0;
}

}  // namespace MainConceptSupport

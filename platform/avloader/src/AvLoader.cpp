#include "avloader/AvLoader.h"

#include "AvLoaderTesting.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/log.h>
#include <libavutil/version.h>
}

namespace ddav {
namespace {

#define DD_AV_STR2(x) #x
#define DD_AV_STR(x) DD_AV_STR2(x)

struct Slot {
    const char* soname;
    std::once_flag once;
    std::atomic<void*> handle{nullptr};
    std::string error;  // written once, under `once`
};

Slot& SlotOf(Library lib) {
    static Slot slots[3] = {
        {"libavutil.so." DD_AV_STR(LIBAVUTIL_VERSION_MAJOR), {}, {}, {}},
        {"libavcodec.so." DD_AV_STR(LIBAVCODEC_VERSION_MAJOR), {}, {}, {}},
        {"libavformat.so." DD_AV_STR(LIBAVFORMAT_VERSION_MAJOR), {}, {}, {}},
    };
    return slots[static_cast<int>(lib)];
}

std::atomic<bool (*)(int)> gLogWants{nullptr};
std::atomic<void (*)(int, const char*)> gLogWrite{nullptr};

using FormatLineFn = decltype(av_log_format_line2);
std::atomic<FormatLineFn*> gFormatLine{nullptr};

// av_log's callback: the line, composed as libavutil composes it, to the sink.
void LogToSink(void* context, int level, const char* format, va_list args) {
    bool (*wants)(int) = gLogWants.load(std::memory_order_acquire);
    void (*write)(int, const char*) = gLogWrite.load(std::memory_order_acquire);
    FormatLineFn* formatLine = gFormatLine.load(std::memory_order_acquire);
    if (!wants || !write || !formatLine || !wants(level)) return;
    // A line may come in pieces; the prefix goes before its first.
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    formatLine(context, level, format, args, piece, sizeof piece, &printPrefix);
    pending += piece;
    if (pending.empty() || (pending.back() != '\n' && pending.size() < 4096)) return;
    write(level, pending.c_str());
    pending.clear();
}

// Once libavutil is open: its log goes to LogToSink.
void RouteLog(void* util) {
    using SetCallbackFn = decltype(av_log_set_callback);
    auto* setCallback = reinterpret_cast<SetCallbackFn*>(dlsym(util, "av_log_set_callback"));
    gFormatLine.store(reinterpret_cast<FormatLineFn*>(dlsym(util, "av_log_format_line2")),
                      std::memory_order_release);
    if (setCallback) setCallback(LogToSink);
}

}  // namespace

void SetLogSink(LogSink sink) {
    gLogWants.store(sink.wants, std::memory_order_release);
    gLogWrite.store(sink.write, std::memory_order_release);
}

const char* Soname(Library lib) {
    return SlotOf(lib).soname;
}

bool Load(Library lib, std::string* why) {
    Slot& s = SlotOf(lib);
    std::call_once(s.once, [&s, lib] {
        // Local: nothing of FFmpeg's joins the global namespace that a host resolves against.
        void* h = dlopen(s.soname, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            const std::string text = e ? e : "cannot be opened";
            // dlerror names the file it tried; where it does not, say which library it was.
            s.error = text.find(s.soname) != std::string::npos ? text : s.soname + (": " + text);
        }
        if (h && lib == Library::kUtil) RouteLog(h);
        s.handle.store(h, std::memory_order_release);
    });
    void* h = s.handle.load(std::memory_order_acquire);
    // libavcodec and libavformat open libavutil beside them; its log is routed all the same.
    if (h && lib != Library::kUtil) Load(Library::kUtil);
    if (!h && why) *why = s.error;
    return h != nullptr;
}

bool Require(Library lib, std::string* why) {
    if (!Load(Library::kUtil, why)) return false;
    if (lib != Library::kUtil && !Load(Library::kCodec, why)) return false;
    return lib != Library::kFormat || Load(Library::kFormat, why);
}

bool Loaded(Library lib) {
    return SlotOf(lib).handle.load(std::memory_order_acquire) != nullptr;
}

void* Symbol(Library lib, const char* name) {
    if (!Load(lib)) return nullptr;
    return dlsym(SlotOf(lib).handle.load(std::memory_order_acquire), name);
}

void testing::OverrideSoname(Library lib, const char* soname) {
    SlotOf(lib).soname = soname;
}

}  // namespace ddav

#include "avloader/AvLoader.h"

#include "AvLoaderTesting.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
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

}  // namespace

const char* Soname(Library lib) {
    return SlotOf(lib).soname;
}

bool Load(Library lib, std::string* why) {
    Slot& s = SlotOf(lib);
    std::call_once(s.once, [&s] {
        // Local: nothing of FFmpeg's joins the global namespace that a host resolves against.
        void* h = dlopen(s.soname, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            const std::string text = e ? e : "cannot be opened";
            // dlerror names the file it tried; where it does not, say which library it was.
            s.error = text.find(s.soname) != std::string::npos ? text : s.soname + (": " + text);
        }
        s.handle.store(h, std::memory_order_release);
    });
    void* h = s.handle.load(std::memory_order_acquire);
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

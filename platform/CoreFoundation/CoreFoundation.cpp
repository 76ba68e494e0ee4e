/*
 * Implements a small set of reference-counted strings, URLs and arrays behind the CoreFoundation C
 * interface. The objects derive from CFObject, which carries the count and a type id, so CFRetain
 * and CFRelease work on an untyped reference. Create functions return an object with one reference
 * that the caller must release, whereas constant strings are shared and stay for the life of the
 * process. Strings are held as UTF-16, and lengths, indexes and ranges count UTF-16 units, not
 * characters or bytes. Invalid arguments are mostly answered with null, zero or false.
 */
#include "CoreFoundation/CoreFoundation.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "UnicodeConversion.h"

namespace cfplatform {

// Raised and lowered by CFObject's constructor and destructor, so it shows objects that still have
// an owner. Constant strings are taken out of it again when they are made.
std::atomic<CFIndex> gLiveObjects{0};

enum TypeID : CFTypeID { kStringType = 7, kURLType = 29, kArrayType = 19 };

// The count starts at 1, which is the creator's own reference. The destructor is virtual because
// CFRelease deletes through this base type.
struct CFObject {
    explicit CFObject(CFTypeID t) : type(t) { gLiveObjects.fetch_add(1); }
    virtual ~CFObject() { gLiveObjects.fetch_sub(1); }
    std::atomic<CFIndex> refs{1};
    CFTypeID type;
    bool immortal = false;  // constant strings live for the whole process
};

}  // namespace cfplatform

using cfplatform::CFObject;
using cfplatform::gLiveObjects;
using cfplatform::kArrayType;
using cfplatform::kStringType;
using cfplatform::kURLType;

// Keeps a UTF-8 copy beside the UTF-16 text, so that CFStringGetCStringPtr can return a pointer
// that stays valid as long as the string does. Both forms are set once here, and they must agree
// if the text is ever made changeable.
struct __CFString : CFObject {
    __CFString(std::u16string text) : CFObject(kStringType), utf16(std::move(text)) {
        utf8 = cfplatform::UTF16ToUTF8(utf16);
    }
    std::u16string utf16;
    std::string utf8;
};

struct __CFURL : CFObject {
    explicit __CFURL(std::string p) : CFObject(kURLType), path(std::move(p)) {}
    std::string path;
};

// The array owns a reference to its values only if its callbacks say so. With no callbacks the
// struct stays zeroed, the values are bare pointers, and the destructor leaves them alone.
struct __CFArray : CFObject {
    __CFArray() : CFObject(kArrayType) {}
    ~__CFArray() override {
        if (callBacks.release) {
            for (const void* v : values) callBacks.release(kCFAllocatorDefault, v);
        }
    }
    std::vector<const void*> values;
    CFArrayCallBacks callBacks{};
};

namespace {

// The cast starts from an untyped pointer and cannot adjust the address, so CFObject has to remain
// the first base of the object structs.
CFObject* Obj(CFTypeRef ref) { return const_cast<CFObject*>(static_cast<const CFObject*>(ref)); }

const __CFString* Str(CFStringRef s) { return s; }

bool IsString(CFTypeRef ref) { return ref && Obj(ref)->type == kStringType; }

// These two adapt CFRetain and CFRelease to the callback signature, which has an allocator in
// front.
const void* RetainValue(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseValue(CFAllocatorRef, const void* value) { CFRelease(value); }

}  // namespace

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainValue, ReleaseValue, nullptr, nullptr};

CFTypeRef CFRetain(CFTypeRef object) {
    if (!object) return nullptr;
    // Relaxed order is enough, because the caller already holds a reference and nothing is read on
    // the strength of the new count.
    Obj(object)->refs.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object) {
    if (!object) return;
    CFObject* o = Obj(object);
    // Constant strings are handed out without a reference per caller, so a release must not bring
    // them down to zero.
    if (o->immortal) return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier use of the object visible before it
    // is deleted.
    if (o->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete o;
}

// The value is a snapshot: another thread may change the count before the caller looks at it.
CFIndex CFGetRetainCount(CFTypeRef object) {
    return object ? Obj(object)->refs.load(std::memory_order_relaxed) : 0;
}

CFTypeID CFGetTypeID(CFTypeRef object) { return object ? Obj(object)->type : 0; }
CFTypeID CFStringGetTypeID(void) { return kStringType; }
CFTypeID CFURLGetTypeID(void) { return kURLType; }
CFTypeID CFArrayGetTypeID(void) { return kArrayType; }
CFIndex CFDebugLiveObjectCount(void) { return gLiveObjects.load(); }

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean) {
    if (!buffer || bufLen < 0) return nullptr;
    std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
    // A path stops at an embedded NUL, as a file-system representation does.
    path.resize(std::strlen(path.c_str()));
    return new __CFURL(std::move(path));
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
    if (!url || !buffer || maxBufLen <= 0) return false;
    if (Obj(url)->type != kURLType) return false;
    const std::string& p = url->path;
    // The terminator needs room too, so a path of 10 bytes needs maxBufLen of at least 11. When it
    // does not fit, the buffer is left untouched.
    if (static_cast<CFIndex>(p.size()) + 1 > maxBufLen) return false;
    std::memcpy(buffer, p.c_str(), p.size() + 1);
    return true;
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if (numChars < 0 || (!chars && numChars > 0)) return nullptr;
    return new __CFString(std::u16string(reinterpret_cast<const char16_t*>(chars),
                                         static_cast<size_t>(numChars)));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
    if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
    std::string_view in(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes));
    switch (encoding) {
        case kCFStringEncodingUTF8:
            return new __CFString(cfplatform::UTF8ToUTF16(in));
        case kCFStringEncodingASCII:
        case kCFStringEncodingMacRoman: {
            std::u16string out;
            out.reserve(in.size());
            for (unsigned char c : in) {
                // One byte outside ASCII refuses the whole string, and no object has been made yet
                // that would need releasing.
                if (encoding == kCFStringEncodingASCII && c >= 0x80) return nullptr;
                out.push_back(c < 0x80 ? char16_t(c) : char16_t(0xFFFD));
            }
            return new __CFString(std::move(out));
        }
        case kCFStringEncodingUTF16: {
            // Units are taken in the machine's own byte order, and a byte order mark stays in the
            // text as a character. An odd last byte is dropped: 5 bytes give 2 units.
            std::u16string out(static_cast<size_t>(numBytes) / 2, u'\0');
            std::memcpy(out.data(), bytes, out.size() * 2);
            return new __CFString(std::move(out));
        }
        default:
            return nullptr;
    }
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* cStr,
                                      CFStringEncoding encoding) {
    if (!cStr) return nullptr;
    return CFStringCreateWithBytes(allocator, reinterpret_cast<const UInt8*>(cStr),
                                   static_cast<CFIndex>(std::strlen(cStr)), encoding, false);
}

// Equal text gives the same object each time, so callers may keep the pointer without retaining
// it. The table is allocated and never deleted, which keeps it usable while other static objects
// are being destroyed. The lock covers both lookup and insertion, so two threads cannot each
// create a string for the same text.
CFStringRef CFStringMakeConstantString(const char* cStr) {
    static std::mutex mutex;
    static auto* table = new std::map<std::string, __CFString*>();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = table->find(cStr);
    if (it != table->end()) return it->second;
    auto* s = new __CFString(cfplatform::UTF8ToUTF16(cStr));
    s->immortal = true;
    gLiveObjects.fetch_sub(1);  // constants are not leaks
    table->emplace(cStr, s);
    return s;
}

CFIndex CFStringGetLength(CFStringRef str) {
    return IsString(str) ? static_cast<CFIndex>(Str(str)->utf16.size()) : 0;
}

// Returns one UTF-16 unit, so a character outside the basic plane comes back as two halves at
// neighbouring indexes. A result of 0 can mean a bad index or a real NUL in the text.
UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex index) {
    if (!IsString(str) || index < 0 || index >= CFStringGetLength(str)) return 0;
    return Str(str)->utf16[static_cast<size_t>(index)];
}

void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer) {
    if (!IsString(str) || !buffer || range.location < 0 || range.length <= 0) return;
    const std::u16string& s = Str(str)->utf16;
    // The range is copied whole or not at all; one that runs past the end leaves the buffer as it
    // was.
    if (range.location + range.length > static_cast<CFIndex>(s.size())) return;
    std::memcpy(buffer, s.data() + range.location, static_cast<size_t>(range.length) * 2);
}

// Only the stored UTF-8 form can be lent out without a conversion. For other encodings the caller
// has to be ready for null and use CFStringGetCString with its own buffer.
const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding) {
    if (!IsString(str)) return nullptr;
    if (encoding == kCFStringEncodingUTF8) return Str(str)->utf8.c_str();
    return nullptr;
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    if (!IsString(str) || !buffer || bufferSize <= 0) return false;
    CFIndex used = 0;
    CFIndex length = CFStringGetLength(str);
    // One byte is held back for the terminator. The loss byte of 0 makes a character the encoding
    // cannot hold stop the conversion.
    CFIndex converted = CFStringGetBytes(str, CFRangeMake(0, length), encoding, 0, false,
                                         reinterpret_cast<UInt8*>(buffer), bufferSize - 1, &used);
    // The comparison is in UTF-16 units, not bytes: "é" in UTF-8 converts 1 unit and uses 2 bytes.
    // A smaller count means the text did not fit or could not be expressed, and the buffer may
    // then hold an unterminated part.
    if (converted != length) return false;
    buffer[used] = '\0';
    return true;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (length < 0) return 0;
    switch (encoding) {
        case kCFStringEncodingUTF8:
            // One unit takes at most 3 bytes in UTF-8. A surrogate pair takes 4 bytes for its 2
            // units, which is below the 6 allowed. The terminator is not included.
            return length * 3;
        case kCFStringEncodingUTF16:
            return length * 2;
        default:
            return length;
    }
}

// Converts character by character until the range ends, the buffer is full or a character cannot
// be expressed. It returns the units consumed, while usedBufLen receives the bytes produced, so a
// caller can resume at range.location plus the result. With a null buffer nothing is stored and
// the size limit is ignored, which measures the space needed.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
    if (usedBufLen) *usedBufLen = 0;
    if (!IsString(str) || range.location < 0 || range.length < 0) return 0;
    const std::u16string& s = Str(str)->utf16;
    if (range.location + range.length > static_cast<CFIndex>(s.size())) return 0;
    CFIndex used = 0;
    CFIndex i = range.location;
    const CFIndex end = range.location + range.length;
    while (i < end) {
        char bytes[4];
        size_t n = 0;
        CFIndex units = 1;
        char32_t cp = s[static_cast<size_t>(i)];
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. The second half must lie inside the range, so a pair cut by the range
        // end counts as a lone half.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < end && s[static_cast<size_t>(i + 1)] >= 0xDC00 &&
            s[static_cast<size_t>(i + 1)] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[static_cast<size_t>(i + 1)] - 0xDC00);
            units = 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone half is not a valid code point and has no UTF-8 form, so the replacement
            // character stands in for it.
            cp = 0xFFFD;
        }
        if (encoding == kCFStringEncodingUTF8) {
            n = cfplatform::EncodeUTF8(cp, bytes);
        } else if (encoding == kCFStringEncodingUTF16) {
            // UTF-16 output copies the stored units rather than cp, so a lone half passes through
            // unchanged. A pair is written whole or not at all.
            if (used + 2 * units > maxBufLen && buffer) break;
            if (buffer) std::memcpy(buffer + used, s.data() + i, static_cast<size_t>(units) * 2);
            used += 2 * units;
            i += units;
            continue;
        } else {
            if (cp < 0x80) {
                bytes[0] = static_cast<char>(cp);
                n = 1;
            } else if (lossByte) {
                // The loss byte replaces a whole code point, so a surrogate pair yields one byte
                // and still consumes two units.
                bytes[0] = static_cast<char>(lossByte);
                n = 1;
            } else {
                break;
            }
        }
        // Checked before copying, so the output never ends in the middle of a multi-byte sequence.
        if (buffer && used + static_cast<CFIndex>(n) > maxBufLen) break;
        if (buffer) std::memcpy(buffer + used, bytes, n);
        used += static_cast<CFIndex>(n);
        i += units;
    }
    if (usedBufLen) *usedBufLen = used;
    return i - range.location;
}

CFStringEncoding CFStringConvertNSStringEncodingToEncoding(unsigned long encoding) {
    switch (encoding) {
        case 1:
            return kCFStringEncodingASCII;
        case 4:
            return kCFStringEncodingUTF8;
        case 10:
            return kCFStringEncodingUTF16;
        case 30:
            return kCFStringEncodingMacRoman;
        default:
            // CFStringCreateWithBytes answers this id with null, so an unknown encoding fails
            // there instead of being misread.
            return kCFStringEncodingInvalidId;
    }
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
    if (numValues < 0 || (!values && numValues > 0)) return nullptr;
    auto* a = new __CFArray();
    // The callbacks are copied, so the caller's struct need not outlive the call. They must be in
    // place before the loop, which retains through them.
    if (callBacks) a->callBacks = *callBacks;
    a->values.reserve(static_cast<size_t>(numValues));
    for (CFIndex i = 0; i < numValues; ++i) {
        const void* v = values[i];
        // What the retain callback returns is stored, not the pointer passed in, and the
        // destructor later hands that same value to release.
        if (a->callBacks.retain) v = a->callBacks.retain(kCFAllocatorDefault, v);
        a->values.push_back(v);
    }
    return a;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    if (!array || Obj(array)->type != kArrayType) return 0;
    return static_cast<CFIndex>(array->values.size());
}

// The value is returned without an added reference, so a caller that keeps it beyond the life of
// the array must retain it first. Null can mean a bad index or a stored null.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    if (!array || Obj(array)->type != kArrayType) return nullptr;
    if (index < 0 || index >= static_cast<CFIndex>(array->values.size())) return nullptr;
    return array->values[static_cast<size_t>(index)];
}

}  // extern "C"

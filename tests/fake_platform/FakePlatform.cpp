/*
 * Looks up scripted answers, copies them out in the shape of the toolkit's property calls, and
 * keeps the fake objects and the call log. A query goes through PropertyTable::Find to a Property,
 * whose refresh hook runs before its statuses, value and size overrides decide the result. A write
 * goes back into the same Property, so a later read sees it. The current platform is one global
 * pointer, set for the lifetime of a FakePlatform. Object addresses serve as handles, and the Live
 * functions check them against the platform's own lists.
 */
#include "FakePlatform.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace fakeplatform {

namespace {
FakePlatform* gCurrent = nullptr;
}  // namespace

// The top byte comes first, and the characters go to text[1] through text[4], which leaves room
// for the quotes. So 0x666C7374 gives 'flst' in quotes, while 0xFFFFFFCE has unprintable bytes and
// gives -50.
std::string CodeText(UInt32 code) {
    char text[16];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(code >> (24 - 8 * i));
        printable = printable && c >= 0x20 && c < 0x7F;
        text[i + 1] = static_cast<char>(c);
    }
    if (!printable) {
        // Overwrites the characters stored so far. The signed form makes negative status codes
        // readable, and its longest text, 11 characters, fits the buffer.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(code));
        return text;
    }
    text[0] = '\'';
    text[5] = '\'';
    text[6] = '\0';
    return text;
}

Property Bytes(std::vector<UInt8> bytes) {
    Property p;
    p.value = std::move(bytes);
    return p;
}

Property Text(std::string utf8) {
    Property p;
    p.text = std::optional<std::string>(std::move(utf8));
    return p;
}

// The outer optional is set and the inner one empty, so AnswerGet takes its text branch and
// succeeds with a null reference instead of copying bytes.
Property NullText() {
    Property p;
    p.text = std::optional<std::string>();
    return p;
}

// The read fails with st too. setStatus stays noErr, so a write is still accepted.
Property Missing(OSStatus st) {
    Property p;
    p.infoStatus = st;
    p.getStatus = st;
    return p;
}

// Tries the exact specifier, then the bare ID. A specifier that matches neither gives null; it
// never falls through to another specifier's entry. Specifiers match on all their bytes and their
// length. The map is sorted, so the "first" entry of an ID is the one with the lowest specifier
// bytes, not the one set first.
Property* PropertyTable::Find(UInt32 id, const void* specifier, UInt32 specifierSize) {
    if (specifier && specifierSize > 0 && !mBySpecifier.empty()) {
        const auto* bytes = static_cast<const UInt8*>(specifier);
        auto it = mBySpecifier.find({id, std::vector<UInt8>(bytes, bytes + specifierSize)});
        if (it != mBySpecifier.end()) return &it->second;
    }
    auto it = mByID.find(id);
    if (it != mByID.end()) return &it->second;
    // A query without a specifier (a size query, often) is answered by any entry of the ID.
    if (!specifier || specifierSize == 0)
        for (auto& [key, p] : mBySpecifier)
            if (key.first == id) return &p;
    return nullptr;
}

OSStatus AnswerInfo(PropertyTable& table, UInt32 id, const void* specifier, UInt32 specifierSize,
                    UInt32* outSize, UInt32* outWritable) {
    Property* p = table.Find(id, specifier, specifierSize);
    if (!p) return table.missingStatus;
    // Runs before the status check, because the hook may change the status as well as the value.
    if (p->refresh) p->refresh(table, *p);
    if (p->infoStatus != noErr) return p->infoStatus;
    const UInt32 natural =
        p->text ? UInt32(sizeof(CFStringRef)) : static_cast<UInt32>(p->value.size());
    if (outSize) *outSize = p->infoSize.value_or(natural);
    if (outWritable) *outWritable = p->writable ? 1 : 0;
    return noErr;
}

OSStatus AnswerGet(PropertyTable& table, UInt32 id, const void* specifier, UInt32 specifierSize,
                   UInt32* ioSize, void* out) {
    Property* p = table.Find(id, specifier, specifierSize);
    if (!p) return table.missingStatus;
    if (p->refresh) p->refresh(table, *p);
    if (p->getStatus != noErr) return p->getStatus;
    if (!ioSize) return kAudio_ParamError;
    if (p->text) {
        // A string reference cannot be cut short, so a small buffer is an error here, unlike for
        // plain bytes below.
        if (*ioSize < sizeof(CFStringRef) || !out) return kAudioFormatBadPropertySizeError;
        CFStringRef s = nullptr;
        if (*p->text)
            s = CFStringCreateWithCString(kCFAllocatorDefault, (*p->text)->c_str(),
                                          kCFStringEncodingUTF8);
        std::memcpy(out, &s, sizeof s);
        *ioSize = p->getSize.value_or(UInt32(sizeof s));
        return noErr;
    }
    // A short buffer truncates instead of failing: a 40-byte value read with 16 bytes offered
    // copies 16 and reports 16, unless getSize overrides it.
    const UInt32 n = std::min<UInt32>(*ioSize, static_cast<UInt32>(p->value.size()));
    if (n > 0) {
        // A null buffer matters only when there is something to copy; an empty value or a zero
        // size offered succeeds without one.
        if (!out) return kAudio_ParamError;
        std::memcpy(out, p->value.data(), n);
    }
    *ioSize = p->getSize.value_or(n);
    return noErr;
}

// Both refusals come before anything is stored, so a failed write changes neither written nor the
// value. A write to an unscripted ID is only recorded in written, and later reads of it still
// return missingStatus.
OSStatus AnswerSet(PropertyTable& table, UInt32 id, UInt32 size, const void* data) {
    Property* p = table.Find(id);
    if (!p && !table.acceptUnscriptedWrites) return table.missingStatus;
    if (p && p->setStatus != noErr) return p->setStatus;
    if (p && p->checkSet)
        if (const OSStatus st = p->checkSet(data, size); st != noErr) return st;
    std::vector<UInt8> bytes(size);
    if (size > 0 && data) std::memcpy(bytes.data(), data, size);
    // Has to copy, since the next line moves the bytes away.
    table.written[id] = bytes;
    if (p) p->value = std::move(bytes);  // later reads see what was written
    return noErr;
}

FakePlatform::FakePlatform() {
    assert(!gCurrent && "one FakePlatform at a time");
    gCurrent = this;
}

FakePlatform::~FakePlatform() {
    gCurrent = nullptr;
}

FakePlatform* FakePlatform::Current() {
    return gCurrent;
}

// Released objects stay in the list with their flag cleared, so the flags are counted, not the
// list's size.
int FakePlatform::LiveFiles() const {
    return static_cast<int>(
        std::count_if(mFiles.begin(), mFiles.end(), [](const auto& f) { return f->open; }));
}
int FakePlatform::LiveConverters() const {
    return static_cast<int>(std::count_if(mConverters.begin(), mConverters.end(),
                                          [](const auto& c) { return c->alive; }));
}
int FakePlatform::LiveExtFiles() const {
    return static_cast<int>(
        std::count_if(mExtFiles.begin(), mExtFiles.end(), [](const auto& e) { return e->alive; }));
}

int FakePlatform::CallCount(std::string_view entry) const {
    return static_cast<int>(std::count(mCalls.begin(), mCalls.end(), entry));
}

// substr stops at the end of an entry, so one shorter than the prefix simply does not match.
std::vector<std::string> FakePlatform::CallsStartingWith(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : mCalls)
        if (std::string_view(c).substr(0, prefix.size()) == prefix) out.push_back(c);
    return out;
}

int FakePlatform::IndexOf(std::string_view entry) const {
    auto it = std::find(mCalls.begin(), mCalls.end(), entry);
    return it == mCalls.end() ? -1 : static_cast<int>(it - mCalls.begin());
}

// The index is the list's size before the insertion, so it equals the position in Files(). Each
// file is held by its own unique_ptr, so its address, which doubles as the handle, stays the same
// as the list grows.
FakeFile* FakePlatform::NewFile() {
    auto f = std::make_unique<FakeFile>();
    f->index = static_cast<int>(mFiles.size());
    f->script = file;
    mFiles.push_back(std::move(f));
    return mFiles.back().get();
}

FakeConverter* FakePlatform::NewConverter() {
    auto c = std::make_unique<FakeConverter>();
    c->index = static_cast<int>(mConverters.size());
    c->script = converter;
    mConverters.push_back(std::move(c));
    return mConverters.back().get();
}

FakeExtFile* FakePlatform::NewExtFile() {
    auto e = std::make_unique<FakeExtFile>();
    e->index = static_cast<int>(mExtFiles.size());
    e->script = extFile;
    mExtFiles.push_back(std::move(e));
    return mExtFiles.back().get();
}

// The handle is only compared, not dereferenced, until a match is found, so a stale or made-up one
// does no harm. Closed files stay allocated, which keeps a new file from getting an old handle's
// address. Null is not counted as a bad handle.
FakeFile* FakePlatform::LiveFile(AudioFileID id) {
    if (!id) return nullptr;
    for (auto& f : mFiles)
        if (reinterpret_cast<AudioFileID>(f.get()) == id && f->open) return f.get();
    ++mBadHandles;
    return nullptr;
}

FakeConverter* FakePlatform::LiveConverter(AudioConverterRef ref) {
    if (!ref) return nullptr;
    for (auto& c : mConverters)
        if (reinterpret_cast<AudioConverterRef>(c.get()) == ref && c->alive) return c.get();
    ++mBadHandles;
    return nullptr;
}

FakeExtFile* FakePlatform::LiveExtFile(ExtAudioFileRef ref) {
    if (!ref) return nullptr;
    for (auto& e : mExtFiles)
        if (reinterpret_cast<ExtAudioFileRef>(e.get()) == ref && e->alive) return e.get();
    ++mBadHandles;
    return nullptr;
}

}  // namespace fakeplatform

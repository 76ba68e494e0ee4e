// A scripted stand-in for the audio toolkit: the AudioFile, AudioFormat, AudioConverter and
// ExtAudioFile C functions, answering from a per-test script and logging every call. Link
// dd_fake_platform (with the real dd_CoreFoundation) instead of dd_AudioToolbox.
//
//     using namespace fakeplatform;
//     FakePlatform fake;  // declared first, so it outlives the code under test
//     fake.file.properties.Set(kAudioFilePropertyFormatList, Value(items));
//     fake.file.properties.Set(kAudioFilePropertyMagicCookieData, Missing('pty?' status));
//     fake.converter.properties.Set(kAudioConverterPrimeInfo,
//                                   Value(AudioConverterPrimeInfo{}).Writable().FailSet(-50));
//     ... exercise the code ...
//     EXPECT_TRUE(fake.Called("AudioConverterSetProperty 'prim'"));
//
// The scripts (file, converter, extFile, format, globalInfo) are templates: each object the
// code creates (an AudioFileID, AudioConverterRef or ExtAudioFileRef) takes a copy of its
// script at creation, so a test may change a script between two opens. The objects stay
// inspectable (Files(), Converters(), ExtFiles()) until the FakePlatform goes.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

namespace fakeplatform {

// 'abcd' as its 32-bit value.
constexpr UInt32 Fcc(const char (&s)[5]) {
    return (UInt32(UInt8(s[0])) << 24) | (UInt32(UInt8(s[1])) << 16) | (UInt32(UInt8(s[2])) << 8) |
           UInt32(UInt8(s[3]));
}
// The code as the log writes it: 'abcd', or the number when it is not four printable bytes.
std::string CodeText(UInt32 code);

class PropertyTable;

// How one property answers: the size query, the read and a write.
struct Property {
    OSStatus infoStatus = noErr;     // status of the size query
    std::optional<UInt32> infoSize;  // size it reports (default: the value's size)
    bool writable = false;           // writability it reports
    OSStatus getStatus = noErr;      // status of the read
    std::vector<UInt8> value;        // what the read copies, up to the size offered
    std::optional<UInt32> getSize;   // size the read reports back (default: bytes copied)
    // When set, the read hands out a new CFString of this UTF-8 text (the caller owns it);
    // nullopt inside means a null CFStringRef.
    std::optional<std::optional<std::string>> text;
    OSStatus setStatus = noErr;  // status of a write
    // When set, runs before every size query and read, and may rewrite the answer (value,
    // text, statuses) from what the table has seen written, e.g. a list that depends on a mode.
    std::function<void(const PropertyTable&, Property&)> refresh;
    // When set, decides each write: a non-zero status refuses it (setStatus still applies).
    std::function<OSStatus(const void* data, UInt32 size)> checkSet;

    Property& FailInfo(OSStatus st) { return infoStatus = st, *this; }
    Property& ReportSize(UInt32 size) { return infoSize = size, *this; }
    Property& Writable(bool w = true) { return writable = w, *this; }
    Property& FailGet(OSStatus st) { return getStatus = st, *this; }
    Property& ReturnSize(UInt32 size) { return getSize = size, *this; }
    Property& FailSet(OSStatus st) { return setStatus = st, *this; }
    Property& Refresh(std::function<void(const PropertyTable&, Property&)> f) {
        return refresh = std::move(f), *this;
    }
    Property& CheckSet(std::function<OSStatus(const void*, UInt32)> f) {
        return checkSet = std::move(f), *this;
    }
};

// The bytes of a trivially copyable value, or of a vector of them.
template <class T>
Property Value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    Property p;
    p.value.resize(sizeof v);
    std::memcpy(p.value.data(), &v, sizeof v);
    return p;
}
template <class T>
Property Value(const std::vector<T>& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    Property p;
    p.value.resize(v.size() * sizeof(T));
    if (!v.empty()) std::memcpy(p.value.data(), v.data(), p.value.size());
    return p;
}
Property Bytes(std::vector<UInt8> bytes);
// A CFString answer (size query reports sizeof(CFStringRef)).
Property Text(std::string utf8);
Property NullText();
// A property whose size query fails with st.
Property Missing(OSStatus st);

// Answers by property ID, optionally by ID and specifier bytes (which win). A query without a
// specifier, when no entry for the bare ID exists, takes the first entry of the ID.
class PropertyTable {
public:
    explicit PropertyTable(OSStatus missing) : missingStatus(missing) {}

    void Set(UInt32 id, Property p) { mByID[id] = std::move(p); }
    template <class S>
    void SetFor(UInt32 id, const S& specifier, Property p) {
        static_assert(std::is_trivially_copyable_v<S>);
        std::vector<UInt8> key(sizeof specifier);
        std::memcpy(key.data(), &specifier, sizeof specifier);
        mBySpecifier[{id, std::move(key)}] = std::move(p);
    }
    void SetForBytes(UInt32 id, std::vector<UInt8> specifier, Property p) {
        mBySpecifier[{id, std::move(specifier)}] = std::move(p);
    }
    void Remove(UInt32 id) { mByID.erase(id); }
    bool Has(UInt32 id) const { return mByID.count(id) != 0; }
    Property* Find(UInt32 id, const void* specifier = nullptr, UInt32 specifierSize = 0);

    // What an unscripted property's size query and read return.
    OSStatus missingStatus;
    // Unscripted properties accept writes when true (else writes return missingStatus).
    bool acceptUnscriptedWrites = true;
    // The last value written to each property.
    std::map<UInt32, std::vector<UInt8>> written;

private:
    std::map<UInt32, Property> mByID;
    std::map<std::pair<UInt32, std::vector<UInt8>>, Property> mBySpecifier;
};

struct FakeFile;
struct FakeConverter;
struct FakeExtFile;

// One AudioFileReadPacketData call as the file saw it.
struct PacketRead {
    SInt64 startPacket;
    UInt32 packetsAsked;
    UInt32 bytesOffered;
    const AudioStreamPacketDescription* descriptions;
    UInt32 packetsRead;
    UInt32 bytesRead;
};

struct FileScript {
    OSStatus openStatus = noErr;  // of AudioFileOpenURL and AudioFileOpenWithCallbacks
    PropertyTable properties{kAudioFileUnsupportedPropertyError};
    // The audio data. Constant bit rate: packets of bytesPerPacket bytes; variable: the sizes
    // in packetSizes, one after another.
    std::vector<UInt8> packetData;
    UInt32 bytesPerPacket = 0;
    std::vector<UInt32> packetSizes;
    OSStatus readStatus = noErr;  // a non-zero status fails every packet read
    // Replaces the packet reads above.
    std::function<OSStatus(FakeFile&, UInt32* ioNumBytes, AudioStreamPacketDescription*,
                           SInt64 startPacket, UInt32* ioNumPackets, void* buffer)>
        readPackets;
    // A callback open asks the stream's size and its first bytes, as a real open would.
    bool probeCallbacks = true;
};

struct ConverterScript {
    OSStatus newStatus = noErr;  // of AudioConverterNew
    // Unscripted 'acid' and 'acod' answer the descriptions the converter was made with.
    PropertyTable properties{kAudioConverterErr_PropertyNotSupported};
    // Status of a fill after it produced its frames (noErr or '!buf'); a status that is
    // neither ends the fill at once with 0 frames.
    OSStatus fillStatus = noErr;
    // Replaces the default fill, which pulls packets through the input procedure and copies
    // their bytes to the output unchanged (input and output frames are taken to be alike).
    std::function<OSStatus(FakeConverter&, AudioConverterComplexInputDataProc, void* userData,
                           UInt32* ioOutputPackets, AudioBufferList* output)>
        fill;
};

struct ExtFileScript {
    OSStatus wrapStatus = noErr;    // of ExtAudioFileWrapAudioFileID
    bool wrapGivesNull = false;     // succeed but hand out no object
    OSStatus createStatus = noErr;  // of ExtAudioFileCreateWithURL
    // Unscripted 'ffmt' answers the wrapped file's 'dfmt'; 'cfmt' is writable (40 bytes);
    // '#frm' answers lengthFrames.
    PropertyTable properties{kExtAudioFileError_InvalidProperty};
    SInt64 lengthFrames = 0;
    UInt32 maxFramesPerRead = 0;  // 0: a read delivers all it can
    OSStatus readStatus = noErr;  // of reads that deliver (noErr or '!buf'); else fails them
    OSStatus seekStatus = noErr;
    OSStatus tellStatus = noErr;
    OSStatus writeStatus = noErr;
    OSStatus disposeStatus = noErr;
    // Replace the defaults. A read fills client-format frames from StreamByte.
    std::function<OSStatus(FakeExtFile&, UInt32* ioFrames, AudioBufferList*)> read;
    std::function<OSStatus(FakeExtFile&, SInt64 target)> seek;
    std::function<OSStatus(FakeExtFile&, SInt64* position)> tell;
};

// Byte `offset` of the decoded stream a default ExtAudioFile read delivers (frame f starts at
// offset f * client bytes per frame).
inline UInt8 StreamByte(std::uint64_t offset) {
    return UInt8((offset * 7 + 3) % 251);
}

struct FakeFile {
    int index = 0;
    bool open = true;
    bool byURL = false;
    std::string path;  // the URL's path (opens by URL)
    AudioFilePermissions permissions = 0;
    AudioFileTypeID hint = 0;
    void* clientData = nullptr;
    AudioFile_ReadProc readProc = nullptr;
    AudioFile_WriteProc writeProc = nullptr;
    AudioFile_GetSizeProc getSizeProc = nullptr;
    AudioFile_SetSizeProc setSizeProc = nullptr;
    SInt64 probedSize = -1;          // what the get-size procedure said
    std::vector<UInt8> probedBytes;  // what the read procedure gave for the first bytes
    FileScript script;
    std::vector<PacketRead> packetReads;
};

struct FakeConverter {
    int index = 0;
    bool alive = true;
    AudioStreamBasicDescription input{};
    AudioStreamBasicDescription output{};
    ConverterScript script;
    int fills = 0;
    std::deque<UInt8> pending;  // input bytes pulled but not yet delivered
};

struct FakeExtFile {
    int index = 0;
    bool alive = true;
    FakeFile* file = nullptr;  // the wrapped file (null when created)
    bool forWriting = false;
    std::string path;  // created files
    AudioFileTypeID fileType = 0;
    AudioStreamBasicDescription fileFormat{};
    AudioStreamBasicDescription clientFormat{};
    std::vector<UInt8> channelLayout;  // given at creation
    UInt32 flags = 0;
    ExtFileScript script;
    SInt64 position = 0;
    int reads = 0;
    int seeks = 0;
    int tells = 0;
    std::vector<UInt8> writtenBytes;
    SInt64 writtenFrames = 0;
};

class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // The one in use, or null (the C functions then fail with kAudio_UnimplementedError).
    static FakePlatform* Current();

    FileScript file;
    ConverterScript converter;
    ExtFileScript extFile;
    PropertyTable format{kAudioFormatUnsupportedPropertyError};    // AudioFormat properties
    PropertyTable globalInfo{kAudioFileUnsupportedPropertyError};  // AudioFile global info

    // Every object ever created, in order of creation.
    const std::deque<std::unique_ptr<FakeFile>>& Files() const { return mFiles; }
    const std::deque<std::unique_ptr<FakeConverter>>& Converters() const { return mConverters; }
    const std::deque<std::unique_ptr<FakeExtFile>>& ExtFiles() const { return mExtFiles; }
    int LiveFiles() const;
    int LiveConverters() const;
    int LiveExtFiles() const;
    // Calls with a (non-null) handle that was never handed out or already released.
    int BadHandleUses() const { return mBadHandles; }

    // The call log: "AudioFileGetPropertyInfo 'flst'", "AudioConverterNew #0",
    // "ExtAudioFileDispose #1", "ExtAudioFileRead", ...
    const std::vector<std::string>& Calls() const { return mCalls; }
    bool Called(std::string_view entry) const { return CallCount(entry) > 0; }
    int CallCount(std::string_view entry) const;
    // The entries that begin with prefix, in order.
    std::vector<std::string> CallsStartingWith(std::string_view prefix) const;
    // Index of the first entry equal to `entry` (-1 when absent), to check call order.
    int IndexOf(std::string_view entry) const;
    void ClearCalls() { mCalls.clear(); }

    // Used by the C functions.
    void Log(std::string entry) { mCalls.push_back(std::move(entry)); }
    FakeFile* NewFile();
    FakeConverter* NewConverter();
    FakeExtFile* NewExtFile();
    FakeFile* LiveFile(AudioFileID id);
    FakeConverter* LiveConverter(AudioConverterRef ref);
    FakeExtFile* LiveExtFile(ExtAudioFileRef ref);

private:
    std::deque<std::unique_ptr<FakeFile>> mFiles;
    std::deque<std::unique_ptr<FakeConverter>> mConverters;
    std::deque<std::unique_ptr<FakeExtFile>> mExtFiles;
    std::vector<std::string> mCalls;
    int mBadHandles = 0;
};

// Answers a size query from a table (for the C functions and for tests of new ones).
OSStatus AnswerInfo(PropertyTable& table, UInt32 id, const void* specifier, UInt32 specifierSize,
                    UInt32* outSize, UInt32* outWritable);
OSStatus AnswerGet(PropertyTable& table, UInt32 id, const void* specifier, UInt32 specifierSize,
                   UInt32* ioSize, void* out);
OSStatus AnswerSet(PropertyTable& table, UInt32 id, UInt32 size, const void* data);

}  // namespace fakeplatform

/*
 * Turns a Script into the answers of a fake platform and records the traces written while a test
 * runs. Apply stores fixed answers for most queries, but the bit rate ranges are worked out at
 * query time from the mode last written to the same converter. Writes of modes and bit rates are
 * logged through shared lists and then accepted or refused. The callbacks keep copies of what they
 * need, so the Script may go away after Apply.
 */
#include "FakeEncoderPlatform.h"

#include <algorithm>
#include <cstring>

#include "host/moxcore/Debug.h"

namespace encodertest {

using fakeplatform::Property;
using fakeplatform::PropertyTable;
using fakeplatform::Value;

// Fields not set here stay zero, among them the channel count, which users of the description fill
// in.
AudioStreamBasicDescription CompressedDescription(UInt32 id, double rate) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = rate;
    d.mFormatID = id;
    d.mFormatFlags = 2;
    d.mFramesPerPacket = 1024;
    return d;
}

// The list differs from mode to mode, so a result shows which mode was in force when the ranges
// were read.
ModeRanges DefaultModeRanges() {
    return {
        {0, {{64000, 64000}, {128000, 128000}, {256000, 256000}}},
        {1, {{96000, 96000}, {192000, 192000}}},
        {2, {{128000, 128000}}},
        {3, {{0, 0}, {1, 1}}},
    };
}

namespace {

// Gives 0xFFFFFFFF when the property was never written or is too short. The default ranges have no
// such mode, so asking for bit rates before setting a mode fails.
UInt32 LastWritten(const PropertyTable& table, UInt32 id) {
    auto it = table.written.find(id);
    UInt32 v = 0xFFFFFFFF;
    if (it != table.written.end() && it->second.size() >= sizeof v)
        std::memcpy(&v, it->second.data(), sizeof v);
    return v;
}

bool Contains(const std::vector<UInt32>& list, UInt32 v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

void Apply(fakeplatform::FakePlatform& fake, const Script& s) {
    fake.globalInfo.Set(Fcc("afwf"), Value(s.writableTypes));
    fake.globalInfo.Set(Fcc("ftnm"), fakeplatform::Text("AAC ADTS"));
    const UInt32 adts = kADTS;
    fake.globalInfo.SetFor(Fcc("fmid"), adts, Value(s.formatIDs));
    std::vector<std::string> extensions = s.extensions;
    fake.globalInfo.SetFor(
        Fcc("fext"), adts, Property().Refresh([extensions](const PropertyTable&, Property& p) {
            std::vector<CFStringRef> strings;
            for (const std::string& e : extensions)
                strings.push_back(CFStringCreateWithCString(kCFAllocatorDefault, e.c_str(),
                                                            kCFStringEncodingUTF8));
            CFArrayRef array =
                CFArrayCreate(kCFAllocatorDefault, reinterpret_cast<const void**>(strings.data()),
                              static_cast<CFIndex>(strings.size()), &kCFTypeArrayCallBacks);
            // The array retains its strings, so releasing these references leaves it as their
            // owner.
            for (CFStringRef str : strings) CFRelease(str);
            // The property's value is the array pointer itself, not the array's contents.
            p.value.resize(sizeof array);
            std::memcpy(p.value.data(), &array, sizeof array);
        }));
    // Each format ID gets just its own descriptions; an ID without one gets an empty list.
    for (UInt32 id : s.formatIDs) {
        const AudioFileTypeAndFormatID which{kADTS, id};
        std::vector<AudioStreamBasicDescription> listed;
        for (const AudioStreamBasicDescription& d : s.descriptions)
            if (d.mFormatID == id) listed.push_back(d);
        fake.globalInfo.SetFor(Fcc("sdid"), which, Value(listed));
    }
    fake.format.Set(Fcc("acof"), Value(s.encoders));
    fake.format.Set(Fcc("avnc"), Value(s.channelCounts));
    fake.format.Set(Fcc("aecl"), Value(s.layoutTags));
    fake.format.Set(Fcc("aesr"), Value(s.sampleRates));
    fake.format.Set(Fcc("fnam"), fakeplatform::Text("AAC"));

    const ModeRanges ranges = s.modeRanges;
    fake.converter.properties.Set(
        Fcc("aebr"), Property().Refresh([ranges](const PropertyTable& table, Property& p) {
            auto it = ranges.find(LastWritten(table, Fcc("acbf")));
            if (it == ranges.end()) {
                // Both statuses change together, so the size query and the read agree.
                p.infoStatus = p.getStatus = kAudioConverterErr_PropertyNotSupported;
                return;
            }
            // The property keeps its state between queries, so an error from an earlier mode has
            // to be cleared here.
            p.infoStatus = p.getStatus = noErr;
            p.value.resize(it->second.size() * sizeof(AudioValueRange));
            if (!it->second.empty()) std::memcpy(p.value.data(), it->second.data(), p.value.size());
        }));
    // Copying the shared pointer lets the callback append to the list that the test reads through
    // its Script.
    auto modes = s.modesTried;
    const std::vector<UInt32> refusedModes = s.refusedModes;
    fake.converter.properties.Set(
        Fcc("acbf"), Property().CheckSet([modes, refusedModes](const void* data, UInt32 size) {
            UInt32 v = 0;
            if (size >= sizeof v) std::memcpy(&v, data, sizeof v);
            // Logged before the decision, so refused modes appear in the list as well. Data too
            // short for a UInt32 is logged as 0.
            modes->push_back(v);
            return Contains(refusedModes, v) ? OSStatus(kAudioCodecIllegalOperationError)
                                             : OSStatus(noErr);
        }));
    auto rates = s.bitRatesTried;
    const std::vector<UInt32> refusedRates = s.refusedBitRates;
    fake.converter.properties.Set(
        Fcc("brat"), Property().CheckSet([rates, refusedRates](const void* data, UInt32 size) {
            UInt32 v = 0;
            if (size >= sizeof v) std::memcpy(&v, data, sizeof v);
            rates->push_back(v);
            return Contains(refusedRates, v) ? OSStatus(kAudioCodecIllegalOperationError)
                                             : OSStatus(noErr);
        }));
}

TraceCapture::TraceCapture() {
    // The sink holds a pointer to this object, so the destructor must remove it before records
    // goes away.
    moxcore::debug::SetTraceSink([this](int level, std::string_view, std::string_view text) {
        records.push_back({level, std::string(text)});
    });
    moxcore::debug::SetTraceLevel("appleaudiotoolbox", 8);
}

TraceCapture::~TraceCapture() {
    moxcore::debug::ClearTraceLevels();
    moxcore::debug::SetTraceSink(nullptr);
}

std::vector<std::string> TraceCapture::At(int level) const {
    std::vector<std::string> out;
    for (const Record& r : records)
        if (r.level == level) out.push_back(r.text);
    return out;
}

}  // namespace encodertest

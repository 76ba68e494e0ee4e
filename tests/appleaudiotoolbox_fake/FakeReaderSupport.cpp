/*
 * Builds stream formats, scripts a FakePlatform with them and opens readers on it, so that a test
 * starts from an open that works and then spoils one thing. The expected order is a format from
 * Pcm or Compressed, then ScriptFile, then the test's own property changes, then OpenPath or
 * OpenCallbacks. Trace levels and the trace sink are shared by the whole process, so a
 * TraceCapture has to exist before the open whose traces are wanted.
 */
#include "FakeReaderSupport.h"

#include "host/moxcore/Debug.h"

namespace readertest {

using namespace fakeplatform;

AudioStreamBasicDescription Pcm(double rate, UInt32 channels, UInt32 bits, bool isFloat) {
    // Bits round up to whole bytes per sample: 24-bit mono gives 1 * 3 = 3 bytes, 16-bit stereo 2
    // * 2 = 4.
    const UInt32 bytes = channels * ((bits + 7) / 8);
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    // Float takes precedence over the sign flag, and integers of 8 bits or fewer are marked
    // unsigned.
    f.mFormatFlags =
        kAudioFormatFlagIsPacked |
        (isFloat ? kAudioFormatFlagIsFloat : (bits > 8 ? kAudioFormatFlagIsSignedInteger : 0u));
    f.mBytesPerPacket = bytes;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = bytes;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = bits;
    return f;
}

// The byte and bit fields stay zero; ScriptFile recognises a compressed format by its zero
// mBitsPerChannel.
AudioStreamBasicDescription Compressed(UInt32 formatID, double rate, UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = formatID;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    return f;
}

AudioFormatListItem Item(const AudioStreamBasicDescription& format, UInt32 layoutTag) {
    AudioFormatListItem item{};
    item.mASBD = format;
    item.mChannelLayoutTag = layoutTag;
    return item;
}

// Call this before changing single properties, since it sets its own values for the list, data
// format and decoders.
void ScriptFile(FakePlatform& fake, const AudioStreamBasicDescription& format, UInt32 fileType) {
    PropertyTable& p = fake.file.properties;
    p.Set(kAudioFilePropertyFormatList, Value(std::vector<AudioFormatListItem>{Item(format)}));
    p.Set(kAudioFilePropertyDataFormat, Value(format));
    p.Set(kAudioFilePropertyFileFormat, Value(fileType));
    fake.format.Set(kAudioFormatProperty_DecodeFormatIDs,
                    Value(std::vector<UInt32>{kAudioFormatLinearPCM, kAudioFormatALaw,
                                              kAudioFormatULaw, kAudioFormatMPEG4AAC}));
    fake.converter.properties.Set(kAudioConverterPrimeInfo,
                                  Value(AudioConverterPrimeInfo{}).Writable());
    if (format.mBitsPerChannel == 0) {
        p.Set(kAudioFilePropertyPacketSizeUpperBound, Value(UInt32(1000)));
        p.Set(kAudioFilePropertyPacketTableInfo, Value(AudioFilePacketTableInfo{1000, 0, 0}));
    }
}

void ScriptPackets(FakePlatform& fake, std::vector<UInt8> data, UInt32 bytesPerPacket) {
    fake.file.packetData = std::move(data);
    fake.file.bytesPerPacket = bytesPerPacket;
}

appleaudiotoolbox::ATError Untouched() {
    appleaudiotoolbox::ATError err;
    err.kind = kUntouchedKind;
    err.status = kUntouchedStatus;
    return err;
}

bool OpenPath(appleaudiotoolbox::ATReader& reader, appleaudiotoolbox::ATError& err,
              bool floatOutput, const char* path) {
    return reader.OpenURL(moxcore::UTF8String(path), err, floatOutput);
}

OSStatus NullSource::Read(void*, SInt64, UInt32, void*, UInt32* actual) {
    *actual = 0;
    return noErr;
}
SInt64 NullSource::Size(void*) {
    return 0;
}

bool OpenCallbacks(appleaudiotoolbox::ATReader& reader, appleaudiotoolbox::ATError& err,
                   bool floatOutput, UInt32 hint) {
    // The open refuses null client data, so the address of a dummy is passed; static storage keeps
    // it valid after this function returns.
    static int clientData = 0;
    return reader.OpenWithCallbacks(&clientData, {NullSource::Read, NullSource::Size}, hint, err,
                                    floatOutput);
}

TraceCapture::TraceCapture(int level) {
    moxcore::debug::ClearTraceLevels();
    moxcore::debug::SetTraceLevel("appleaudiotoolbox", level);
    // The sink receives views, so the text is copied. It also holds this object's address, which
    // is why the destructor must remove it.
    moxcore::debug::SetTraceSink([this](int l, std::string_view category, std::string_view text) {
        records.push_back({l, std::string(category), std::string(text)});
    });
}

TraceCapture::~TraceCapture() {
    moxcore::debug::SetTraceSink(nullptr);
    moxcore::debug::ClearTraceLevels();
}

// An empty prefix matches every text at the level, and a text shorter than the prefix never
// matches.
std::vector<std::string> TraceCapture::Texts(int level, const std::string& prefix) const {
    std::vector<std::string> out;
    for (const TraceRecord& r : records)
        if (r.level == level && r.category == "appleaudiotoolbox" &&
            r.text.compare(0, prefix.size(), prefix) == 0)
            out.push_back(r.text);
    return out;
}

}  // namespace readertest

/*
 * Builds the audio formats and scripted answers that stand in for a real file and a real demuxer.
 * The format builders feed ScriptFile, which loads the fake platform's property tables so that a
 * later open finds matching answers. The demuxer doubles keep no results of their own: they read
 * their answers from a DemuxerScript and count calls there, so a test can inspect the counts after
 * a double is destroyed.
 */
#include "EngineFakeSupport.h"

#include <algorithm>
#include <cstring>

namespace enginetest {

using namespace fakeplatform;

AudioStreamBasicDescription Pcm(double rate, UInt32 channels, UInt32 bits) {
    // Bits round up to whole bytes per sample: 20 bits in stereo gives 2 * 3 = 6 bytes a frame.
    const UInt32 bytes = channels * ((bits + 7) / 8);
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsPacked | kAudioFormatFlagIsSignedInteger;
    f.mBytesPerPacket = bytes;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = bytes;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = bits;
    return f;
}

AudioStreamBasicDescription Compressed(UInt32 formatID, double rate, UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = formatID;
    f.mFramesPerPacket = 1536;
    f.mChannelsPerFrame = channels;
    return f;
}

void ScriptFile(FakePlatform& fake, const AudioStreamBasicDescription& format, SInt64 frames,
                const std::vector<UInt32>& labels) {
    PropertyTable& p = fake.file.properties;
    AudioFormatListItem item{};
    item.mASBD = format;
    p.Set(kAudioFilePropertyFormatList, Value(std::vector<AudioFormatListItem>{item}));
    p.Set(kAudioFilePropertyDataFormat, Value(format));
    p.Set(kAudioFilePropertyFileFormat, Value(Fcc("WAVE")));
    fake.format.Set(kAudioFormatProperty_DecodeFormatIDs,
                    Value(std::vector<UInt32>{kAudioFormatLinearPCM, Fcc("ac-3"), Fcc("aac ")}));
    fake.converter.properties.Set(kAudioConverterPrimeInfo,
                                  Value(AudioConverterPrimeInfo{}).Writable());
    // Zero bits per channel, as Compressed leaves it, selects the packet properties; Pcm formats
    // with nonzero bits skip them.
    if (format.mBitsPerChannel == 0) {
        p.Set(kAudioFilePropertyPacketSizeUpperBound, Value(UInt32(1000)));
        p.Set(kAudioFilePropertyPacketTableInfo, Value(AudioFilePacketTableInfo{frames, 0, 0}));
    }
    // Without labels nothing is set here, so a layout from an earlier call on the same fake stays.
    if (!labels.empty()) {
        // A layout of channel descriptions: the header, then one description per channel.
        std::vector<UInt8> bytes(offsetof(AudioChannelLayout, mChannelDescriptions) +
                                 labels.size() * sizeof(AudioChannelDescription));
        AudioChannelLayout header{};
        header.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
        header.mNumberChannelDescriptions = UInt32(labels.size());
        // Only the part before the description array is copied; two labels need 12 + 2 * 20 = 52
        // bytes.
        std::memcpy(bytes.data(), &header, offsetof(AudioChannelLayout, mChannelDescriptions));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            AudioChannelDescription d{};
            d.mChannelLabel = labels[i];
            std::memcpy(
                bytes.data() + offsetof(AudioChannelLayout, mChannelDescriptions) + i * sizeof d,
                &d, sizeof d);
        }
        p.Set(kAudioFilePropertyChannelLayout, Bytes(bytes));
    }
    fake.extFile.lengthFrames = frames;
}

void ListFormats(FakePlatform& fake, UInt32 hint, std::vector<UInt32> formats) {
    fake.globalInfo.SetFor(kAudioFileGlobalInfo_AvailableFormatIDs, hint, Value(formats));
}

bool FakeDemuxer::ReadBytes(std::int64_t position, std::uint8_t* buffer, std::uint64_t count,
                            std::uint64_t* bytesRead) {
    ++mScript.reads;
    *bytesRead = 0;
    // Must precede the unsigned conversion, where -1 would become huge, clamp to the end and
    // succeed.
    if (position < 0) return false;
    const std::uint64_t at = std::min<std::uint64_t>(position, mScript.stream.size());
    // Reads stop at the stream's end: 200 bytes at 4000 of 4096 yield 96, and past the end 0,
    // still with success.
    const std::uint64_t n = std::min<std::uint64_t>(count, mScript.stream.size() - at);
    std::copy_n(mScript.stream.begin() + at, n, buffer);
    *bytesRead = n;
    return true;
}

bool FakeDemuxer::Open(const moxcore::UTF16String&) {
    ++mScript.opened;
    // Runs before the result is returned, even for an open scripted to fail, so a test can change
    // the platform mid-open.
    if (mScript.onOpen) mScript.onOpen();
    return mScript.opens;
}

DivaradoDudurIzudod::DemuxerFactory Demuxers::Factory() {
    DivaradoDudurIzudod::DemuxerFactory factory;
    // Captures this, so the Demuxers object must outlive the factory and its doubles; repeated
    // calls add to the same counts.
    factory.mainConcept = [this] { return std::make_shared<FakeDemuxer>(mainConcept); };
    factory.ffmpeg = [this] { return std::make_shared<FakeDemuxer>(ffmpeg); };
    return factory;
}

}  // namespace enginetest

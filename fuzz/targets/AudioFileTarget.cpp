#include <algorithm>
#include <cstring>
#include <vector>

#include <AudioToolbox/AudioFile.h>

#include "FuzzTargets.h"

namespace ddfuzz {

namespace {

// The bytes as a producer serves them: whatever position is asked for, and -39 past the end.
struct Stream {
    const std::uint8_t* data;
    std::size_t size;
    bool tellSize;
};

OSStatus Read(void* client, SInt64 position, UInt32 count, void* buffer, UInt32* actual) {
    const Stream& s = *static_cast<const Stream*>(client);
    *actual = 0;
    if (position < 0) return kAudioFilePositionError;
    if (std::uint64_t(position) >= s.size) return kAudioFileEndOfFileError;
    const std::size_t n = std::min<std::size_t>(count, s.size - std::size_t(position));
    std::memcpy(buffer, s.data + position, n);
    *actual = UInt32(n);
    return noErr;
}

SInt64 GetSize(void* client) {
    const Stream& s = *static_cast<const Stream*>(client);
    return s.tellSize ? SInt64(s.size) : 0;
}

// Every property, asked first for its size and then with exactly that size (and once with
// room for a single item where it is a list).
void ReadProperties(AudioFileID file) {
    const AudioFilePropertyID ids[] = {
        kAudioFilePropertyFileFormat,           kAudioFilePropertyDataFormat,
        kAudioFilePropertyFormatList,           kAudioFilePropertyMagicCookieData,
        kAudioFilePropertyPacketTableInfo,      kAudioFilePropertyChannelLayout,
        kAudioFilePropertyPacketSizeUpperBound, kAudioFilePropertyMaximumPacketSize,
        kAudioFilePropertyEstimatedDuration,    kAudioFilePropertyBitRate,
        kAudioFilePropertyAudioDataPacketCount, kAudioFilePropertyAudioDataByteCount,
        kAudioFilePropertyDataOffset,
    };
    for (AudioFilePropertyID id : ids) {
        UInt32 size = 0;
        if (AudioFileGetPropertyInfo(file, id, &size, nullptr) != noErr) continue;
        std::vector<std::uint8_t> value(size);
        UInt32 io = size;
        AudioFileGetProperty(file, id, &io, value.data());
        if (size > 12) {
            io = 12 + 20;  // a layout header and one description; one list item fits too
            std::vector<std::uint8_t> shortened(io);
            AudioFileGetProperty(file, id, &io, shortened.data());
        }
    }
}

template <class T>
T Property(AudioFileID file, AudioFilePropertyID id) {
    T value{};
    UInt32 size = sizeof value;
    if (AudioFileGetProperty(file, id, &size, &value) != noErr) return T{};
    return value;
}

// Reads the packets forward to the end, a few at a time, as a stream reader must.
void ReadPackets(AudioFileID file, bool alsoBehind) {
    const UInt32 bound = std::max(Property<UInt32>(file, kAudioFilePropertyMaximumPacketSize),
                                  Property<UInt32>(file, kAudioFilePropertyPacketSizeUpperBound));
    constexpr UInt32 kMaxBuffer = 1 << 20;
    constexpr UInt32 kPacketsPerRead = 8;
    const UInt32 capacity = std::clamp<UInt32>(bound * kPacketsPerRead, 4096, kMaxBuffer);
    std::vector<std::uint8_t> buffer(capacity);
    std::vector<AudioStreamPacketDescription> descriptions(kPacketsPerRead);
    SInt64 packet = 0;
    // A stream of a few hundred kilobytes has no more packets than bytes.
    for (int reads = 0; reads < 1 << 20; ++reads) {
        UInt32 bytes = capacity;
        UInt32 packets = kPacketsPerRead;
        const OSStatus st = AudioFileReadPacketData(file, false, &bytes, descriptions.data(),
                                                    packet, &packets, buffer.data());
        if (st != noErr || packets == 0) break;
        if (packets > kPacketsPerRead || bytes > capacity) __builtin_trap();
        for (UInt32 i = 0; i < packets; ++i) {
            const AudioStreamPacketDescription& d = descriptions[i];
            if (d.mStartOffset < 0 || std::uint64_t(d.mStartOffset) + d.mDataByteSize > bytes)
                __builtin_trap();
        }
        packet += packets;
    }
    // A packet behind the stream's position, and one far past its end.
    UInt32 bytes = capacity;
    UInt32 packets = 1;
    if (alsoBehind)
        AudioFileReadPacketData(file, false, &bytes, descriptions.data(), 0, &packets,
                                buffer.data());
    bytes = capacity;
    packets = 1;
    AudioFileReadPacketData(file, false, &bytes, descriptions.data(), SInt64(1) << 40, &packets,
                            buffer.data());
}

}  // namespace

int AudioFileOverCallbacks(const std::uint8_t* data, std::size_t size, std::uint32_t hint) {
    // The last byte of the input says whether the producer tells the stream's size.
    Stream stream{data, size, size == 0 || (data[size - 1] & 1) != 0};
    AudioFileID file = nullptr;
    const OSStatus st =
        AudioFileOpenWithCallbacks(&stream, Read, nullptr, GetSize, nullptr, hint, &file);
    if (st != noErr) {
        if (file) __builtin_trap();  // a failed open hands out nothing
        return 0;
    }
    ReadProperties(file);
    ReadPackets(file, true);
    AudioFileClose(file);
    return 0;
}

}  // namespace ddfuzz

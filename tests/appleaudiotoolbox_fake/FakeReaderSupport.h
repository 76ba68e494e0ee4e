// Scripts for the readers' tests against the fake platform: a PCM file and a compressed one
// that the readers open successfully, a reader that shows its inner fields, trace capture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "appleaudiotoolbox/ExtAudioFileReader.h"

namespace readertest {

using fakeplatform::Fcc;

// Linear PCM, interleaved, native-endian (signed integers, or float when isFloat).
AudioStreamBasicDescription Pcm(double rate, UInt32 channels, UInt32 bits, bool isFloat = false);
// A compressed format: no bits per channel, variable packet sizes, one frame per packet.
AudioStreamBasicDescription Compressed(UInt32 formatID, double rate, UInt32 channels);
AudioFormatListItem Item(const AudioStreamBasicDescription& format, UInt32 layoutTag = 0);

// A file of `format` that opens without complaint: one-item format list, data format, file
// type, the decoders 'lpcm', 'alaw', 'ulaw' and 'aac ', a writable prime property. Compressed
// formats also get a packet size bound of 1000 and a packet table.
void ScriptFile(fakeplatform::FakePlatform& fake, const AudioStreamBasicDescription& format,
                UInt32 fileType = Fcc("WAVE"));
// Audio data for the packet reads: constant-size packets of the format's bytes per packet.
void ScriptPackets(fakeplatform::FakePlatform& fake, std::vector<UInt8> data,
                   UInt32 bytesPerPacket);

// An error record that no step writes, to see which steps leave it alone.
constexpr std::uint32_t kUntouchedKind = 77;
constexpr std::int32_t kUntouchedStatus = 4242;
appleaudiotoolbox::ATError Untouched();

// Readers that show their fields.
class TestATReader : public appleaudiotoolbox::ATReader {
public:
    using ATReader::clientFormat;
    using ATReader::converter;
    using ATReader::inputFormat;
    using ATReader::maxPacketSize;
    using ATReader::nextPacket;
    using ATReader::outputBuffers;
    using ATReader::packetDescriptions;
    using ATReader::packetsPerRead;
    using ATReader::readBufferSize;
    using ATReader::validFrames;
};
class TestExtReader : public appleaudiotoolbox::ExtAudioFileReader {
public:
    using ATReader::clientFormat;
    using ATReader::inputFormat;
    using ATReader::outputBuffers;
    using ATReader::packetsPerRead;
    using ATReader::validFrames;
    using ExtAudioFileReader::extAudioFile;
};

// Opens by path with floatOutput and an untouched error record; returns the open's result.
bool OpenPath(appleaudiotoolbox::ATReader& reader, appleaudiotoolbox::ATError& err,
              bool floatOutput = true, const char* path = "/media/clip.wav");

// A callback source whose procedures are never meant to be read by the fake.
struct NullSource {
    static OSStatus Read(void*, SInt64, UInt32, void*, UInt32* actual);
    static SInt64 Size(void*);
};
bool OpenCallbacks(appleaudiotoolbox::ATReader& reader, appleaudiotoolbox::ATError& err,
                   bool floatOutput = false, UInt32 hint = 0);

struct TraceRecord {
    int level;
    std::string category;
    std::string text;
};
// Captures the host's trace records at levels up to `level` for "appleaudiotoolbox" while
// alive, and leaves the facility as it found it.
class TraceCapture {
public:
    explicit TraceCapture(int level = 8);
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    std::vector<TraceRecord> records;
    // Texts of the records at level that begin with prefix.
    std::vector<std::string> Texts(int level, const std::string& prefix = "") const;
};

}  // namespace readertest

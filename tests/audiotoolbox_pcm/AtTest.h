// Helpers for the audio toolkit tests: opening files and streams, decoding them to float.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "TestSupport.h"

namespace audiofiles {

// 'abcd' as its 32-bit value.
constexpr uint32_t Fcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}
// A status as text for messages: 'chk?' or a number.
std::string StatusText(OSStatus status);

// Owns an AudioFileID and the ExtAudioFileRef over it; disposes them in the right order.
struct OpenFile {
    AudioFileID file = nullptr;
    ExtAudioFileRef ext = nullptr;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();
};

OSStatus OpenPath(const std::string& path, AudioFileID* file, AudioFileTypeID hint = 0);

// A byte stream served through the AudioFile callbacks, as a demuxer serves one: it can
// refuse any read behind its position, and it counts what the open looked at.
struct TestStream {
    std::vector<uint8_t> bytes;
    bool strict = true;      // fail reads behind the position (after Rewind)
    bool reportSize = true;  // the get-size procedure tells the size (else 0)
    bool eofStatus = false;  // answer reads past the end with -39 rather than short
    int64_t position = 0;    // where the producer stands
    bool rewound = false;
    int64_t furthestDuringOpen = 0;  // the end of the furthest read before Rewind
    int readsOutOfOrder = 0;         // reads after Rewind that did not start at the position

    // What the engine does right after the open: the producer starts again at byte 0.
    void Rewind() {
        position = 0;
        rewound = true;
    }
    static OSStatus Read(void* client, SInt64 position, UInt32 count, void* buffer, UInt32* actual);
    static SInt64 GetSize(void* client);
};

OSStatus OpenStream(TestStream* stream, AudioFileID* file, AudioFileTypeID hint = 0);

// Wraps file in an ExtAudioFile with an interleaved 32-bit float client format.
OSStatus WrapFloat(AudioFileID file, ExtAudioFileRef* ext);
// Reads to the end in reads of `chunk` frames; the samples, interleaved.
std::vector<float> ReadAll(ExtAudioFileRef ext, uint32_t channels, uint32_t chunk = 4096);
// Opens path, decodes it all to float; fails the test on any error.
std::vector<float> DecodePath(const std::string& path, uint32_t* channels = nullptr,
                              int64_t* frames = nullptr);

AudioStreamBasicDescription DataFormat(AudioFileID file);
UInt32 FileType(AudioFileID file);
int64_t FileFrames(ExtAudioFileRef ext);
// Every audio track the file lists ('ddtl').
std::vector<AudioFileDD_TrackDescription> TrackList(AudioFileID file);

// A timecode as text: "01:02:03;04", ';' before the frames of drop-frame counting.
std::string TimecodeText(const AudioFileDD_Timecode& t);
// The start timecode path carries ('ddtm') as text, against `text` and against ffprobe's
// reading of the tag that probeArgs select (its -select_streams and -show_entries); its rate
// num / den, however the file writes it.
void ExpectTimecodeAsProbed(const std::string& path, const char* text, UInt32 num, UInt32 den,
                            const std::string& probeArgs);

// Exact comparison of two sample vectors, bit for bit; reports the first difference.
::testing::AssertionResult SameSamples(const std::vector<float>& expected,
                                       const std::vector<float>& actual);

}  // namespace audiofiles

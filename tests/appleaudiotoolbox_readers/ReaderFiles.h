// Files for the readers' tests against the real platform: made at test time by sox and
// ffmpeg, read back through the readers and through ffmpeg for reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "appleaudiotoolbox/ExtAudioFileReader.h"

namespace readerfiles {

// Fixtures (paths; "" after a failed command, which fails the test).
std::string Stereo16Wav();   // 44100 Hz, 2 ch, 16-bit, 1 s of noise, no layout
std::string Mono16Wav();     // 22050 Hz, 1 ch, 16-bit, 0.5 s
std::string Ext51Wav();      // 48000 Hz, 5.1 (mask 0x3F), 16-bit, WAVE_FORMAT_EXTENSIBLE
std::string Ext51SideWav();  // 48000 Hz, 5.1(side) (mask 0x60F), 24-bit
std::string Stereo24Aiff();  // 48000 Hz, 2 ch, 24-bit big-endian AIFF
std::string Float32Caf();    // 32000 Hz, 1 ch, 32-bit float CAF
std::string ALawWav();       // 8000 Hz, 1 ch, A-law

// A whole file served through the AudioFile callbacks from memory.
struct MemorySource {
    std::vector<uint8_t> bytes;
    int reads = 0;
    static OSStatus Read(void* client, SInt64 position, UInt32 count, void* buffer, UInt32* actual);
    static SInt64 Size(void* client);
    appleaudiotoolbox::ATReaderCallbacks Callbacks() const { return {Read, Size}; }
};

// One ReadDeinterleaved of float samples (the reader must have been opened with float
// output), returned interleaved for comparison.
struct FloatRead {
    bool ok = false;
    uint32_t frames = 0;
    appleaudiotoolbox::ATError err;
    std::vector<float> interleaved;
};
FloatRead ReadFloat(appleaudiotoolbox::ATReader& reader, int64_t start, uint32_t frames);

// The samples of frames [first, first + count) of an interleaved decode.
std::vector<float> Slice(const std::vector<float>& all, uint32_t channels, int64_t first,
                         int64_t count);

}  // namespace readerfiles

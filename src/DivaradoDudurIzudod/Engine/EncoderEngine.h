// The encoder's platform data: one output file written through ExtAudioFile from the host's
// interleaved linear PCM, with the bit-rate control the host asked for.
#pragma once

#include <cstdint>

#include <AudioToolbox/ExtendedAudioFile.h>
#include <CoreAudioUtility/CAAudioChannelLayout.h>
#include <CoreFoundation/CoreFoundation.h>

#include "appleaudiotoolbox/ATError.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace DivaradoDudurIzudod {

// The interleaved linear PCM description for samples of `bits` bits: unsigned 8-bit, signed
// 16- or 24-bit, 32-bit float (also for 64, which is asked for as 32-bit float).
AudioStreamBasicDescription MakeInterleavedPCMFormat(std::uint32_t bits, std::uint32_t channels,
                                                     double sampleRate);

struct EncoderEngine {
    CFURLRef url = nullptr;
    ExtAudioFileRef extAudioFile = nullptr;  // null when no file is open
    AudioBufferList bufferList{1, {{0, 0, nullptr}}};
    std::uint32_t fileType = 0;
    AudioStreamBasicDescription clientFormat{};
    AudioStreamBasicDescription fileFormat{};
    CAAudioChannelLayout channelLayout;
    std::uint32_t bitRateMode = 0;
    std::uint32_t bitRate = 0;  // bits per second
    float vbrQuality = 0.0f;
    int initializeResult = 0;  // the host result code of why Initialize failed, else 0
    // Whether the last Initialize created its output file: a failure removes only a file that
    // it made, never one that was at the path before.
    bool createdFile = false;
    // The temporary-file form's read-back (the Encoder's own fields are the host's layout).
    std::uint64_t readBackEnd = 0;  // the temporary file's size when its bytes were last read
    bool closingBytesDue = false;   // FinishWrite closed the temporary file; not yet read back

    EncoderEngine() = default;
    EncoderEngine(const EncoderEngine&) = delete;
    EncoderEngine& operator=(const EncoderEngine&) = delete;
    ~EncoderEngine();

    // The path form of Encoder::Initialize: maps the host format code, checks it against the
    // catalogue and creates the output file at path.
    bool Initialize(const moxcore::UTF16String& path, int format, int bitRateMode, int channelCount,
                    int sampleRate, int bitRate, int quality, int bytesPerSample);

    // Creates the file and configures the encoder; err says which step failed. A failure after
    // the file was created leaves it open (closed by CloseOutputFile or the destructor).
    bool CreateOutputFile(const moxcore::UTF8String& path, std::uint32_t fileType,
                          const moxmediatypes::ChannelLayout& layout, std::uint32_t bytesPerSample,
                          AudioStreamBasicDescription fileFormat, appleaudiotoolbox::ATError& err,
                          std::uint32_t bitRateMode, std::uint32_t bitRate, std::uint32_t quality);
    // Encodes size bytes of interleaved client-format frames.
    bool WriteInterleaved(std::uint32_t size, const void* data, appleaudiotoolbox::ATError& err);
    // Completes and closes the file; true when none is open.
    bool CloseOutputFile(appleaudiotoolbox::ATError& err);
};

}  // namespace DivaradoDudurIzudod

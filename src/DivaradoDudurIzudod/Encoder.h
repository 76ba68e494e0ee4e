// The exported encoder: the host initialises it with a format code and the encoding
// parameters, writes interleaved linear PCM bytes, and gets an encoded file at its own path or,
// in the form without a path, each write's newly encoded bytes back in memory. The static
// queries say what an encoder format accepts. Operations answer true for success.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "DivaradoDudurIzudod/Export.h"
#include "host/Orv/File.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace DivaradoDudurIzudod {

struct EncoderEngine;

class DIVARADO_API Encoder {
public:
    // Host format codes.
    enum : int {
        kFormat_AAC = 0x41414320,       // 'AAC ': AAC-LC in ADTS
        kFormat_AAC_HE = 0x41414331,    // 'AAC1': HE-AAC
        kFormat_AAC_HEv2 = 0x41414332,  // 'AAC2': HE-AAC v2
    };
    // Bit-rate control modes; 4 and above count as 2.
    enum : int {
        kMode_Constant = 0,
        kMode_LongTermAverage = 1,
        kMode_VariableConstrained = 2,
        kMode_Variable = 3,  // driven by quality, not by bit rate
    };

    using ExtensionSet = std::set<moxcore::UTF8String, std::less<moxcore::UTF8String>,
                                  moxcore::allocator::RecyclingAllocator<moxcore::UTF8String>>;
    using ByteVector = moxcore::Vector<std::uint8_t>;
    using IntVector = moxcore::Vector<std::int32_t>;

    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Writes to a temporary file of the encoder's own (in the system's temporary directory,
    // named from a new identifier and the format's first extension), whose bytes
    // GetEncodedBuffer hands back. bitRate is in kbit/s; quality 0, 1, 2 (VBR) is low to high;
    // bytesPerSample 1 (unsigned 8-bit), 2 (16-bit), 3 (24-bit) or 4 (32-bit float).
    bool Initialize(int format, int bitRateMode, int channelCount, int sampleRate, int bitRate,
                    int quality, int bytesPerSample);
    // Writes the file at path (replacing what is there).
    bool Initialize(const moxcore::UTF16String& path, int format, int bitRateMode, int channelCount,
                    int sampleRate, int bitRate, int quality, int bytesPerSample);

    // Encodes size bytes of interleaved samples, in the channel order of
    // GetSupportedChannelLayout. Bytes past the last whole frame are not written.
    bool WriteSampleBytes(const char* data, std::uint32_t size);
    // The temporary-file form: writes like WriteSampleBytes and returns in out exactly the
    // bytes the file grew by meanwhile (none when the encoder held them back). Once after
    // FinishWrite, a call with size 0 returns what closing wrote: the bytes the file grew by
    // since the last call.
    bool GetEncodedBuffer(const char* data, std::uint32_t size, ByteVector& out);
    // Completes and closes the file; true also when none was open.
    bool FinishWrite();
    // Ends the encoding and deletes the temporary file, if any.
    void Terminate();
    // Why the last Initialize failed, as a host result code: kResultPermissionDenied or
    // kResultFileOpenFailed when its file could not be made (a folder that is read-only or
    // missing), kResultUnsupportedFormat for settings the encoder refused; 0 after a success.
    int GetLastResult() const;
    // The temporary-file form's file (empty in the path form), for a host that must remove it
    // itself when a signal ends the process; after a failed Initialize, the path it tried
    // (nothing is left there), so that the host can name it.
    const moxcore::UTF16String& GetTemporaryPath() const { return tempPath; }

    // The platform half.
    void OS_Init();
    void OS_Terminate();

    static ExtensionSet GetSupportedExtensions(int format);
    // The layout the encoder uses for channelCount channels; empty when it takes no such
    // count.
    static moxmediatypes::ChannelLayout GetSupportedChannelLayout(int format, int channelCount);
    static IntVector GetSupportedSampleRates(int format);  // Hz
    // The bit rates (kbit/s) the encoder offers in a mode (0 to 2) at a sample rate and
    // channel count.
    static IntVector GetSupportedBitRates(int format, int mode, int sampleRate, int channelCount);

private:
    // Closes the read-back handle and deletes the temporary file, if there is one.
    void DiscardTemporaryFile();
    // Reads the temporary file's bytes from `from` to its end into out.
    bool ReadBack(std::uint64_t from, ByteVector& out);

    EncoderEngine* engine = nullptr;
    bool tempFileMode = false;
    Orv::File tempFile;
    moxcore::UTF16String tempPath;
};

}  // namespace DivaradoDudurIzudod

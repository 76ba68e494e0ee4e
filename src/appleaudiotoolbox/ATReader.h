// Reads one audio stream through AudioFile and an AudioConverter: a file named by a path or a
// byte stream served through read callbacks. Chooses the decodable data format, prepares a
// linear PCM client format and describes the stream.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <AudioToolbox/AudioConverter.h>
#include <AudioToolbox/AudioFile.h>
#include <CoreFoundation/CoreFoundation.h>

#include "appleaudiotoolbox/ATError.h"
#include "host/moxcore/Allocator.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace appleaudiotoolbox {

// The two procedures through which AudioFile reads a callback stream; both get the client
// data unchanged.
struct ATReaderCallbacks {
    AudioFile_ReadProc readProc = nullptr;
    AudioFile_GetSizeProc getSizeProc = nullptr;
};

class ATReader {
public:
    static constexpr std::uint32_t kReadBufferSize = 65536;

    ATReader();
    ATReader(const ATReader&) = delete;
    ATReader& operator=(const ATReader&) = delete;
    virtual ~ATReader();

    // Opening. floatOutput asks for 32-bit float samples; otherwise integer samples as wide
    // as the source's (float for compressed sources). False with err filled on failure; a
    // few failures leave err as it was.
    virtual bool OpenURL(const moxcore::UTF8String& path, ATError& err, bool floatOutput);
    virtual bool OpenWithCallbacks(void* clientData, const ATReaderCallbacks& procs,
                                   std::uint32_t fileTypeHint, ATError& err, bool floatOutput);

    // The stream. These never fail: 0 when the platform cannot say or nothing is open.
    virtual std::uint32_t GetFileTypeID() const;
    virtual AudioStreamBasicDescription GetInputFormat() const;
    virtual double GetSampleRate() const;
    virtual std::uint32_t GetFormatID() const;
    virtual std::uint32_t GetBytesPerPacket() const;
    virtual std::uint32_t GetFramesPerPacket() const;
    virtual std::uint32_t GetBytesPerFrame() const;
    virtual std::uint32_t GetChannelCount() const;
    virtual std::uint32_t GetBitsPerChannel() const;
    // Bytes of one decoded sample (1 to 4); meaningful after a successful open.
    virtual std::uint32_t GetClientBytesPerSample() const;
    virtual std::uint32_t GetFormatFlags() const;
    virtual double GetDuration() const;  // seconds
    // The file type's name, a line break, the data format's name.
    virtual moxcore::UTF16String GetFormatDescription() const;
    // One host label per channel at least: the file's layout, stereo for an unlabelled
    // two-channel stream, discrete channels for the rest.
    virtual moxmediatypes::ChannelLayout GetChannelLayout() const;
    // GetChannelLayout's answer for the open stream, asked once an open and kept, so that
    // reads that route channels by it need not ask (nor allocate) again.
    const moxmediatypes::ChannelLayout& StreamChannelLayout() const;
    virtual std::uint32_t GetBitRate() const;  // bits per second
    // Audio tracks in the file; 0 when the platform cannot say.
    std::uint32_t GetAudioTrackCount() const;
    // Which audio track the next open of a file reads (an index into GetAudioTracks); -1: the
    // file's default one. An open for an index the file does not have fails with kind
    // kATError_AudioFileOpenURL and status kAudio_ParamError.
    void SetAudioTrack(std::int64_t index) { audioTrack = index; }
    // The audio tracks of the open file as its track table lists them, the one being read,
    // and the recording's start timecode (false when the file carries none).
    std::vector<AudioFileDD_TrackDescription> GetAudioTracks() const;
    std::uint32_t GetCurrentAudioTrack() const;
    bool GetStartTimecode(AudioFileDD_Timecode& out) const;

    // Decoding. On true ioFrames holds the frames delivered: fewer than asked at the end of
    // the stream, 0 when nothing is left.
    // One buffer per channel (null entries are skipped), each receiving ioFrames samples of
    // bytesPerSample bytes.
    virtual bool ReadDeinterleaved(std::int64_t startFrame, std::uint32_t& ioFrames,
                                   void** channelBuffers, std::uint32_t bytesPerSample,
                                   ATError& err);
    // Interleaved frames in the client format. This class decodes strictly forward:
    // startFrame only feeds the read extent.
    virtual bool ReadInterleaved(std::int64_t startFrame, std::int32_t& ioFrames, void* buffer,
                                 std::uint32_t bytesPerSample, ATError& err);
    virtual bool IsEndOfStream() const;
    // The largest start frame + frames delivered over all successful reads.
    virtual std::int64_t GetReadExtent() const;
    virtual bool CanSeek() const;

    // The client format for a source: 32-bit float, or packed native-endian integers as wide
    // as the source's samples, at the source's rate rounded to whole hertz.
    static AudioStreamBasicDescription MakeClientFormat(const AudioStreamBasicDescription& source,
                                                        bool floatOutput);

protected:
    // The set-up shared by both opens: input format, client format, converter, packet
    // reading.
    virtual bool PrepareDecoding(bool floatOutput, ATError& err);

    bool SetDecompressionCookie(ATError& err);
    bool ConfigureConverter(ATError& err);
    static OSStatus ReadPacketsProc(AudioConverterRef converter, std::uint32_t* ioNumberDataPackets,
                                    AudioBufferList* ioData,
                                    AudioStreamPacketDescription** outDataPacketDescription,
                                    void* reader);

    CFURLRef url = nullptr;
    AudioFileID audioFile = nullptr;
    AudioStreamBasicDescription inputFormat{};
    AudioStreamBasicDescription clientFormat{};
    bool endOfStream = false;
    bool openedByURL = false;
    std::int64_t readExtent = 0;
    AudioBufferList outputBuffers{};
    std::int64_t nextPacket = 0;
    std::uint32_t maxPacketSize = 0;
    std::uint32_t packetsPerRead = 0;
    AudioStreamPacketDescription* packetDescriptions = nullptr;
    std::uint32_t readBufferSize = kReadBufferSize;
    std::array<std::uint8_t, kReadBufferSize> readBuffer{};
    AudioConverterRef converter = nullptr;
    std::int64_t validFrames = 0;
    std::int64_t audioTrack = -1;  // the track an open reads; -1: the file's default

private:
    // Kept from one read to the next: the interleaved block ReadDeinterleaved splits,
    // replaced only by a larger one.
    moxcore::allocator::SharedRecycledMemory deinterleaveBlock;
    mutable moxmediatypes::ChannelLayout streamLayout;
    mutable bool streamLayoutKnown = false;

    bool ChooseInputFormat(ATError& err);
    bool ApplyPacketTable(double rOut, double rFile, ATError& err);
    bool SizePacketReads(ATError& err);
    // Releases what an earlier set-up created, so a second open starts afresh.
    void ReleaseDecoding();
    // Opens through `open` and runs the set-up on the new file. The file of an earlier attempt
    // is closed only after the set-up, so that a derived class's set-up can first dispose
    // what it built over that file.
    template <class OpenFn>
    bool OpenAndPrepare(OpenFn open, bool byURL, bool floatOutput, ATError& err);
};

}  // namespace appleaudiotoolbox

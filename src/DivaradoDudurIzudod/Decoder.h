// The exported decoder: the host opens one media file with it, asks for the stream's
// description and reads blocks of decoded samples into its own per-channel buffers. Every
// operation that can fail returns a host result code (DivaradoDudurIzudod/Results.h).
#pragma once

#include <cstdint>

#include "DivaradoDudurIzudod/AudioTracks.h"
#include "DivaradoDudurIzudod/Export.h"
#include "DivaradoDudurIzudod/Results.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/AudioFormat.h"
#include "host/sdk/ImporterRecords.h"

namespace DivaradoDudurIzudod {

struct DecoderEngine;

class DIVARADO_API Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Opens the file the record names. An open Decoder answers 0 and keeps its file.
    int Open(const imFileOpenRec8* rec);
    // Opens path (unless already open) and fills info, when given, with the stream's
    // channels, rate, sample type, duration and whether it can seek.
    int Open(const moxcore::UTF16String& path, imFileInfoRec8* info);

    void GetAudioFormat(moxmediatypes::AudioFormat& out) const;
    int OnGetAudioChannelLayout(imGetAudioChannelLayoutRec* rec) const;
    std::int64_t GetDuration() const;  // sample frames
    std::uint32_t GetCodecID() const;  // the data format's four-character code
    moxcore::UTF16String GetCodecDescription() const;
    // The bits per sample of the source (PCM, FLAC, ALAC), or 0 when its coding has none.
    // Kept by the engine: 0 once OS_Close has destroyed it.
    std::uint32_t GetSourceBitsPerSample() const;
    // Audio tracks in the file (for a stream a demuxer serves, those it lists); 0 when unknown
    // or after OS_Close.
    std::uint32_t GetAudioTrackCount() const;
    // The audio stream's own bit rate in bit/s, from its packets (not the file's size over
    // its length); 0 when unknown or nothing is open.
    std::uint32_t GetAudioBitRate() const;
    // The file's audio tracks as it describes them, in its order; empty before an open and for
    // a stream a demuxer serves that cannot list them.
    moxcore::Vector<AudioTrackInfo> GetAudioTracks() const;
    // Chooses the audio track read (an index into GetAudioTracks). Before an open: the one the
    // open reads. After: the file is read again from that track and every answer is the new
    // track's; when that fails the track read before stays. kResultGeneralError for an index
    // the open file does not have (an open for one fails with it too).
    int SelectAudioTrack(std::uint32_t index);
    // The index of the track read (the file's default until one is chosen).
    std::uint32_t GetSelectedAudioTrack() const;
    // Where the first delivered sample plays on the file's timeline, in frames at the stream's
    // rate, against the timeline's zero (the earliest start of any of its tracks, normally the
    // video's); 0 where the file has no other timeline or says nothing.
    std::int64_t GetStartFrame() const;
    // The time of day the recording started at, where the file carries it.
    bool GetStartTimecode(Timecode& out) const;
    // Writes the codec description as NUL-terminated UTF-8, cut to the record's buffer.
    int OnAnalysis(imAnalysisRec* rec) const;

    // Delivers rec's frames, one 32-bit float buffer per channel in the host's channel
    // order; frames past the end of the stream are silence.
    int ReadAudio(imImportAudioRec7* rec);

    // Kept for the host; nothing uses them.
    void EnableDolbyWarning(const TkSDKErrorSuite3* suite, std::uint32_t id);

    // The platform half.
    void OS_Init();
    int OS_Open(const moxcore::UTF16String& path);
    void OS_Close();
    int OS_ReadAudio(imImportAudioRec7* rec);

private:
    DecoderEngine* engine = nullptr;
    bool isOpen = false;
    moxmediatypes::AudioFormat audioFormat;
    std::int64_t durationFrames = 0;
    bool canSeek = false;
    std::uint32_t codecID = 0;
    moxcore::UTF16String codecDescription;
    const TkSDKErrorSuite3* dolbyWarningSuite = nullptr;
    std::uint32_t dolbyWarningID = 0;
};

}  // namespace DivaradoDudurIzudod

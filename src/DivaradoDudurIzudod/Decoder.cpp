// The Decoder's own half: it checks the host's records, keeps what the open learned and
// translates it into the host's records. The platform half is in DecoderPlatform.cpp.
#include "DivaradoDudurIzudod/Decoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "DivaradoDudurIzudod/Engine/DecoderEngine.h"
#include "host/Plinth/ChannelLayouts.h"

namespace DivaradoDudurIzudod {

namespace {

// The host's number for a sample type; 0 for a type it has none for.
std::uint32_t HostSampleTypeNumber(moxmediatypes::AudioSampleType type) {
    // The 32-bit and 64-bit types map to the host's float numbers. A value outside the list falls
    // through to 0, which Open takes as a sign to leave the record's sampleType alone.
    switch (type) {
        case moxmediatypes::kAudioSampleType_Compressed:
            return kTkSampleType_Compressed;
        case moxmediatypes::kAudioSampleType_8Bit:
            return kTkSampleType_8Bit;
        case moxmediatypes::kAudioSampleType_16Bit:
            return kTkSampleType_16Bit;
        case moxmediatypes::kAudioSampleType_24Bit:
            return kTkSampleType_24Bit;
        case moxmediatypes::kAudioSampleType_32Bit:
            return kTkSampleType_32Float;
        case moxmediatypes::kAudioSampleType_64Bit:
            return kTkSampleType_64Float;
    }
    return 0;
}

}  // namespace

Decoder::Decoder() {
    // Creates the engine before any file is open, so that SelectAudioTrack has a place to keep an
    // early choice.
    OS_Init();
}

Decoder::~Decoder() {
    OS_Close();
}

int Decoder::Open(const imFileOpenRec8* rec) {
    // A record without a path fails even on an open Decoder, while an empty path fails only when
    // nothing is open yet.
    if (!rec || !rec->filepath) return kResultUnspecifiedError;
    const moxcore::UTF16String path(rec->filepath);
    if (isOpen) return kResultSuccess;
    if (path.empty()) return kResultUnspecifiedError;
    const int result = OS_Open(path);
    // Set on success alone, so a failed open can be tried again on the same Decoder.
    if (result == kResultSuccess) isOpen = true;
    return result;
}

int Decoder::Open(const moxcore::UTF16String& path, imFileInfoRec8* info) {
    // An open Decoder skips the opening and ignores path, so a second call with info simply
    // fetches the description of the file it already has.
    if (!isOpen) {
        if (path.empty()) return kResultUnspecifiedError;
        const int result = OS_Open(path);
        if (result != kResultSuccess) return result;
        isOpen = true;
    }
    if (!info) return kResultSuccess;

    info->hasAudio = 1;
    info->numChannels = static_cast<std::uint32_t>(audioFormat.GetChannelLayout().size());
    info->sampleRate = static_cast<float>(audioFormat.GetSampleRate());
    if (const std::uint32_t number = HostSampleTypeNumber(audioFormat.GetSampleType()))
        info->sampleType = number;
    info->audDuration = durationFrames;
    // Adds one bit and leaves the others as the host set them. The bit is not cleared for a stream
    // that can seek, so the record should arrive with it clear.
    if (!canSeek) info->accessFlags |= 1;
    return kResultSuccess;
}

void Decoder::GetAudioFormat(moxmediatypes::AudioFormat& out) const {
    // Builds a new format from the layout and the rate, then sets the sample type as a separate
    // step; these three values are what the caller gets.
    out = moxmediatypes::AudioFormat::CreateAudioFormat(audioFormat.GetChannelLayout(),
                                                        audioFormat.GetSampleRate());
    out.SetSampleType(audioFormat.GetSampleType());
}

int Decoder::OnGetAudioChannelLayout(imGetAudioChannelLayoutRec* rec) const {
    if (!rec) return kResultGeneralError;
    const moxmediatypes::ChannelLayout& layout = audioFormat.GetChannelLayout();
    // Answered with its own result code, before the record's labels are touched.
    if (layout.empty()) return kResultNoChannelLayout;
    int count = kTkMaxAudioChannelLabels;
    Plinth::BEToSDKAudioChannelLayout(layout, count, rec->channelLabels);
    return kResultSuccess;
}

std::int64_t Decoder::GetDuration() const {
    // Comes from the Decoder's own member, which OS_Open fills. Unlike the getters that read
    // engine->opened, it keeps its last value after OS_Close.
    return durationFrames;
}

std::uint32_t Decoder::GetCodecID() const {
    return codecID;
}

moxcore::UTF16String Decoder::GetCodecDescription() const {
    return codecDescription;
}

std::uint32_t Decoder::GetSourceBitsPerSample() const {
    return engine ? engine->opened.sourceBitsPerSample : 0;
}

moxcore::Vector<AudioTrackInfo> Decoder::GetAudioTracks() const {
    return engine ? engine->opened.tracks : moxcore::Vector<AudioTrackInfo>();
}

std::uint32_t Decoder::GetSelectedAudioTrack() const {
    if (!engine) return 0;
    // Before an open the pending choice is the answer; a negative trackChoice means none was made.
    // Once open, the track actually read counts.
    if (!isOpen && engine->trackChoice >= 0) return static_cast<std::uint32_t>(engine->trackChoice);
    return engine->opened.track;
}

std::int64_t Decoder::GetStartFrame() const {
    return engine ? engine->opened.startFrame : 0;
}

bool Decoder::GetStartTimecode(Timecode& out) const {
    // On false, out is left as the caller passed it.
    if (!engine || !engine->opened.timecode) return false;
    out = *engine->opened.timecode;
    return true;
}

std::uint32_t Decoder::GetAudioTrackCount() const {
    return engine ? engine->opened.audioTracks : 0;
}

int Decoder::OnAnalysis(imAnalysisRec* rec) const {
    if (!rec) return kResultGeneralError;
    const std::string text = moxcore::string::UTF16toStdString(codecDescription);
    // Signed, so a buffer size of 0 (or less) leaves nothing to write.
    const std::int64_t room = static_cast<std::int64_t>(rec->buffersize) - 1;
    // With a buffer of 8 and a text of 11 bytes, room is 7, so 7 bytes are copied and the NUL goes
    // to index 7. A buffer size of 0 gives -1 and skips the copy. An empty description also writes
    // nothing, and the call still succeeds.
    const std::int64_t n = std::min<std::int64_t>(room, static_cast<std::int64_t>(text.size()));
    if (n >= 1 && rec->buffer) {
        std::memcpy(rec->buffer, text.data(), static_cast<std::size_t>(n));
        rec->buffer[n] = '\0';
    }
    return kResultSuccess;
}

int Decoder::ReadAudio(imImportAudioRec7* rec) {
    if (!rec) return kResultUnspecifiedError;
    // The open state isn't tested here; OS_ReadAudio refuses when there is no engine or no channel
    // layout.
    return OS_ReadAudio(rec);
}

void Decoder::EnableDolbyWarning(const TkSDKErrorSuite3* suite, std::uint32_t id) {
    // Stores the bare pointer; the suite remains the caller's, and the destructor does not release
    // it.
    dolbyWarningSuite = suite;
    dolbyWarningID = id;
}

}  // namespace DivaradoDudurIzudod

/*
 * Opens an audio file or callback stream for decoding, owns the handles that result, and answers
 * questions about the open stream. Both opens funnel into one routine that obtains the file,
 * selects a track if one was set, and makes the file current before PrepareDecoding runs over it.
 * Format queries then read the stored inputFormat, while duration, bit rate, tracks and channel
 * layout ask AudioFile at each call. ReadInterleaved advances the same members, so the
 * end-of-stream flag and read extent reported here describe its progress.
 */
#include "appleaudiotoolbox/ATReader.h"

#include <algorithm>
#include <new>
#include <utility>

#include "appleaudiotoolbox/ATReaderInternal.h"
#include "appleaudiotoolbox/ChannelLayout.h"
#include "appleaudiotoolbox/CodecLibrary.h"
#include "appleaudiotoolbox/FormatDescriptions.h"
#include "Utilities/Trace/TraceSite.h"
#include "host/moxcore/Allocator.h"

namespace appleaudiotoolbox {

using detail::ReadProperty;

// ReadInterleaved describes its target in mBuffers[0] alone, since interleaved output needs one
// buffer. ReleaseDecoding clears that buffer but not this count, so setting it once is enough.
ATReader::ATReader() {
    outputBuffers.mNumberBuffers = 1;
}

// A derived class's destructor has already run here, so anything it built over audioFile must be
// gone before the file is closed.
ATReader::~ATReader() {
    if (audioFile) AudioFileClose(audioFile);
    delete[] packetDescriptions;
    if (converter) AudioConverterDispose(converter);
    if (url) CFRelease(url);
}

// Until the new file is open and its track accepted, failures return with audioFile and the
// decoding state untouched. A failure in PrepareDecoding comes later: the new file then stays in
// audioFile and the previous one is closed.
template <class OpenFn>
bool ATReader::OpenAndPrepare(OpenFn open, bool byURL, bool floatOutput, ATError& err) {
    AudioFileID opened = nullptr;
    if (OSStatus st = open(&opened); st != noErr) {
        static Utilities::TraceSite sRefusal(detail::kTraceCategory, 6);
        if (sRefusal.Enabled())
            if (const std::string text = detail::OpenRefusalText(st); !text.empty())
                sRefusal.Write(text);
        // Whatever an earlier attempt left stays until the destructor.
        err.kind = kATError_AudioFileOpenURL;
        err.status = st;
        return false;
    }
    if (audioTrack >= 0) {
        // Another track than the default: chosen before anything reads through the file.
        const UInt32 track = audioTrack > 0xFFFFFFFFLL ? 0xFFFFFFFFu : UInt32(audioTrack);
        // The index is clamped rather than cut to 32 bits: 4294967296 would otherwise wrap to 0
        // and quietly select the first track.
        if (OSStatus st = AudioFileSetProperty(opened, kAudioFilePropertyDD_CurrentTrack,
                                               sizeof track, &track);
            st != noErr) {
            // The new handle is still only in a local variable, so it has to be closed here or it
            // would leak.
            AudioFileClose(opened);
            err.kind = kATError_AudioFileOpenURL;
            err.status = st;
            return false;
        }
    }
    // The set-up reads through the member, so the exchange must come before PrepareDecoding.
    AudioFileID previous = std::exchange(audioFile, opened);
    const bool prepared = PrepareDecoding(floatOutput, err);
    if (!prepared) TraceIfCodecLibraryMissing(err.status);
    if (prepared) {
        static Utilities::TraceSite sNote(detail::kTraceCategory, 6);
        if (sNote.Enabled())
            if (const std::string text = detail::StreamNoteText(audioFile); !text.empty())
                sNote.Write(text);
    }
    openedByURL = byURL;
    if (previous) AudioFileClose(previous);
    return prepared;
}

// The path goes over as bytes with an explicit length. The created URL belongs to this object
// until the next OpenURL or the destructor releases it.
bool ATReader::OpenURL(const moxcore::UTF8String& path, ATError& err, bool floatOutput) {
    CFURLRef made = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
        static_cast<CFIndex>(path.size()), false);
    if (made != url) {
        if (url) CFRelease(url);
        url = made;
    }
    return OpenAndPrepare(
        [this](AudioFileID* file) {
            return AudioFileOpenURL(url, kAudioFileReadPermission, 0, file);
        },
        true, floatOutput, err);
}

// Missing client data or a missing procedure gives false without touching err. AudioFile keeps
// clientData for later reads, so it must outlive the open file, not just this call.
bool ATReader::OpenWithCallbacks(void* clientData, const ATReaderCallbacks& procs,
                                 std::uint32_t fileTypeHint, ATError& err, bool floatOutput) {
    if (!clientData || !procs.readProc || !procs.getSizeProc) return false;
    return OpenAndPrepare(
        [&](AudioFileID* file) {
            // The two null procedures are the write and set-size ones, which a read-only stream
            // does not need.
            return AudioFileOpenWithCallbacks(clientData, procs.readProc, nullptr,
                                              procs.getSizeProc, nullptr, fileTypeHint, file);
        },
        false, floatOutput, err);
}

// Pointers are nulled as they are released, so a repeated call or the destructor cannot free them
// twice. audioFile and url are left alone, because during a set-up audioFile already holds the new
// file.
void ATReader::ReleaseDecoding() {
    if (converter) AudioConverterDispose(converter);
    converter = nullptr;
    delete[] packetDescriptions;
    packetDescriptions = nullptr;
    inputFormat = {};
    // With an empty client format ReadInterleaved refuses to decode, reporting
    // kATError_PropertyAccess.
    clientFormat = {};
    outputBuffers.mBuffers[0] = {};
    maxPacketSize = 0;
    packetsPerRead = 0;
    // ReadPacketsProc continues from this packet; a stale value would start the next stream in its
    // middle.
    nextPacket = 0;
    validFrames = 0;
    endOfStream = false;
    readExtent = 0;
    streamLayoutKnown = false;  // another stream from here on
}

std::uint32_t ATReader::GetFileTypeID() const {
    UInt32 type = 0;
    if (!ReadProperty(audioFile, kAudioFilePropertyFileFormat, &type, sizeof type).Ok()) return 0;
    return type;
}

// This and the field getters below give zeros until a set-up has filled inputFormat.
AudioStreamBasicDescription ATReader::GetInputFormat() const {
    return inputFormat;
}
double ATReader::GetSampleRate() const {
    return inputFormat.mSampleRate;
}
std::uint32_t ATReader::GetFormatID() const {
    return inputFormat.mFormatID;
}
// Also 0 for an open stream whose packets vary in size.
std::uint32_t ATReader::GetBytesPerPacket() const {
    return inputFormat.mBytesPerPacket;
}
std::uint32_t ATReader::GetFramesPerPacket() const {
    return inputFormat.mFramesPerPacket;
}
std::uint32_t ATReader::GetBytesPerFrame() const {
    return inputFormat.mBytesPerFrame;
}
std::uint32_t ATReader::GetChannelCount() const {
    return inputFormat.mChannelsPerFrame;
}
std::uint32_t ATReader::GetBitsPerChannel() const {
    return inputFormat.mBitsPerChannel;
}
std::uint32_t ATReader::GetFormatFlags() const {
    return inputFormat.mFormatFlags;
}

std::vector<AudioFileDD_TrackDescription> ATReader::GetAudioTracks() const {
    std::vector<AudioFileDD_TrackDescription> tracks;
    UInt32 size = 0;
    if (!audioFile || AudioFileGetPropertyInfo(audioFile, kAudioFilePropertyDD_TrackList, &size,
                                               nullptr) != noErr)
        return tracks;
    tracks.resize(size / sizeof(AudioFileDD_TrackDescription));
    // Rounded down to whole entries, so the read cannot write past the vector.
    size = UInt32(tracks.size() * sizeof(AudioFileDD_TrackDescription));
    if (AudioFileGetProperty(audioFile, kAudioFilePropertyDD_TrackList, &size, tracks.data()) !=
        noErr)
        tracks.clear();
    tracks.resize(size / sizeof(AudioFileDD_TrackDescription));
    return tracks;
}

// A result of 0 is ambiguous: it is the first track's index and also the answer on failure.
std::uint32_t ATReader::GetCurrentAudioTrack() const {
    UInt32 track = 0, size = sizeof track;
    if (!audioFile ||
        AudioFileGetProperty(audioFile, kAudioFilePropertyDD_CurrentTrack, &size, &track) != noErr)
        return 0;
    return track;
}

// A record of another size counts as absent; out is meaningful only on true.
bool ATReader::GetStartTimecode(AudioFileDD_Timecode& out) const {
    UInt32 size = sizeof out;
    return audioFile &&
           AudioFileGetProperty(audioFile, kAudioFilePropertyDD_StartTimecode, &size, &out) ==
               noErr &&
           size == sizeof out;
}

std::uint32_t ATReader::GetAudioTrackCount() const {
    if (!audioFile) return 0;
    UInt32 size = 0;
    // The size is checked first because the read below writes into a four-byte variable.
    if (AudioFileGetPropertyInfo(audioFile, kAudioFilePropertyDD_AudioTrackCount, &size, nullptr) !=
            noErr ||
        size != sizeof(UInt32))
        return 0;
    UInt32 count = 0;
    if (AudioFileGetProperty(audioFile, kAudioFilePropertyDD_AudioTrackCount, &size, &count) !=
        noErr)
        return 0;
    return count;
}

std::uint32_t ATReader::GetClientBytesPerSample() const {
    // Before a successful open the client format is empty.
    if (clientFormat.mChannelsPerFrame == 0) return 0;
    // For 16-bit samples in six channels, 12 bytes a frame / 6 gives 2.
    return clientFormat.mBytesPerFrame / clientFormat.mChannelsPerFrame;
}

double ATReader::GetDuration() const {
    Float64 seconds = 0.0;
    if (!audioFile) return 0.0;
    if (!ReadProperty(audioFile, kAudioFilePropertyEstimatedDuration, &seconds, sizeof seconds)
             .Ok())
        return 0.0;
    return seconds;
}

std::uint32_t ATReader::GetBitRate() const {
    UInt32 bitRate = 0;
    if (!audioFile) return 0;
    if (!ReadProperty(audioFile, kAudioFilePropertyBitRate, &bitRate, sizeof bitRate).Ok())
        return 0;
    return bitRate;
}

moxcore::UTF16String ATReader::GetFormatDescription() const {
    return DescribeFormat(GetFileTypeID(), inputFormat);
}

// Takes the file's layout if it can be read and fits the channel count, then fills in defaults. A
// six-channel stream whose layout names two channels ends up with six discrete labels; an
// unlabelled mono stream gets one.
moxmediatypes::ChannelLayout ATReader::GetChannelLayout() const {
    moxmediatypes::ChannelLayout result;
    UInt32 size = 0;
    if (AudioFileGetPropertyInfo(audioFile, kAudioFilePropertyChannelLayout, &size, nullptr) ==
            noErr &&
        size > 0) {
        // The size comes from the file; a block that cannot be had just means no layout.
        moxcore::allocator::SharedRecycledMemory block;
        try {
            // At least a whole header, so the record can be looked at as one.
            block = moxcore::allocator::RecycledMemory::Create(
                std::max<std::size_t>(size, sizeof(AudioChannelLayout)), true);
        } catch (const std::bad_alloc&) {
        }
        // The call may lower this to the bytes it wrote. The translation is told the smaller
        // figure, since the block can be larger than the data.
        UInt32 read = size;
        // A failed read leaves nothing worth translating.
        if (block && AudioFileGetProperty(audioFile, kAudioFilePropertyChannelLayout, &read,
                                          block->Data()) == noErr)
            result = ToHostChannelLayout(*block->As<AudioChannelLayout>(), std::min(read, size));
    }
    const std::uint32_t channels = GetChannelCount();
    // The format's channel count is what the data holds; a layout naming more or fewer
    // channels describes some other stream and is ignored, as if the file had none.
    if (result.size() != channels) result.clear();
    if (result.empty() && channels == 2)
        result = {ToHostChannelLabel(kAudioChannelLabel_Left),
                  ToHostChannelLabel(kAudioChannelLabel_Right)};
    while (result.size() < channels)
        result.push_back(ToHostChannelLabel(kAudioChannelLabel_Discrete));
    return result;
}

// The first call after ReleaseDecoding goes through the virtual GetChannelLayout, so an override
// decides the answer. The returned reference stays usable, but its contents change when the layout
// is next fetched.
const moxmediatypes::ChannelLayout& ATReader::StreamChannelLayout() const {
    if (!streamLayoutKnown) {
        streamLayout = GetChannelLayout();
        streamLayoutKnown = true;
    }
    return streamLayout;
}

// Set once the converter yields no more packets. A read that ends exactly on the last frame leaves
// it false until the next read finds nothing.
bool ATReader::IsEndOfStream() const {
    return endOfStream;
}
std::int64_t ATReader::GetReadExtent() const {
    return readExtent;
}
// Packets are consumed in order from nextPacket, and a read's startFrame does not move that
// position.
bool ATReader::CanSeek() const {
    return false;
}

}  // namespace appleaudiotoolbox

// Opening and closing audio files and streams, and reading their packets.
#include <AudioToolbox/AudioFile.h>

#include <strings.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "audiofile/AudioFileObject.h"
#include "audiofile/ContainerRegistry.h"
#include "core/FileTypes.h"

namespace {

// No AudioFileID is made by a refused open: the reason stays with the thread that asked, which
// is the one that will ask why.
thread_local std::string tOpenRefusal;

// Shared end of both open calls. OpenContainer probes the source by reference while this function
// still owns it; once a reader exists, source, container and reader all move into a new file
// object. On failure the source is destroyed here and *out is left alone, which is why the callers
// set it to null beforehand.
OSStatus OpenSource(std::unique_ptr<ddat::ByteSource> source, AudioFileTypeID hint,
                    AudioFileID* out) {
    OSStatus st = noErr;
    ddat::OpenedContainer container;
    std::unique_ptr<ddat::TrackReader> reader =
        ddat::OpenContainer(*source, hint, &st, &tOpenRefusal, &container);
    // A missing reader must never be reported with noErr, or the caller would take a null file for
    // a success.
    if (!reader) return st != noErr ? st : kAudioFileUnsupportedFileTypeError;
    // Drops any text written during probing, so a successful open leaves no refusal behind.
    tOpenRefusal.clear();
    source->EndOpen();
    auto* file = new OpaqueAudioFileID;
    // Moving the pointer does not move the source object, so references taken to it during the
    // open remain good.
    file->source = std::move(source);
    // Must come before the container is moved on the next line, which empties the local one.
    file->track = container.container->DefaultTrack();
    file->container = std::move(container);
    file->reader = std::move(reader);
    *out = file;
    return noErr;
}

// Without a hint, the file's name stands for one: the first file type whose extensions
// include its own (content still decides; the hint orders the probes and lets a short or
// junk-led stream of that type open).
AudioFileTypeID TypeOfName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    // Searching from the last slash keeps a dot in a directory name from counting: "/a.b/song" has
    // no extension, while "/a.b/song.wav" gives "wav".
    const char* dot = std::strrchr(slash ? slash : path, '.');
    // Zero stands for no hint, for a name with no dot as well as one that ends in a dot.
    if (!dot || !dot[1]) return 0;
    for (const ddat::FileTypeInfo& t : ddat::FileTypes())
        for (const char* e : t.extensions)
            if (strcasecmp(e, dot + 1) == 0) return t.type;
    return 0;
}

// Why the path gives no byte source, for OpenFileSource's statuses.
const char* SourceRefusal(OSStatus st) {
    switch (st) {
        case kAudio_FileNotFoundError:
            return "the path names no file";
        case kAudioFilePermissionsError:
            return "the file may not be read";
        case kAudioFileUnsupportedFileTypeError:
            return "the path names no regular file";
        default:
            return "";
    }
}

}  // namespace

// Returns the calling thread's own string by reference. The next open on that thread changes it,
// so copy it to keep it, and ask on the thread that made the failed open.
const std::string& ddat::OpenRefusal() {
    return tOpenRefusal;
}

extern "C" {

OSStatus AudioFileOpenURL(CFURLRef inFileRef, AudioFilePermissions inPermissions,
                          AudioFileTypeID inFileTypeHint, AudioFileID* outAudioFile) {
    // Cleared ahead of the argument checks, so a call refused by them does not show the reason of
    // an earlier open.
    tOpenRefusal.clear();
    if (!outAudioFile) return kAudio_ParamError;
    *outAudioFile = nullptr;
    if (!inFileRef) return kAudio_ParamError;
    // Only plain read access passes. A request that includes writing gets the unsupported status;
    // any other value, such as 0, is a parameter error.
    if (inPermissions != kAudioFileReadPermission)
        return (inPermissions & kAudioFileWritePermission)
                   ? OSStatus(kAudioFileOperationNotSupportedError)
                   : OSStatus(kAudio_ParamError);
    try {
        std::vector<UInt8> path(PATH_MAX + 1);
        // Passing true resolves a relative URL against its base. The call fails when the path does
        // not fit the buffer.
        if (!CFURLGetFileSystemRepresentation(inFileRef, true, path.data(), CFIndex(path.size())))
            return kAudio_BadFilePathError;
        OSStatus st = noErr;
        auto source = ddat::OpenFileSource(reinterpret_cast<const char*>(path.data()), &st);
        if (!source) {
            tOpenRefusal = SourceRefusal(st);
            return st;
        }
        // A hint from the caller wins over the file name.
        const AudioFileTypeID hint = inFileTypeHint
                                         ? inFileTypeHint
                                         : TypeOfName(reinterpret_cast<const char*>(path.data()));
        return OpenSource(std::move(source), hint, outAudioFile);
    } catch (const std::bad_alloc&) {
        // Turns a failed allocation into a status, since C callers cannot catch an exception.
        return kAudio_MemFullError;
    }
}

// The write and set-size callbacks are accepted to match the signature but ignored, as the file is
// opened for reading. There is no name to derive a type from, so a zero hint stays zero.
OSStatus AudioFileOpenWithCallbacks(void* inClientData, AudioFile_ReadProc inReadFunc,
                                    AudioFile_WriteProc, AudioFile_GetSizeProc inGetSizeFunc,
                                    AudioFile_SetSizeProc, AudioFileTypeID inFileTypeHint,
                                    AudioFileID* outAudioFile) {
    tOpenRefusal.clear();
    if (!outAudioFile) return kAudio_ParamError;
    *outAudioFile = nullptr;
    if (!inReadFunc || !inGetSizeFunc) return kAudio_ParamError;
    try {
        return OpenSource(ddat::MakeCallbackSource(inClientData, inReadFunc, inGetSizeFunc),
                          inFileTypeHint, outAudioFile);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

// Deletes the file object along with the source and reader it owns, so the ID must not be used
// afterwards.
OSStatus AudioFileClose(AudioFileID inAudioFile) {
    if (!inAudioFile) return kAudio_ParamError;
    delete inAudioFile;
    return noErr;
}

// Accepts one property, the current track, given as a zero-based UInt32 index. Changing it opens a
// new reader on the same container.
OSStatus AudioFileSetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32 inDataSize, const void* inPropertyData) {
    if (!inAudioFile) return kAudioFileNotOpenError;
    if (inPropertyID != kAudioFilePropertyDD_CurrentTrack)
        return kAudioFileOperationNotSupportedError;
    if (inDataSize != sizeof(UInt32)) return kAudioFileBadPropertySizeError;
    if (!inPropertyData) return kAudio_ParamError;
    UInt32 track = 0;
    // Copying the bytes lets the caller pass a pointer of any alignment.
    std::memcpy(&track, inPropertyData, sizeof track);
    // With three tracks, 0 to 2 pass and 3 is refused.
    if (track >= inAudioFile->container.container->Tracks().size()) return kAudio_ParamError;
    // Tested before the wrap check, so choosing the current track again succeeds even on a wrapped
    // file and keeps its reader.
    if (track == inAudioFile->track) return noErr;
    // An ExtAudioFile reads through the reader it was given.
    if (inAudioFile->wraps > 0) return kAudioFileOperationNotSupportedError;
    try {
        OSStatus st = noErr;
        std::string why;
        // Opened into a local first: if this fails, the file keeps its old reader and track. The
        // text in why is dropped, because OpenRefusal speaks only of opens.
        std::unique_ptr<ddat::TrackReader> reader =
            ddat::OpenContainerTrack(inAudioFile->container, track, &st, &why);
        if (!reader) return st != noErr ? st : OSStatus(kAudioFileUnsupportedDataFormatError);
        inAudioFile->reader = std::move(reader);
        inAudioFile->track = track;
        return noErr;
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

// Passes the request to the current track's reader, which takes both counts as capacity and
// updates them. The unnamed Boolean, the caching choice, has no effect. Only the file and the two
// count pointers are checked here; a null buffer goes through to the reader as it is.
OSStatus AudioFileReadPacketData(AudioFileID inAudioFile, Boolean, UInt32* ioNumBytes,
                                 AudioStreamPacketDescription* outPacketDescriptions,
                                 SInt64 inStartingPacket, UInt32* ioNumPackets, void* outBuffer) {
    if (!inAudioFile) return kAudioFileNotOpenError;
    if (!ioNumBytes || !ioNumPackets) return kAudio_ParamError;
    try {
        return inAudioFile->reader->ReadPackets(inStartingPacket, ioNumBytes, outPacketDescriptions,
                                                ioNumPackets, outBuffer);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

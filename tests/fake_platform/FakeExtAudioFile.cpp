// ExtAudioFile: wrapping and creating, properties, reads of a made-up stream, seeks, writes.
#include <algorithm>
#include <cstring>

#include "FakePlatform.h"

using fakeplatform::CodeText;
using fakeplatform::FakeExtFile;
using fakeplatform::FakePlatform;

namespace {

// Produces audio whose bytes depend only on their absolute position in the stream, so a test can
// work out what any read should return, also after a seek.
OSStatus DefaultRead(FakeExtFile& e, UInt32* ioFrames, AudioBufferList* data) {
    const fakeplatform::ExtFileScript& s = e.script;
    // Other errors return at once with 0 frames and the position unchanged. Buffer-full goes on,
    // delivers data and is returned at the end.
    if (s.readStatus != noErr && s.readStatus != kAudioConverterErr_BufferFull) {
        *ioFrames = 0;
        return s.readStatus;
    }
    const UInt32 frameBytes = e.clientFormat.mBytesPerFrame;
    AudioBuffer& out = data->mBuffers[0];
    // Clips the request to what is left: length 1000, position 900 and 512 asked give 100. A
    // position past the end gives 0.
    SInt64 frames = std::min<SInt64>(*ioFrames, std::max<SInt64>(0, s.lengthFrames - e.position));
    // Limits the read to whole client frames in the first buffer. With no client frame size set,
    // the check is skipped to avoid dividing by zero, and frames are counted without writing
    // bytes.
    if (frameBytes) frames = std::min<SInt64>(frames, out.mDataByteSize / frameBytes);
    // Lets a script force short reads; 0 means no limit.
    if (s.maxFramesPerRead) frames = std::min<SInt64>(frames, s.maxFramesPerRead);
    auto* dst = static_cast<UInt8*>(out.mData);
    // The stream is addressed in bytes of the client format: position 100 at 4 bytes a frame
    // starts at byte 400.
    const std::uint64_t first = std::uint64_t(e.position) * frameBytes;
    for (std::uint64_t i = 0; i < std::uint64_t(frames) * frameBytes; ++i)
        dst[i] = fakeplatform::StreamByte(first + i);
    // Moves the position by the frames delivered, after the first byte was computed from the old
    // one, so the next read carries on without a gap.
    e.position += frames;
    *ioFrames = UInt32(frames);
    out.mDataByteSize = UInt32(frames * frameBytes);
    return s.readStatus;
}

// Unscripted properties of a new object.
void FillDefaults(FakeExtFile& e) {
    // Each default is set only where the script has no entry. The values are taken from the object
    // as it is now, so its formats must be in place before this runs.
    fakeplatform::PropertyTable& p = e.script.properties;
    if (!p.Has(kExtAudioFileProperty_FileDataFormat))
        p.Set(kExtAudioFileProperty_FileDataFormat, fakeplatform::Value(e.fileFormat));
    // The client format is the one default marked writable; ExtAudioFileSetProperty also carries a
    // new value over into the object.
    if (!p.Has(kExtAudioFileProperty_ClientDataFormat))
        p.Set(kExtAudioFileProperty_ClientDataFormat,
              fakeplatform::Value(e.clientFormat).Writable());
    // The length is the scripted one, fixed at creation; later writes add to writtenFrames but do
    // not change this property.
    if (!p.Has(kExtAudioFileProperty_FileLengthFrames))
        p.Set(kExtAudioFileProperty_FileLengthFrames, fakeplatform::Value(e.script.lengthFrames));
}

}  // namespace

extern "C" {

// Builds an extended file on top of an open FakeFile, taking its format from that file's scripted
// properties.
OSStatus ExtAudioFileWrapAudioFileID(AudioFileID inFileID, Boolean inForWriting,
                                     ExtAudioFileRef* outExtAudioFile) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    if (!outExtAudioFile) return kAudio_ParamError;
    fakeplatform::FakeFile* f = fake->LiveFile(inFileID);
    // The two failures share one log line, and a file that is not open takes precedence over the
    // scripted status.
    if (!f || fake->extFile.wrapStatus != noErr) {
        fake->Log("ExtAudioFileWrapAudioFileID");
        return f ? fake->extFile.wrapStatus : kAudioFileNotOpenError;
    }
    // Success with a null reference is a case of its own: a caller that checks only the status
    // would go on with nothing to read from.
    if (fake->extFile.wrapGivesNull) {
        fake->Log("ExtAudioFileWrapAudioFileID");
        *outExtAudioFile = nullptr;
        return noErr;
    }
    FakeExtFile* e = fake->NewExtFile();
    // Only a pointer is kept. ExtAudioFileDispose does not close this file, so whoever opened it
    // still has to.
    e->file = f;
    e->forWriting = inForWriting != 0;
    // The size check keeps the copy inside the scripted value. If the property is missing or too
    // short, the file format stays as NewExtFile left it.
    if (fakeplatform::Property* dfmt = f->script.properties.Find(kAudioFilePropertyDataFormat);
        dfmt && dfmt->value.size() >= sizeof e->fileFormat)
        std::memcpy(&e->fileFormat, dfmt->value.data(), sizeof e->fileFormat);
    // Until the caller sets a client format, reads use the file's own. This has to precede
    // FillDefaults, which publishes both formats as properties.
    e->clientFormat = e->fileFormat;
    FillDefaults(*e);
    fake->Log("ExtAudioFileWrapAudioFileID #" + std::to_string(e->index));
    *outExtAudioFile = reinterpret_cast<ExtAudioFileRef>(e);
    return noErr;
}

// Records the arguments of the creation on the new object; no file is written to disk here.
OSStatus ExtAudioFileCreateWithURL(CFURLRef inURL, AudioFileTypeID inFileType,
                                   const AudioStreamBasicDescription* inStreamDesc,
                                   const AudioChannelLayout* inChannelLayout, UInt32 inFlags,
                                   ExtAudioFileRef* outExtAudioFile) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    // Bad arguments and a scripted failure share this exit, and the scripted status wins if both
    // apply. No object is created and the out pointer is not written.
    if (!inURL || !inStreamDesc || !outExtAudioFile || fake->extFile.createStatus != noErr) {
        fake->Log("ExtAudioFileCreateWithURL");
        return fake->extFile.createStatus != noErr ? fake->extFile.createStatus : kAudio_ParamError;
    }
    FakeExtFile* e = fake->NewExtFile();
    e->forWriting = true;
    e->fileType = inFileType;
    // Only the file format comes from the caller; the client format stays as NewExtFile left it
    // until it is set as a property.
    e->fileFormat = *inStreamDesc;
    e->flags = inFlags;
    UInt8 path[4096];
    // A URL that does not convert or fit leaves the path as it was and does not fail the creation.
    if (CFURLGetFileSystemRepresentation(inURL, true, path, sizeof path))
        e->path = reinterpret_cast<const char*>(path);
    // A channel layout ends in a variable number of descriptions, so its size is computed from
    // their count and the raw bytes are kept; copying the struct alone would lose the later ones.
    if (inChannelLayout) {
        const auto* bytes = reinterpret_cast<const UInt8*>(inChannelLayout);
        e->channelLayout.assign(
            bytes, bytes + DD_AudioChannelLayoutSize(inChannelLayout->mNumberChannelDescriptions));
    }
    FillDefaults(*e);
    fake->Log("ExtAudioFileCreateWithURL #" + std::to_string(e->index));
    *outExtAudioFile = reinterpret_cast<ExtAudioFileRef>(e);
    return noErr;
}

OSStatus ExtAudioFileDispose(ExtAudioFileRef inExtAudioFile) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    FakeExtFile* e = fake->LiveExtFile(inExtAudioFile);
    fake->Log("ExtAudioFileDispose #" + (e ? std::to_string(e->index) : std::string("?")));
    if (!e) return kAudio_ParamError;
    // The object is marked dead before the scripted status is returned, so even a dispose that
    // reports an error ends its life.
    e->alive = false;
    return e->script.disposeStatus;
}

OSStatus ExtAudioFileRead(ExtAudioFileRef inExtAudioFile, UInt32* ioNumberFrames,
                          AudioBufferList* ioData) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("ExtAudioFileRead");
    FakeExtFile* e = fake->LiveExtFile(inExtAudioFile);
    if (!e) return kAudio_ParamError;
    if (!ioNumberFrames || !ioData) return kAudio_ParamError;
    // Counts reads that reach the script or DefaultRead, whatever status they end with; calls with
    // missing arguments are not counted.
    ++e->reads;
    return e->script.read ? e->script.read(*e, ioNumberFrames, ioData)
                          : DefaultRead(*e, ioNumberFrames, ioData);
}

OSStatus ExtAudioFileWrite(ExtAudioFileRef inExtAudioFile, UInt32 inNumberFrames,
                           const AudioBufferList* ioData) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("ExtAudioFileWrite");
    FakeExtFile* e = fake->LiveExtFile(inExtAudioFile);
    if (!e) return kAudio_ParamError;
    // A scripted write error leaves both the collected bytes and the frame count unchanged.
    if (e->script.writeStatus != noErr) return e->script.writeStatus;
    // Only the first buffer is collected, appended to earlier writes. Without data the bytes are
    // skipped, but the frames below still count.
    if (ioData && ioData->mNumberBuffers > 0 && ioData->mBuffers[0].mData) {
        const auto* bytes = static_cast<const UInt8*>(ioData->mBuffers[0].mData);
        e->writtenBytes.insert(e->writtenBytes.end(), bytes,
                               bytes + ioData->mBuffers[0].mDataByteSize);
    }
    // Adds the number the caller states, not one derived from the bytes: two writes of 512 give
    // 1024.
    e->writtenFrames += inNumberFrames;
    return noErr;
}

OSStatus ExtAudioFileSeek(ExtAudioFileRef inExtAudioFile, SInt64 inFrameOffset) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("ExtAudioFileSeek");
    FakeExtFile* e = fake->LiveExtFile(inExtAudioFile);
    if (!e) return kAudio_ParamError;
    // Counted before the script can refuse, so failed seeks are included.
    ++e->seeks;
    // A scripted seek takes over completely: the position moves only if that function moves it.
    if (e->script.seek) return e->script.seek(*e, inFrameOffset);
    if (e->script.seekStatus != noErr) return e->script.seekStatus;
    // The offset is stored unchecked; DefaultRead answers a position past the end with 0 frames.
    e->position = inFrameOffset;
    return noErr;
}

OSStatus ExtAudioFileTell(ExtAudioFileRef inExtAudioFile, SInt64* outFrameOffset) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("ExtAudioFileTell");
    FakeExtFile* e = fake->LiveExtFile(inExtAudioFile);
    if (!e) return kAudio_ParamError;
    if (!outFrameOffset) return kAudio_ParamError;
    ++e->tells;
    // As with seeking, a scripted function comes first, then a scripted error, and only then the
    // real position, counted in frames.
    if (e->script.tell) return e->script.tell(*e, outFrameOffset);
    if (e->script.tellStatus != noErr) return e->script.tellStatus;
    *outFrameOffset = e->position;
    return noErr;
}

OSStatus ExtAudioFileGetPropertyInfo(ExtAudioFileRef inExtAudioFile,
                                     ExtAudioFilePropertyID inPropertyID, UInt32* outSize,
                                     Boolean* outWritable) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("ExtAudioFileGetPropertyInfo " + CodeText(inPropertyID));
    FakeExtFile* e = fake->LiveExtFile(inExtAudioFile);
    if (!e) return kAudio_ParamError;
    // Receives the UInt32 that AnswerInfo writes; outWritable points to a smaller Boolean.
    UInt32 writable = 0;
    const OSStatus st = fakeplatform::AnswerInfo(e->script.properties, inPropertyID, nullptr, 0,
                                                 outSize, &writable);
    if (st == noErr && outWritable) *outWritable = writable ? 1 : 0;
    return st;
}

OSStatus ExtAudioFileGetProperty(ExtAudioFileRef inExtAudioFile,
                                 ExtAudioFilePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                 void* outPropertyData) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("ExtAudioFileGetProperty " + CodeText(inPropertyID));
    FakeExtFile* e = fake->LiveExtFile(inExtAudioFile);
    if (!e) return kAudio_ParamError;
    // Reads from the object's own table, where FillDefaults put the formats and the length unless
    // the script had set them.
    return fakeplatform::AnswerGet(e->script.properties, inPropertyID, nullptr, 0,
                                   ioPropertyDataSize, outPropertyData);
}

OSStatus ExtAudioFileSetProperty(ExtAudioFileRef inExtAudioFile,
                                 ExtAudioFilePropertyID inPropertyID, UInt32 inPropertyDataSize,
                                 const void* inPropertyData) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("ExtAudioFileSetProperty " + CodeText(inPropertyID));
    FakeExtFile* e = fake->LiveExtFile(inExtAudioFile);
    if (!e) return kAudio_ParamError;
    // The table decides first whether the property may be set; the object follows only if it
    // agrees.
    const OSStatus st = fakeplatform::AnswerSet(e->script.properties, inPropertyID,
                                                inPropertyDataSize, inPropertyData);
    // Copies an accepted client format into the object, because DefaultRead takes its frame size
    // from there and not from the table. Going from 4 to 8 bytes a frame, a 512-byte buffer then
    // holds 64 frames instead of 128. The position, counted in frames, stays.
    if (st == noErr && inPropertyID == kExtAudioFileProperty_ClientDataFormat && inPropertyData &&
        inPropertyDataSize >= sizeof e->clientFormat)
        std::memcpy(&e->clientFormat, inPropertyData, sizeof e->clientFormat);
    return st;
}

}  // extern "C"

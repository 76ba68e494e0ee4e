// AudioFile: opens, properties, packet reads and global information, from the script.
#include <algorithm>
#include <cstring>

#include "FakePlatform.h"

using fakeplatform::CodeText;
using fakeplatform::FakeFile;
using fakeplatform::FakePlatform;

namespace {

// Serves packets from the script's bytes in one of two ways: an empty packetSizes means all
// packets have bytesPerPacket bytes, otherwise each has its listed size. The two counts go in as
// limits and come out as what was delivered; a scripted error returns before they are changed.
OSStatus DefaultPacketRead(FakeFile& f, UInt32* ioNumBytes, AudioStreamPacketDescription* descs,
                           SInt64 start, UInt32* ioNumPackets, void* buffer) {
    const fakeplatform::FileScript& s = f.script;
    if (s.readStatus != noErr) return s.readStatus;
    UInt32 packets = 0;
    UInt32 bytes = 0;
    if (s.packetSizes.empty()) {
        // Only whole packets count: 1000 bytes at 400 per packet make 2. A packet size of 0 yields
        // an empty file instead of a division by zero.
        const SInt64 total = s.bytesPerPacket ? SInt64(s.packetData.size() / s.bytesPerPacket) : 0;
        // A start beyond the last packet leaves 0 packets, not a negative number.
        const SInt64 left = std::max<SInt64>(0, total - start);
        const UInt32 fit = s.bytesPerPacket ? *ioNumBytes / s.bytesPerPacket : 0;
        // The smallest of three limits wins: 10 packets asked, 6 left and room for 4 give 4. This
        // branch writes no packet descriptions, since every packet has the same size.
        packets = UInt32(std::min<SInt64>({SInt64(*ioNumPackets), left, SInt64(fit)}));
        bytes = packets * s.bytesPerPacket;
        // Skipped when nothing is to be copied, which also avoids forming a source pointer from a
        // start beyond the data.
        if (bytes) std::memcpy(buffer, s.packetData.data() + start * s.bytesPerPacket, bytes);
    } else {
        // With varying sizes the position of a packet is the sum of those before it: sizes 100,
        // 120 and 80 with start 2 give offset 220.
        std::size_t offset = 0;
        for (SInt64 i = 0; i < start && i < SInt64(s.packetSizes.size()); ++i)
            offset += s.packetSizes[std::size_t(i)];
        for (SInt64 i = start; i < SInt64(s.packetSizes.size()) && packets < *ioNumPackets; ++i) {
            const UInt32 size = s.packetSizes[std::size_t(i)];
            // Packets are delivered whole or not at all. Sizes 100, 120 and 80 read from the start
            // into 250 bytes give two packets and 220 bytes. Script data that ends early stops the
            // read in the same way.
            if (bytes + size > *ioNumBytes || offset + bytes + size > s.packetData.size()) break;
            std::memcpy(static_cast<UInt8*>(buffer) + bytes, s.packetData.data() + offset + bytes,
                        size);
            // The offset is relative to the caller's buffer, not to the file, so it is taken
            // before bytes grows: after a first packet of 100 bytes, a second of 120 gets offset
            // 100 and size 120.
            if (descs) descs[packets] = {SInt64(bytes), 0, size};
            bytes += size;
            ++packets;
        }
    }
    *ioNumBytes = bytes;
    *ioNumPackets = packets;
    // Reading at or past the end is a success with 0 packets and 0 bytes; callers recognise the
    // end by the counts.
    return noErr;
}

}  // namespace

extern "C" {

// Creates a FakeFile that remembers how it was opened. The URL is not used to read anything:
// packets and properties come from the script.
OSStatus AudioFileOpenURL(CFURLRef inFileRef, AudioFilePermissions inPermissions,
                          AudioFileTypeID inFileTypeHint, AudioFileID* outAudioFile) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFileOpenURL");
    if (!outAudioFile || !inFileRef) return kAudio_ParamError;
    // A scripted refusal returns before NewFile, so no file is created and outAudioFile stays
    // untouched.
    if (fake->file.openStatus != noErr) return fake->file.openStatus;
    FakeFile* f = fake->NewFile();
    f->byURL = true;
    f->permissions = inPermissions;
    f->hint = inFileTypeHint;
    UInt8 path[4096];
    // The path is stored only if the URL converts and fits the buffer; otherwise the open still
    // succeeds with the path left as it was.
    if (CFURLGetFileSystemRepresentation(inFileRef, true, path, sizeof path))
        f->path = reinterpret_cast<const char*>(path);
    *outAudioFile = reinterpret_cast<AudioFileID>(f);
    return noErr;
}

// Keeps the client data and the four callbacks on the new FakeFile. None of them has to be
// present; only the optional probe below calls any of them.
OSStatus AudioFileOpenWithCallbacks(void* inClientData, AudioFile_ReadProc inReadFunc,
                                    AudioFile_WriteProc inWriteFunc,
                                    AudioFile_GetSizeProc inGetSizeFunc,
                                    AudioFile_SetSizeProc inSetSizeFunc,
                                    AudioFileTypeID inFileTypeHint, AudioFileID* outAudioFile) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFileOpenWithCallbacks");
    if (!outAudioFile) return kAudio_ParamError;
    if (fake->file.openStatus != noErr) return fake->file.openStatus;
    FakeFile* f = fake->NewFile();
    f->clientData = inClientData;
    f->readProc = inReadFunc;
    f->writeProc = inWriteFunc;
    f->getSizeProc = inGetSizeFunc;
    f->setSizeProc = inSetSizeFunc;
    f->hint = inFileTypeHint;
    // When the script asks for it, the callbacks are exercised during the open itself, size first
    // and then a read at position 0. It needs both of them, so a missing one skips the probe.
    if (f->script.probeCallbacks && inGetSizeFunc && inReadFunc) {
        f->probedSize = inGetSizeFunc(inClientData);
        UInt8 bytes[16] = {};
        UInt32 got = 0;
        // The count comes from the caller's code, so it is capped at the 16 bytes available before
        // the copy. A failed read stores no bytes and does not fail the open.
        if (inReadFunc(inClientData, 0, sizeof bytes, bytes, &got) == noErr)
            f->probedBytes.assign(bytes, bytes + std::min<UInt32>(got, sizeof bytes));
    }
    *outAudioFile = reinterpret_cast<AudioFileID>(f);
    return noErr;
}

// Marks the file closed without freeing it here; its recorded packet reads are left in place. The
// lookup precedes the log line, which needs the index or "?".
OSStatus AudioFileClose(AudioFileID inAudioFile) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    FakeFile* f = fake->LiveFile(inAudioFile);
    fake->Log("AudioFileClose #" + (f ? std::to_string(f->index) : std::string("?")));
    if (!f) return kAudioFileNotOpenError;
    f->open = false;
    return noErr;
}

OSStatus AudioFileGetPropertyInfo(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                                  UInt32* outDataSize, UInt32* isWritable) {
    // The real platform's track count is not scripted: asking leaves no trace in the log.
    if (inPropertyID == kAudioFilePropertyDD_AudioTrackCount)
        return kAudioFileUnsupportedPropertyError;
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFileGetPropertyInfo " + CodeText(inPropertyID));
    FakeFile* f = fake->LiveFile(inAudioFile);
    if (!f) return kAudioFileNotOpenError;
    // Writability is a UInt32 in this call too, so the caller's pointer is passed straight on,
    // with no conversion.
    return fakeplatform::AnswerInfo(f->script.properties, inPropertyID, nullptr, 0, outDataSize,
                                    isWritable);
}

OSStatus AudioFileGetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32* ioDataSize, void* outPropertyData) {
    // Refused before the platform and the file are looked up, so the answer is the same for a
    // closed file and, as in AudioFileGetPropertyInfo, nothing is logged.
    if (inPropertyID == kAudioFilePropertyDD_AudioTrackCount)
        return kAudioFileUnsupportedPropertyError;
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFileGetProperty " + CodeText(inPropertyID));
    FakeFile* f = fake->LiveFile(inAudioFile);
    if (!f) return kAudioFileNotOpenError;
    return fakeplatform::AnswerGet(f->script.properties, inPropertyID, nullptr, 0, ioDataSize,
                                   outPropertyData);
}

// The fake files have one track: choosing another is refused, as the platform refuses an
// index the file does not have.
OSStatus AudioFileSetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32 inDataSize, const void* inPropertyData) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFileSetProperty " + CodeText(inPropertyID));
    // The file only has to be live: nothing is stored in it, and its property table is not
    // consulted for setting.
    if (!fake->LiveFile(inAudioFile)) return kAudioFileNotOpenError;
    if (inPropertyID != kAudioFilePropertyDD_CurrentTrack)
        return kAudioFileOperationNotSupportedError;
    UInt32 track = 0;
    // The size must match exactly. The value is then copied out bytewise, as an untyped pointer
    // promises no alignment for a UInt32.
    if (inDataSize != sizeof track || !inPropertyData) return kAudio_ParamError;
    std::memcpy(&track, inPropertyData, sizeof track);
    return track == 0 ? noErr : OSStatus(kAudio_ParamError);
}

// Wraps each read in a record kept on the file, so that a test can see what was asked for and what
// came back. The unnamed Boolean has no effect.
OSStatus AudioFileReadPacketData(AudioFileID inAudioFile, Boolean, UInt32* ioNumBytes,
                                 AudioStreamPacketDescription* outPacketDescriptions,
                                 SInt64 inStartingPacket, UInt32* ioNumPackets, void* outBuffer) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFileReadPacketData");
    FakeFile* f = fake->LiveFile(inAudioFile);
    if (!f) return kAudioFileNotOpenError;
    if (!ioNumBytes || !ioNumPackets || !outBuffer) return kAudio_ParamError;
    // Built before the read because the two counts are overwritten by it; the trailing zeros are
    // the results, filled in afterwards.
    fakeplatform::PacketRead record{
        inStartingPacket, *ioNumPackets, *ioNumBytes, outPacketDescriptions, 0, 0};
    // A scripted reader replaces DefaultPacketRead entirely and receives the same arguments plus
    // the file.
    const OSStatus st = f->script.readPackets
                            ? f->script.readPackets(*f, ioNumBytes, outPacketDescriptions,
                                                    inStartingPacket, ioNumPackets, outBuffer)
                            : DefaultPacketRead(*f, ioNumBytes, outPacketDescriptions,
                                                inStartingPacket, ioNumPackets, outBuffer);
    // After a failure the counts may still hold the request, so the record keeps 0 packets and 0
    // bytes read.
    if (st == noErr) {
        record.packetsRead = *ioNumPackets;
        record.bytesRead = *ioNumBytes;
    }
    // Failed reads are recorded as well, in call order; calls rejected above for a closed file or
    // a null argument are not.
    f->packetReads.push_back(record);
    return st;
}

// Answers from the platform-wide table, so no open file is needed. The specifier is passed on to
// the lookup, and the null stands for the writability this call does not report.
OSStatus AudioFileGetGlobalInfoSize(AudioFilePropertyID inPropertyID, UInt32 inSpecifierSize,
                                    void* inSpecifier, UInt32* outDataSize) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFileGetGlobalInfoSize " + CodeText(inPropertyID));
    return fakeplatform::AnswerInfo(fake->globalInfo, inPropertyID, inSpecifier, inSpecifierSize,
                                    outDataSize, nullptr);
}

OSStatus AudioFileGetGlobalInfo(AudioFilePropertyID inPropertyID, UInt32 inSpecifierSize,
                                void* inSpecifier, UInt32* ioDataSize, void* outPropertyData) {
    // The real platform's reason for a refused open is not scripted: asking leaves no trace
    // in the call log, so the scripted sequences stay as they are.
    if (inPropertyID == kAudioFileGlobalInfo_DD_OpenRefusal)
        return kAudioFileUnsupportedPropertyError;
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioFileGetGlobalInfo " + CodeText(inPropertyID));
    // Uses the same table and specifier as AudioFileGetGlobalInfoSize, so size and value come from
    // one scripted source.
    return fakeplatform::AnswerGet(fake->globalInfo, inPropertyID, inSpecifier, inSpecifierSize,
                                   ioDataSize, outPropertyData);
}

}  // extern "C"

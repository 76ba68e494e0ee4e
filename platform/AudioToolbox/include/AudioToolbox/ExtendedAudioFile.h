// ExtAudioFile: reading and writing files in a client PCM format through an AudioConverter.
#pragma once

#include <AudioToolbox/AudioConverter.h>
#include <AudioToolbox/AudioFile.h>

extern "C" {

// Declares a frame-based interface over an audio file: the caller works in a PCM client format
// while an AudioConverter bridges to the format stored in the file. An object starts from an
// already open AudioFileID or from a newly created file, is set up through properties, is then
// read or written, and ends with a dispose call. Position is counted in sample frames throughout,
// so callers need not deal with packets.
typedef struct OpaqueExtAudioFile* ExtAudioFileRef;
typedef UInt32 ExtAudioFilePropertyID;

enum : ExtAudioFilePropertyID {
    kExtAudioFileProperty_FileDataFormat = 0x66666D74,       // 'ffmt'
    kExtAudioFileProperty_FileChannelLayout = 0x66636C6F,    // 'fclo'
    // The caller's side of the conversion, which must be linear PCM; set it before the first read
    // or write, as the converter is built from it.
    kExtAudioFileProperty_ClientDataFormat = 0x63666D74,     // 'cfmt'
    kExtAudioFileProperty_ClientChannelLayout = 0x63636C6F,  // 'cclo'
    kExtAudioFileProperty_CodecManufacturer = 0x636D616E,    // 'cman'
    kExtAudioFileProperty_AudioConverter = 0x61636E76,       // 'acnv'
    kExtAudioFileProperty_AudioFile = 0x6166696C,            // 'afil'
    kExtAudioFileProperty_FileMaxPacketSize = 0x666D7073,    // 'fmps'
    kExtAudioFileProperty_ClientMaxPacketSize = 0x636D7073,  // 'cmps'
    kExtAudioFileProperty_FileLengthFrames = 0x2366726D,     // '#frm'
    kExtAudioFileProperty_ConverterConfig = 0x61636366,      // 'accf'
    kExtAudioFileProperty_IOBufferSizeBytes = 0x696F6273,    // 'iobs'
    kExtAudioFileProperty_IOBuffer = 0x696F6266,             // 'iobf'
    kExtAudioFileProperty_PacketTable = 0x78707469,          // 'xpti'
};

enum : OSStatus {
    kExtAudioFileError_InvalidProperty = -66561,
    kExtAudioFileError_InvalidPropertySize = -66562,
    // For a client format that is not linear PCM; the file's own format may be compressed.
    kExtAudioFileError_NonPCMClientFormat = -66563,
    kExtAudioFileError_InvalidChannelMap = -66564,
    kExtAudioFileError_InvalidOperationOrder = -66565,
    kExtAudioFileError_InvalidDataFormat = -66566,
    kExtAudioFileError_MaxPacketSizeUnknown = -66567,
    kExtAudioFileError_InvalidSeek = -66568,
    kExtAudioFileError_AsyncWriteTooLarge = -66569,
    kExtAudioFileError_AsyncWriteBufferOverflow = -66570,
};

// Builds on a file the caller opened and still has to close, after disposing of this object. While
// an AudioFileID is wrapped, AudioFileSetProperty refuses to change its track.
OSStatus ExtAudioFileWrapAudioFileID(AudioFileID inFileID, Boolean inForWriting,
                                     ExtAudioFileRef* outExtAudioFile);
OSStatus ExtAudioFileCreateWithURL(CFURLRef inURL, AudioFileTypeID inFileType,
                                   const AudioStreamBasicDescription* inStreamDesc,
                                   const AudioChannelLayout* inChannelLayout, UInt32 inFlags,
                                   ExtAudioFileRef* outExtAudioFile);
OSStatus ExtAudioFileDispose(ExtAudioFileRef inExtAudioFile);

// ioNumberFrames carries the frames wanted in and the frames delivered out; zero frames with noErr
// marks the end of the file.
OSStatus ExtAudioFileRead(ExtAudioFileRef inExtAudioFile, UInt32* ioNumberFrames,
                          AudioBufferList* ioData);
OSStatus ExtAudioFileWrite(ExtAudioFileRef inExtAudioFile, UInt32 inNumberFrames,
                           const AudioBufferList* ioData);
// Counts frames, not bytes or packets.
OSStatus ExtAudioFileSeek(ExtAudioFileRef inExtAudioFile, SInt64 inFrameOffset);
OSStatus ExtAudioFileTell(ExtAudioFileRef inExtAudioFile, SInt64* outFrameOffset);

// Ask for the size first where a value has variable length: a channel layout with two descriptions
// needs 12 + 40 = 52 bytes.
OSStatus ExtAudioFileGetPropertyInfo(ExtAudioFileRef inExtAudioFile,
                                     ExtAudioFilePropertyID inPropertyID, UInt32* outSize,
                                     Boolean* outWritable);
// ioPropertyDataSize holds the buffer's capacity on entry and the bytes written on return.
OSStatus ExtAudioFileGetProperty(ExtAudioFileRef inExtAudioFile,
                                 ExtAudioFilePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                 void* outPropertyData);
OSStatus ExtAudioFileSetProperty(ExtAudioFileRef inExtAudioFile,
                                 ExtAudioFilePropertyID inPropertyID, UInt32 inPropertyDataSize,
                                 const void* inPropertyData);

}  // extern "C"

// AudioFile: opening, describing and reading audio files and streams; global file-type facts.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

extern "C" {

typedef struct OpaqueAudioFileID* AudioFileID;
typedef UInt32 AudioFileTypeID;
typedef UInt32 AudioFilePropertyID;
typedef SInt8 AudioFilePermissions;

enum : AudioFilePermissions {
    kAudioFileReadPermission = 0x01,
    kAudioFileWritePermission = 0x02,
    kAudioFileReadWritePermission = 0x03,
};

enum : UInt32 {
    kAudioFileFlags_EraseFile = 1,
    kAudioFileFlags_DontPageAlignAudioData = 2,
};

// File types.
enum : AudioFileTypeID {
    kAudioFileAIFFType = 0x41494646,    // 'AIFF'
    kAudioFileAIFCType = 0x41494643,    // 'AIFC'
    kAudioFileWAVEType = 0x57415645,    // 'WAVE'
    kAudioFileRF64Type = 0x52463634,    // 'RF64'
    kAudioFileBW64Type = 0x42573634,    // 'BW64'
    kAudioFileWave64Type = 0x57363466,  // 'W64f'
    kAudioFileSoundDesigner2Type = 0x53643266,
    kAudioFileNextType = 0x4E655854,        // 'NeXT'
    kAudioFileMP3Type = 0x4D504733,         // 'MPG3'
    kAudioFileMP2Type = 0x4D504732,         // 'MPG2'
    kAudioFileMP1Type = 0x4D504731,         // 'MPG1'
    kAudioFileAC3Type = 0x61632D33,         // 'ac-3'
    kAudioFileAAC_ADTSType = 0x61647473,    // 'adts'
    kAudioFileMPEG4Type = 0x6D703466,       // 'mp4f'
    kAudioFileM4AType = 0x6D346166,         // 'm4af'
    kAudioFileM4BType = 0x6D346266,         // 'm4bf'
    kAudioFileCAFType = 0x63616666,         // 'caff'
    kAudioFile3GPType = 0x33677070,         // '3gpp'
    kAudioFile3GP2Type = 0x33677032,        // '3gp2'
    kAudioFileAMRType = 0x616D7266,         // 'amrf'
    kAudioFileFLACType = 0x666C6163,        // 'flac'
    kAudioFileLATMInLOASType = 0x6C6F6173,  // 'loas'
    // This platform's own: Ogg, Matroska and WebM, which the platform names no type for.
    kAudioFileDD_OggType = 0x4F676753,       // 'OggS'
    kAudioFileDD_MatroskaType = 0x6D6B7666,  // 'mkvf'
    kAudioFileDD_WebMType = 0x7765626D,      // 'webm'
    // This platform's own: MXF (OP1a, OP-Atom), which the platform names no type for.
    kAudioFileDD_MXFType = 0x6D786620,  // 'mxf '
};

// Status codes.
enum : OSStatus {
    kAudioFileUnspecifiedError = 0x7768743F,                // 'wht?'
    kAudioFileUnsupportedFileTypeError = 0x7479703F,        // 'typ?'
    kAudioFileUnsupportedDataFormatError = 0x666D743F,      // 'fmt?'
    kAudioFileUnsupportedPropertyError = 0x7074793F,        // 'pty?'
    kAudioFileBadPropertySizeError = 0x2173697A,            // '!siz'
    kAudioFilePermissionsError = 0x70726D3F,                // 'prm?'
    kAudioFileNotOptimizedError = 0x6F70746D,               // 'optm'
    kAudioFileInvalidChunkError = 0x63686B3F,               // 'chk?'
    kAudioFileDoesNotAllow64BitDataSizeError = 0x6F66663F,  // 'off?'
    kAudioFileInvalidPacketOffsetError = 0x70636B3F,        // 'pck?'
    kAudioFileInvalidPacketDependencyError = 0x6465703F,    // 'dep?'
    kAudioFileInvalidFileError = 0x6474613F,                // 'dta?'
    kAudioFileOperationNotSupportedError = 0x6F703F3F,      // 'op??'
    kAudioFileNotOpenError = -38,
    kAudioFileEndOfFileError = -39,
    kAudioFilePositionError = -40,
    kAudioFileFileNotFoundError = -43,
};

// File properties.
enum : AudioFilePropertyID {
    kAudioFilePropertyFileFormat = 0x66666D74,             // 'ffmt'
    kAudioFilePropertyDataFormat = 0x64666D74,             // 'dfmt'
    kAudioFilePropertyFormatList = 0x666C7374,             // 'flst'
    kAudioFilePropertyIsOptimized = 0x6F70746D,            // 'optm'
    kAudioFilePropertyMagicCookieData = 0x6D676963,        // 'mgic'
    kAudioFilePropertyAudioDataByteCount = 0x62636E74,     // 'bcnt'
    kAudioFilePropertyAudioDataPacketCount = 0x70636E74,   // 'pcnt'
    kAudioFilePropertyMaximumPacketSize = 0x70737A65,      // 'psze'
    kAudioFilePropertyDataOffset = 0x646F6666,             // 'doff'
    kAudioFilePropertyChannelLayout = 0x636D6170,          // 'cmap'
    kAudioFilePropertyDeferSizeUpdates = 0x64737A75,       // 'dszu'
    kAudioFilePropertyPacketTableInfo = 0x706E666F,        // 'pnfo'
    kAudioFilePropertyPacketSizeUpperBound = 0x706B7562,   // 'pkub'
    kAudioFilePropertyEstimatedDuration = 0x65647572,      // 'edur'
    kAudioFilePropertyBitRate = 0x62726174,                // 'brat'
    kAudioFilePropertyAverageBytesPerPacket = 0x61627070,  // 'abpp'
    kAudioFilePropertyID3Tag = 0x69643374,                 // 'id3t'
    // This platform's own: the audio tracks the file holds (UInt32, at least 1); the first is
    // the one read.
    kAudioFilePropertyDD_AudioTrackCount = 0x64647463,  // 'ddtc'
    // This platform's own: what the file's track table says of each audio track, an array of
    // AudioFileDD_TrackDescription in the file's order.
    kAudioFilePropertyDD_TrackList = 0x6464746C,  // 'ddtl'
    // This platform's own: the index (UInt32, into 'ddtl') of the track read; the container's
    // default one at open (its default flag, else the first enabled track). Settable with
    // AudioFileSetProperty while no ExtAudioFile wraps the file: the track is opened in place
    // of the one read ('op??' while wrapped, a track's own refusal otherwise; the track read
    // is then kept).
    kAudioFilePropertyDD_CurrentTrack = 0x64646374,  // 'ddct'
    // This platform's own: the time of day the recording started at, as the file's timecode
    // (an AudioFileDD_Timecode); 'pty?' for a file that carries none.
    kAudioFilePropertyDD_StartTimecode = 0x6464746D,  // 'ddtm'
    // This platform's own: what the reader found in the stream that its description does not
    // say (a stretch at another rate, resampled to the stream's), as one line of UTF-8 without
    // a terminating zero; absent when there is nothing to say.
    kAudioFilePropertyDD_StreamNote = 0x6464736E,  // 'ddsn'
};

enum : UInt32 {
    kAudioFileDD_TimecodeDropFrame = 1,
    // The file gives a time but no rate: 25 frames a second, non-drop, are assumed.
    kAudioFileDD_TimecodeRateAssumed = 2,
};
typedef struct AudioFileDD_Timecode {
    UInt32 mHours;
    UInt32 mMinutes;
    UInt32 mSeconds;
    UInt32 mFrames;
    UInt32 mRateNumerator;  // frames a second: mRateNumerator / mRateDenominator
    UInt32 mRateDenominator;
    UInt32 mFlags;  // kAudioFileDD_Timecode...
} AudioFileDD_Timecode;

// One audio track of a file, as its track table describes it ('ddtl').
enum : UInt32 {
    kAudioFileDD_TrackEnabled = 1,  // the file says the track plays
    kAudioFileDD_TrackDefault = 2,  // the file marks it as the one to play
};
typedef struct AudioFileDD_TrackDescription {
    UInt32 mTrackID;                      // the container's own number for it
    UInt32 mFlags;                        // kAudioFileDD_Track...
    AudioStreamBasicDescription mFormat;  // as the track table describes it
    // Where its first sample plays on the file's timeline, relative to the timeline's zero
    // (the earliest start of any of its tracks, video included): mStartValue / mStartScale
    // seconds; a scale of 0 when the file says nothing.
    SInt64 mStartValue;
    UInt32 mStartScale;
    UInt32 mDurationScale;  // mDurationValue / mDurationScale seconds; 0: not given
    SInt64 mDurationValue;
    char mLanguage[16];  // as the file writes it (ISO 639-2, BCP 47), NUL-terminated; "" none
    char mName[128];     // UTF-8, NUL-terminated, cut to fit; "" none
} AudioFileDD_TrackDescription;

// Global information.
enum : AudioFilePropertyID {
    kAudioFileGlobalInfo_ReadableTypes = 0x61667266,                         // 'afrf'
    kAudioFileGlobalInfo_WritableTypes = 0x61667766,                         // 'afwf'
    kAudioFileGlobalInfo_FileTypeName = 0x66746E6D,                          // 'ftnm'
    kAudioFileGlobalInfo_AvailableStreamDescriptionsForFormat = 0x73646964,  // 'sdid'
    kAudioFileGlobalInfo_AvailableFormatIDs = 0x666D6964,                    // 'fmid'
    kAudioFileGlobalInfo_AllExtensions = 0x616C7874,                         // 'alxt'
    kAudioFileGlobalInfo_ExtensionsForType = 0x66657874,                     // 'fext'
    kAudioFileGlobalInfo_AllMIMETypes = 0x616D696D,                          // 'amim'
    kAudioFileGlobalInfo_MIMETypesForType = 0x666D696D,                      // 'fmim'
    // This platform's own: why the calling thread's last AudioFileOpenURL or
    // AudioFileOpenWithCallbacks was refused, one line such as "WAVE: 'fmt ' chunk of 14 bytes,
    // needs 16", as a CFStringRef the caller releases. No specifier. 'pty?' when that open
    // succeeded or its status says all there is (a failed read, a bad parameter).
    kAudioFileGlobalInfo_DD_OpenRefusal = 0x64647266,  // 'ddrf'
};

typedef OSStatus (*AudioFile_ReadProc)(void* inClientData, SInt64 inPosition, UInt32 requestCount,
                                       void* buffer, UInt32* actualCount);
typedef OSStatus (*AudioFile_WriteProc)(void* inClientData, SInt64 inPosition, UInt32 requestCount,
                                        const void* buffer, UInt32* actualCount);
typedef SInt64 (*AudioFile_GetSizeProc)(void* inClientData);
typedef OSStatus (*AudioFile_SetSizeProc)(void* inClientData, SInt64 inSize);

OSStatus AudioFileOpenURL(CFURLRef inFileRef, AudioFilePermissions inPermissions,
                          AudioFileTypeID inFileTypeHint, AudioFileID* outAudioFile);
OSStatus AudioFileOpenWithCallbacks(void* inClientData, AudioFile_ReadProc inReadFunc,
                                    AudioFile_WriteProc inWriteFunc,
                                    AudioFile_GetSizeProc inGetSizeFunc,
                                    AudioFile_SetSizeProc inSetSizeFunc,
                                    AudioFileTypeID inFileTypeHint, AudioFileID* outAudioFile);
OSStatus AudioFileClose(AudioFileID inAudioFile);

OSStatus AudioFileGetPropertyInfo(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                                  UInt32* outDataSize, UInt32* isWritable);
OSStatus AudioFileGetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32* ioDataSize, void* outPropertyData);

// Only kAudioFilePropertyDD_CurrentTrack is settable; other properties answer 'op??'.
OSStatus AudioFileSetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32 inDataSize, const void* inPropertyData);

OSStatus AudioFileReadPacketData(AudioFileID inAudioFile, Boolean inUseCache, UInt32* ioNumBytes,
                                 AudioStreamPacketDescription* outPacketDescriptions,
                                 SInt64 inStartingPacket, UInt32* ioNumPackets, void* outBuffer);

OSStatus AudioFileGetGlobalInfoSize(AudioFilePropertyID inPropertyID, UInt32 inSpecifierSize,
                                    void* inSpecifier, UInt32* outDataSize);
OSStatus AudioFileGetGlobalInfo(AudioFilePropertyID inPropertyID, UInt32 inSpecifierSize,
                                void* inSpecifier, UInt32* ioDataSize, void* outPropertyData);

}  // extern "C"

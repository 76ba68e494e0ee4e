// Core Audio value types and constants, with the platform's field order and widths.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

extern "C" {

// Shared value types, status codes and constants for the other audio headers, with no functions of
// its own. A stream description names its format by ID, and that ID decides how the flags word is
// read: layout bits for linear PCM, an object type for AAC. A channel layout can be given by tag,
// by bitmap or by a list of channel descriptions, and the tag says which form holds. The asserts
// at the end pin the struct sizes and one offset, so a field change that alters them stops the
// build.
typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;
typedef UInt32 AudioChannelLabel;
typedef UInt32 AudioChannelLayoutTag;
typedef UInt32 AudioChannelBitmap;
typedef UInt32 AudioChannelFlags;

// Describes one stream. For interleaved PCM the sizes derive from each other: packed 16-bit stereo
// has mBitsPerChannel 16, mChannelsPerFrame 2, mBytesPerFrame 2 * 2 = 4, one frame per packet and
// so mBytesPerPacket 4. Compressed formats leave zero in the fields that vary or do not apply.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    // With kAudioFormatFlagIsNonInterleaved set, this counts one channel only: 32-bit float stereo
    // has 4 here when non-interleaved and 8 when interleaved.
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    // Fills the struct to a multiple of 8 bytes: one Float64 and eight UInt32 fields make 8 + 32 =
    // 40. Set it to zero.
    UInt32 mReserved;
};

// Locates one packet within a buffer of packets, which is needed where packet sizes vary and an
// offset cannot be computed by multiplication.
struct AudioStreamPacketDescription {
    SInt64 mStartOffset;
    // Zero where the format has a fixed number of frames per packet, since mFramesPerPacket then
    // gives the count.
    UInt32 mVariableFramesInPacket;
    UInt32 mDataByteSize;
};

// Both ends belong to the range, so a single permitted value is written with equal ends, such as
// 44100 to 44100.
struct AudioValueRange {
    Float64 mMinimum;
    Float64 mMaximum;
};

// The 16-byte size asserted below needs an 8-byte pointer: 4 + 4 + 8.
struct AudioBuffer {
    // Channels interleaved in this one buffer: 2 for interleaved stereo, but 1 in each of two
    // buffers when non-interleaved.
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// The declared struct has room for one buffer, so a longer list needs a larger allocation. Four
// bytes of padding follow the count to align the pointer in AudioBuffer, so two buffers take 8 + 2
// * 16 = 40 bytes, not 36.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1];  // variable length
};

struct AudioChannelDescription {
    AudioChannelLabel mChannelLabel;
    AudioChannelFlags mChannelFlags;
    // Goes with the label kAudioChannelLabel_UseCoordinates; other labels already name a position.
    Float32 mCoordinates[3];
};

// A 12-byte header followed by 20 bytes per description, with no padding between. Size it with
// DD_AudioChannelLayoutSize and not sizeof: six descriptions take 12 + 120 = 132 bytes, and a
// layout given by tag alone takes 12, while sizeof is 32 because it includes one description.
struct AudioChannelLayout {
    AudioChannelLayoutTag mChannelLayoutTag;
    // Read when the tag is kAudioChannelLayoutTag_UseChannelBitmap; the number of set bits is then
    // the channel count.
    AudioChannelBitmap mChannelBitmap;
    // Gives the channel count when the tag is kAudioChannelLayoutTag_UseChannelDescriptions; other
    // tags need no descriptions, so zero fits them.
    UInt32 mNumberChannelDescriptions;
    AudioChannelDescription mChannelDescriptions[1];  // variable length
};

// The fields end at byte 44, but the Float64 in mASBD forces 8-byte alignment, so array elements
// lie 48 bytes apart. Divide a returned byte size by sizeof, not by 44.
struct AudioFormatListItem {
    AudioStreamBasicDescription mASBD;
    AudioChannelLayoutTag mChannelLayoutTag;
};

// Splits the decoded frames of a file into priming, valid and remainder, which add up to the
// packets' total. With 1024-frame packets, 2112 priming frames and 100000 valid ones, 100 packets
// are needed; they hold 102400 frames, which leaves a remainder of 288.
struct AudioFilePacketTableInfo {
    SInt64 mNumberValidFrames;
    SInt32 mPrimingFrames;
    SInt32 mRemainderFrames;
};

// Extra input frames a converter wants before and after the requested span, so that its filters
// have real samples at both edges.
struct AudioConverterPrimeInfo {
    UInt32 leadingFrames;
    UInt32 trailingFrames;
};

// Pairs a container type with a data format, for questions whose answer depends on both.
struct AudioFileTypeAndFormatID {
    UInt32 mFileType;
    AudioFormatID mFormatID;
};

// Byte size of an AudioChannelLayout with n channel descriptions.
#define DD_AudioChannelLayoutSize(n) (12u + 20u * static_cast<UInt32>(n))

// Status codes.
enum : OSStatus {
    noErr = 0,
    kAudio_UnimplementedError = -4,
    kAudio_FileNotFoundError = -43,
    kAudio_FilePermissionError = -54,
    kAudio_TooManyFilesOpenError = -42,
    // Hexadecimal codes pack four ASCII characters with the first in the highest byte: 21 70 74 68
    // is '!pth'. Writing the number avoids a multi-character literal, whose value is left to the
    // compiler.
    kAudio_BadFilePathError = 0x21707468,  // '!pth'
    kAudio_ParamError = -50,
    kAudio_MemFullError = -108,
    fnOpnErr = -38,
    eofErr = -39,
    posErr = -40,
    dskFulErr = -34,
    wrPermErr = -61,
    dirNFErr = -120,
    // This platform's own: the codec library a compressed format needs (libavcodec and the
    // libavutil it needs) cannot be loaded on this machine, so nothing of that format can be
    // decoded or encoded. Returned by AudioConverterNew, the decompression cookie's
    // AudioConverterSetProperty and the ExtAudioFile calls that make a converter;
    // kAudioFormatProperty_DD_CodecLibraryFailure ('ddlf') says which library and why.
    kAudio_DD_CodecLibraryMissingError = 0x64646C62,  // 'ddlb'
};

// Format IDs.
enum : AudioFormatID {
    kAudioFormatLinearPCM = 0x6C70636D,           // 'lpcm'
    kAudioFormatAC3 = 0x61632D33,                 // 'ac-3'
    kAudioFormatEnhancedAC3 = 0x65632D33,         // 'ec-3'
    kAudioFormat60958AC3 = 0x63616333,            // 'cac3'
    kAudioFormatAppleIMA4 = 0x696D6134,           // 'ima4'
    // The fourth character is a space (0x20) and is part of the ID; a three-character code would
    // not match.
    kAudioFormatMPEG4AAC = 0x61616320,            // 'aac '
    kAudioFormatMPEG4AAC_HE = 0x61616368,         // 'aach'
    kAudioFormatMPEG4AAC_HE_V2 = 0x61616370,      // 'aacp'
    kAudioFormatMPEG4AAC_LD = 0x6161636C,         // 'aacl'
    kAudioFormatMPEG4AAC_ELD = 0x61616365,        // 'aace'
    kAudioFormatAppleLossless = 0x616C6163,       // 'alac'
    kAudioFormatFLAC = 0x666C6163,                // 'flac'
    kAudioFormatULaw = 0x756C6177,                // 'ulaw'
    kAudioFormatALaw = 0x616C6177,                // 'alaw'
    kAudioFormatMPEGLayer1 = 0x2E6D7031,          // '.mp1'
    kAudioFormatMPEGLayer2 = 0x2E6D7032,          // '.mp2'
    kAudioFormatMPEGLayer3 = 0x2E6D7033,          // '.mp3'
    kAudioFormatAMR = 0x73616D72,                 // 'samr'
    kAudioFormatAMR_WB = 0x73617762,              // 'sawb'
    kAudioFormatOpus = 0x6F707573,                // 'opus'
    kAudioFormatDD_Vorbis = 0x766F7262,           // 'vorb': this platform's own
    kAudioFormatDVIIntelIMA = 0x6D730011,         // IMA ADPCM in WAVE: 'ms' and the tag
    kAudioFormatMicrosoftADPCM = 0x6D730002,      // Microsoft ADPCM in WAVE: 'ms' and the tag
};

// A decoder's status for data it cannot decode.
enum : OSStatus {
    kAudioCodecBadDataError = 0x62616461,  // 'bada'
};

// Linear PCM format flags.
enum : AudioFormatFlags {
    // When set, samples are floating point and the signed-integer flag has no meaning. When both
    // are clear, samples are unsigned integers.
    kAudioFormatFlagIsFloat = 1u << 0,
    // Clear means little-endian; there is no separate flag for that.
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    // Says the sample bits fill the whole space given to each channel, as 24 bits in 3 bytes do.
    kAudioFormatFlagIsPacked = 1u << 3,
    // Matters only where a sample is narrower than its space: 24 bits in 4 bytes sit in the high
    // bits when this is set and in the low bits when clear.
    kAudioFormatFlagIsAlignedHigh = 1u << 4,
    // Puts each channel in its own AudioBuffer and makes the byte counts of the stream description
    // cover one channel.
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
    kAudioFormatFlagIsNonMixable = 1u << 6,
    // The kLinearPCM names equal the general flags bit for bit, so either set can be tested
    // against the same mFormatFlags.
    kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat,
    kLinearPCMFormatFlagIsBigEndian = kAudioFormatFlagIsBigEndian,
    kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger,
    kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked,
    kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved,
    // Works out to 1 | 8 = 9. The big-endian bit is clear, so this is native order only on a
    // little-endian machine.
    kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
};

// MPEG-4 audio object types, carried in mFormatFlags of AAC descriptions.
enum : UInt32 {
    // These are numbers to compare for equality, not bits to combine: 3 means SSR, not Main
    // together with LC.
    kMPEG4Object_AAC_Main = 1,
    kMPEG4Object_AAC_LC = 2,
    kMPEG4Object_AAC_SSR = 3,
    kMPEG4Object_AAC_LTP = 4,
    kMPEG4Object_AAC_SBR = 5,
    kMPEG4Object_AAC_Scalable = 6,
};

// Channel labels.
enum : AudioChannelLabel {
    // All bits set, so it must stay out of any shift or table index made from a label.
    kAudioChannelLabel_Unknown = 0xFFFFFFFF,
    kAudioChannelLabel_Unused = 0,
    kAudioChannelLabel_UseCoordinates = 100,
    // Labels 1 to 18 have matching bits in the channel bitmap.
    kAudioChannelLabel_Left = 1,
    kAudioChannelLabel_Right = 2,
    kAudioChannelLabel_Center = 3,
    kAudioChannelLabel_LFEScreen = 4,
    kAudioChannelLabel_LeftSurround = 5,
    kAudioChannelLabel_RightSurround = 6,
    kAudioChannelLabel_LeftCenter = 7,
    kAudioChannelLabel_RightCenter = 8,
    kAudioChannelLabel_CenterSurround = 9,
    kAudioChannelLabel_LeftSurroundDirect = 10,
    kAudioChannelLabel_RightSurroundDirect = 11,
    kAudioChannelLabel_TopCenterSurround = 12,
    kAudioChannelLabel_VerticalHeightLeft = 13,
    kAudioChannelLabel_VerticalHeightCenter = 14,
    kAudioChannelLabel_VerticalHeightRight = 15,
    kAudioChannelLabel_TopBackLeft = 16,
    kAudioChannelLabel_TopBackCenter = 17,
    kAudioChannelLabel_TopBackRight = 18,
    // From here on the labels have no bit, because a 32-bit bitmap reaches label 32 at most. A
    // layout using them needs a tag or channel descriptions.
    kAudioChannelLabel_RearSurroundLeft = 33,
    kAudioChannelLabel_RearSurroundRight = 34,
    kAudioChannelLabel_LeftWide = 35,
    kAudioChannelLabel_RightWide = 36,
    kAudioChannelLabel_LFE2 = 37,
    kAudioChannelLabel_LeftTotal = 38,
    kAudioChannelLabel_RightTotal = 39,
    kAudioChannelLabel_HearingImpaired = 40,
    kAudioChannelLabel_Narration = 41,
    kAudioChannelLabel_Mono = 42,
    kAudioChannelLabel_DialogCentricMix = 43,
    kAudioChannelLabel_CenterSurroundDirect = 44,
    kAudioChannelLabel_Haptic = 45,
    // Ambisonic labels name sound-field components, not speaker positions, so they need decoding
    // before they can feed speakers.
    kAudioChannelLabel_Ambisonic_W = 200,
    kAudioChannelLabel_Ambisonic_X = 201,
    kAudioChannelLabel_Ambisonic_Y = 202,
    kAudioChannelLabel_Ambisonic_Z = 203,
    kAudioChannelLabel_MS_Mid = 204,
    kAudioChannelLabel_MS_Side = 205,
    kAudioChannelLabel_XY_X = 206,
    kAudioChannelLabel_XY_Y = 207,
    kAudioChannelLabel_HeadphonesLeft = 301,
    kAudioChannelLabel_HeadphonesRight = 302,
    kAudioChannelLabel_Discrete = 400,
};

// Channel bitmap bits (bit b stands for channel label b + 1).
enum : AudioChannelBitmap {
    // Left, Right, Center, LFEScreen, LeftSurround and RightSurround together give 0x3F, a
    // six-channel layout. Channels are taken in rising bit order, so a bitmap cannot express
    // another order.
    kAudioChannelBit_Left = 1u << 0,
    kAudioChannelBit_Right = 1u << 1,
    kAudioChannelBit_Center = 1u << 2,
    kAudioChannelBit_LFEScreen = 1u << 3,
    kAudioChannelBit_LeftSurround = 1u << 4,
    kAudioChannelBit_RightSurround = 1u << 5,
    kAudioChannelBit_LeftCenter = 1u << 6,
    kAudioChannelBit_RightCenter = 1u << 7,
    kAudioChannelBit_CenterSurround = 1u << 8,
    kAudioChannelBit_LeftSurroundDirect = 1u << 9,
    kAudioChannelBit_RightSurroundDirect = 1u << 10,
    kAudioChannelBit_TopCenterSurround = 1u << 11,
    kAudioChannelBit_VerticalHeightLeft = 1u << 12,
    kAudioChannelBit_VerticalHeightCenter = 1u << 13,
    kAudioChannelBit_VerticalHeightRight = 1u << 14,
    kAudioChannelBit_TopBackLeft = 1u << 15,
    kAudioChannelBit_TopBackCenter = 1u << 16,
    kAudioChannelBit_TopBackRight = 1u << 17,
};

// Channel layout tags: upper 16 bits name the layout, lower 16 bits give the channel count.
enum : AudioChannelLayoutTag {
    // The low 16 bits are zero here and in the bitmap tag, so masking out a channel count gives 0;
    // take the count from the descriptions or the set bits instead.
    kAudioChannelLayoutTag_UseChannelDescriptions = 0x00000000,
    kAudioChannelLayoutTag_UseChannelBitmap = 0x00010000,
    // 0x00640001 splits into layout number 0x64 (100) and a count of 1, so tag & 0xFFFF gives the
    // channels without a table.
    kAudioChannelLayoutTag_Mono = 0x00640001,
    kAudioChannelLayoutTag_Stereo = 0x00650002,
    kAudioChannelLayoutTag_StereoHeadphones = 0x00660002,
    kAudioChannelLayoutTag_MatrixStereo = 0x00670002,
    kAudioChannelLayoutTag_MidSide = 0x00680002,
    kAudioChannelLayoutTag_XY = 0x00690002,
    kAudioChannelLayoutTag_Binaural = 0x006A0002,
    kAudioChannelLayoutTag_Ambisonic_B_Format = 0x006B0004,
    kAudioChannelLayoutTag_Quadraphonic = 0x006C0004,
    kAudioChannelLayoutTag_Pentagonal = 0x006D0005,
    kAudioChannelLayoutTag_Hexagonal = 0x006E0006,
    kAudioChannelLayoutTag_Octagonal = 0x006F0008,
    kAudioChannelLayoutTag_Cube = 0x00700008,
    // Several names share one value, so a switch cannot have a case for both this and
    // kAudioChannelLayoutTag_Mono.
    kAudioChannelLayoutTag_MPEG_1_0 = kAudioChannelLayoutTag_Mono,
    kAudioChannelLayoutTag_MPEG_2_0 = kAudioChannelLayoutTag_Stereo,
    kAudioChannelLayoutTag_MPEG_3_0_A = 0x00710003,
    kAudioChannelLayoutTag_MPEG_3_0_B = 0x00720003,
    kAudioChannelLayoutTag_MPEG_4_0_A = 0x00730004,
    kAudioChannelLayoutTag_MPEG_4_0_B = 0x00740004,
    kAudioChannelLayoutTag_MPEG_5_0_A = 0x00750005,
    kAudioChannelLayoutTag_MPEG_5_0_B = 0x00760005,
    kAudioChannelLayoutTag_MPEG_5_0_C = 0x00770005,
    kAudioChannelLayoutTag_MPEG_5_0_D = 0x00780005,
    kAudioChannelLayoutTag_MPEG_5_1_A = 0x00790006,
    kAudioChannelLayoutTag_MPEG_5_1_B = 0x007A0006,
    kAudioChannelLayoutTag_MPEG_5_1_C = 0x007B0006,
    kAudioChannelLayoutTag_MPEG_5_1_D = 0x007C0006,
    kAudioChannelLayoutTag_MPEG_6_1_A = 0x007D0007,
    kAudioChannelLayoutTag_MPEG_7_1_A = 0x007E0008,
    kAudioChannelLayoutTag_MPEG_7_1_B = 0x007F0008,
    kAudioChannelLayoutTag_MPEG_7_1_C = 0x00800008,
    kAudioChannelLayoutTag_Emagic_Default_7_1 = 0x00810008,
    kAudioChannelLayoutTag_SMPTE_DTV = 0x00820008,
    kAudioChannelLayoutTag_ITU_2_1 = 0x00830003,
    kAudioChannelLayoutTag_ITU_2_2 = 0x00840004,
    kAudioChannelLayoutTag_DVD_4 = 0x00850003,
    kAudioChannelLayoutTag_DVD_5 = 0x00860004,
    kAudioChannelLayoutTag_DVD_6 = 0x00870005,
    kAudioChannelLayoutTag_DVD_10 = 0x00880004,
    kAudioChannelLayoutTag_DVD_11 = 0x00890005,
    kAudioChannelLayoutTag_DVD_18 = 0x008A0005,
    kAudioChannelLayoutTag_AudioUnit_6_0 = 0x008B0006,
    kAudioChannelLayoutTag_AudioUnit_7_0 = 0x008C0007,
    kAudioChannelLayoutTag_AudioUnit_7_0_Front = 0x00940007,
    kAudioChannelLayoutTag_AAC_3_0 = kAudioChannelLayoutTag_MPEG_3_0_B,
    kAudioChannelLayoutTag_AAC_Quadraphonic = kAudioChannelLayoutTag_Quadraphonic,
    kAudioChannelLayoutTag_AAC_4_0 = kAudioChannelLayoutTag_MPEG_4_0_B,
    kAudioChannelLayoutTag_AAC_5_0 = kAudioChannelLayoutTag_MPEG_5_0_D,
    kAudioChannelLayoutTag_AAC_5_1 = kAudioChannelLayoutTag_MPEG_5_1_D,
    kAudioChannelLayoutTag_AAC_6_0 = 0x008D0006,
    kAudioChannelLayoutTag_AAC_6_1 = 0x008E0007,
    kAudioChannelLayoutTag_AAC_7_0 = 0x008F0007,
    kAudioChannelLayoutTag_AAC_7_1 = kAudioChannelLayoutTag_MPEG_7_1_B,
    kAudioChannelLayoutTag_AAC_7_1_B = 0x00B70008,
    kAudioChannelLayoutTag_AAC_7_1_C = 0x00B80008,
    kAudioChannelLayoutTag_AAC_Octagonal = 0x00900008,
    // The count is hexadecimal: 0x0010 is 16 channels, and the full variant below has 0x0015,
    // which is 21.
    kAudioChannelLayoutTag_TMH_10_2_std = 0x00910010,
    kAudioChannelLayoutTag_TMH_10_2_full = 0x00920015,
    kAudioChannelLayoutTag_AC3_1_0_1 = 0x00950002,
    kAudioChannelLayoutTag_AC3_3_0 = 0x00960003,
    kAudioChannelLayoutTag_AC3_3_1 = 0x00970004,
    kAudioChannelLayoutTag_AC3_3_0_1 = 0x00980004,
    kAudioChannelLayoutTag_AC3_2_1_1 = 0x00990004,
    kAudioChannelLayoutTag_AC3_3_1_1 = 0x009A0005,
    kAudioChannelLayoutTag_WAVE_2_1 = kAudioChannelLayoutTag_DVD_4,
    kAudioChannelLayoutTag_WAVE_3_0 = kAudioChannelLayoutTag_MPEG_3_0_A,
    kAudioChannelLayoutTag_WAVE_4_0_A = kAudioChannelLayoutTag_ITU_2_2,
    kAudioChannelLayoutTag_WAVE_4_0_B = 0x00B90004,
    kAudioChannelLayoutTag_WAVE_5_0_A = kAudioChannelLayoutTag_MPEG_5_0_A,
    kAudioChannelLayoutTag_WAVE_5_0_B = 0x00BA0005,
    kAudioChannelLayoutTag_WAVE_5_1_A = kAudioChannelLayoutTag_MPEG_5_1_A,
    kAudioChannelLayoutTag_WAVE_5_1_B = 0x00BB0006,
    kAudioChannelLayoutTag_WAVE_6_1 = 0x00BC0007,
    kAudioChannelLayoutTag_WAVE_7_1 = 0x00BD0008,
    // The count is left at zero for the user to OR in: six discrete channels are 0x00930006.
    // Compare only the upper 16 bits when testing for this tag.
    kAudioChannelLayoutTag_DiscreteInOrder = 0x00930000,
    // Also takes a count in its low half, so an unknown six-channel layout is 0xFFFF0006.
    kAudioChannelLayoutTag_Unknown = 0xFFFF0000,
};

}  // extern "C"

static_assert(sizeof(AudioStreamBasicDescription) == 40);
static_assert(sizeof(AudioStreamPacketDescription) == 16);
static_assert(sizeof(AudioValueRange) == 16);
static_assert(sizeof(AudioBuffer) == 16);
// 4 bytes of count, 4 of padding and one 16-byte buffer.
static_assert(sizeof(AudioBufferList) == 24);
static_assert(sizeof(AudioChannelDescription) == 20);
static_assert(sizeof(AudioChannelLayout) == 32);
// DD_AudioChannelLayoutSize has this 12 and the 20 of AudioChannelDescription written in as
// numbers, so these asserts also guard the macro.
static_assert(offsetof(AudioChannelLayout, mChannelDescriptions) == 12);
static_assert(sizeof(AudioFormatListItem) == 48);
static_assert(sizeof(AudioFilePacketTableInfo) == 16);
static_assert(sizeof(AudioConverterPrimeInfo) == 8);
static_assert(sizeof(AudioFileTypeAndFormatID) == 8);

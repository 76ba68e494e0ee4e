// AudioConverter: decoding, encoding and PCM conversion between stream descriptions.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

extern "C" {

typedef struct OpaqueAudioConverter* AudioConverterRef;
typedef UInt32 AudioConverterPropertyID;

enum : AudioConverterPropertyID {
    kAudioConverterPropertyMinimumInputBufferSize = 0x6D696273,   // 'mibs'
    kAudioConverterPropertyMinimumOutputBufferSize = 0x6D6F6273,  // 'mobs'
    kAudioConverterPropertyMaximumInputPacketSize = 0x78697073,   // 'xips'
    kAudioConverterPropertyMaximumOutputPacketSize = 0x786F7073,  // 'xops'
    kAudioConverterPropertyCalculateInputBufferSize = 0x63696273, // 'cibs'
    kAudioConverterPropertyCalculateOutputBufferSize = 0x636F6273,// 'cobs'
    kAudioConverterSampleRateConverterQuality = 0x73726371,       // 'srcq'
    kAudioConverterPrimeMethod = 0x70726D6D,                      // 'prmm'
    kAudioConverterPrimeInfo = 0x7072696D,                        // 'prim'
    kAudioConverterChannelMap = 0x63686D70,                       // 'chmp'
    kAudioConverterDecompressionMagicCookie = 0x646D6763,         // 'dmgc'
    kAudioConverterCompressionMagicCookie = 0x636D6763,           // 'cmgc'
    kAudioConverterEncodeBitRate = 0x62726174,                    // 'brat'
    kAudioConverterEncodeAdjustableSampleRate = 0x616A7372,       // 'ajsr'
    kAudioConverterInputChannelLayout = 0x69636C20,               // 'icl '
    kAudioConverterOutputChannelLayout = 0x6F636C20,              // 'ocl '
    kAudioConverterApplicableEncodeBitRates = 0x61656272,         // 'aebr'
    kAudioConverterAvailableEncodeBitRates = 0x76656272,          // 'vebr'
    kAudioConverterApplicableEncodeSampleRates = 0x61657372,      // 'aesr'
    kAudioConverterAvailableEncodeSampleRates = 0x76657372,       // 'vesr'
    kAudioConverterAvailableEncodeChannelLayoutTags = 0x6165636C, // 'aecl'
    kAudioConverterCurrentOutputStreamDescription = 0x61636F64,   // 'acod'
    kAudioConverterCurrentInputStreamDescription = 0x61636964,    // 'acid'
    kAudioConverterPropertySettings = 0x61637064,                 // 'acpd'
    kAudioConverterPropertyBitDepthHint = 0x61636264,             // 'acbd'
    kAudioConverterPropertyFormatList = 0x666C7374,               // 'flst'
    kAudioCodecPropertyBitRateControlMode = 0x61636266,           // 'acbf'
    kAudioCodecPropertySoundQualityForVBR = 0x76627271,           // 'vbrq'
    kAudioCodecPropertyQualitySetting = 0x73726361,               // 'srca'
};

// Bit-rate control modes.
enum : UInt32 {
    kAudioCodecBitRateControlMode_Constant = 0,
    kAudioCodecBitRateControlMode_LongTermAverage = 1,
    kAudioCodecBitRateControlMode_VariableConstrained = 2,
    kAudioCodecBitRateControlMode_Variable = 3,
};

enum : OSStatus {
    kAudioConverterErr_FormatNotSupported = 0x666D743F,          // 'fmt?'
    kAudioConverterErr_OperationNotSupported = 0x6F703F3F,       // 'op??'
    kAudioConverterErr_PropertyNotSupported = 0x70726F70,        // 'prop'
    kAudioConverterErr_InvalidInputSize = 0x696E737A,            // 'insz'
    kAudioConverterErr_InvalidOutputSize = 0x6F74737A,           // 'otsz'
    kAudioConverterErr_UnspecifiedError = 0x77686174,            // 'what'
    kAudioConverterErr_BadPropertySizeError = 0x2173697A,        // '!siz'
    kAudioConverterErr_RequiresPacketDescriptionsError = 0x21706B64,  // '!pkd'
    kAudioConverterErr_InputSampleRateOutOfRange = 0x21697372,   // '!isr'
    kAudioConverterErr_OutputSampleRateOutOfRange = 0x216F7372,  // '!osr'
    kAudioCodecIllegalOperationError = 0x6E6F7065,               // 'nope'
    kAudioCodecUnsupportedPropertyError = 0x77686F3F,            // 'who?'
    kAudioCodecBadPropertySizeError = 0x2173697A,                // '!siz'
    // Not an error: the output buffer is full or the input ran dry for this call.
    kAudioConverterErr_BufferFull = 0x21627566,                  // '!buf'
};

typedef OSStatus (*AudioConverterComplexInputDataProc)(
    AudioConverterRef inAudioConverter, UInt32* ioNumberDataPackets, AudioBufferList* ioData,
    AudioStreamPacketDescription** outDataPacketDescription, void* inUserData);

OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter);
OSStatus AudioConverterDispose(AudioConverterRef inAudioConverter);
OSStatus AudioConverterReset(AudioConverterRef inAudioConverter);

OSStatus AudioConverterGetPropertyInfo(AudioConverterRef inAudioConverter,
                                       AudioConverterPropertyID inPropertyID, UInt32* outSize,
                                       Boolean* outWritable);
OSStatus AudioConverterGetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                   void* outPropertyData);
OSStatus AudioConverterSetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID, UInt32 inPropertyDataSize,
                                   const void* inPropertyData);

OSStatus AudioConverterFillComplexBuffer(AudioConverterRef inAudioConverter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData,
                                         UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription);

}  // extern "C"

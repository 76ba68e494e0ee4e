// AudioFormat: facts about data formats, codecs and channel layouts.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

extern "C" {

typedef UInt32 AudioFormatPropertyID;

enum : AudioFormatPropertyID {
    kAudioFormatProperty_FormatInfo = 0x666D7469,                       // 'fmti'
    kAudioFormatProperty_FormatName = 0x666E616D,                       // 'fnam'
    kAudioFormatProperty_FormatList = 0x666C7374,                       // 'flst'
    kAudioFormatProperty_EncodeFormatIDs = 0x61636F66,                  // 'acof'
    kAudioFormatProperty_DecodeFormatIDs = 0x61636966,                  // 'acif'
    kAudioFormatProperty_AvailableEncodeBitRates = 0x61656272,          // 'aebr'
    kAudioFormatProperty_AvailableEncodeSampleRates = 0x61657372,       // 'aesr'
    kAudioFormatProperty_AvailableEncodeChannelLayoutTags = 0x6165636C, // 'aecl'
    kAudioFormatProperty_AvailableEncodeNumberChannels = 0x61766E63,    // 'avnc'
    kAudioFormatProperty_ChannelLayoutName = 0x6C6F6E6D,                // 'lonm'
    kAudioFormatProperty_ChannelLayoutForTag = 0x636D7074,              // 'cmpl'
    kAudioFormatProperty_NumberOfChannelsForLayout = 0x6E636875,        // 'nchm'
    // This platform's own: why the codec library cannot be loaded, one line naming its soname
    // and the dynamic loader's words ("libavcodec.so.59: cannot open shared object file: No
    // such file or directory"), as a CFStringRef the caller releases. No specifier. 'prop'
    // when the library loads (asking loads it; the answer holds for the process).
    kAudioFormatProperty_DD_CodecLibraryFailure = 0x64646C66,           // 'ddlf'
};

enum : OSStatus {
    kAudioFormatUnspecifiedError = 0x77686174,          // 'what'
    kAudioFormatUnsupportedPropertyError = 0x70726F70,  // 'prop'
    kAudioFormatBadPropertySizeError = 0x2173697A,      // '!siz'
    kAudioFormatBadSpecifierSizeError = 0x21737063,     // '!spc'
    kAudioFormatUnsupportedDataFormatError = 0x666D743F,// 'fmt?'
    kAudioFormatUnknownFormatError = 0x21666D74,        // '!fmt'
};

OSStatus AudioFormatGetPropertyInfo(AudioFormatPropertyID inPropertyID, UInt32 inSpecifierSize,
                                    const void* inSpecifier, UInt32* outPropertyDataSize);
OSStatus AudioFormatGetProperty(AudioFormatPropertyID inPropertyID, UInt32 inSpecifierSize,
                                const void* inSpecifier, UInt32* ioPropertyDataSize,
                                void* outPropertyData);

}  // extern "C"

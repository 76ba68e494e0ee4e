// The AudioConverter calls and the converter's properties.
#include <AudioToolbox/AudioConverter.h>

#include <new>

#include "converter/Converter.h"
#include "encoders/EncoderRegistry.h"
#include "converter/EncodeConverter.h"

// The output format alone picks the converter. PCM output skips the registry lookup, and a
// compressed output with no encoder entry also lands in DecodeConverter, whose Create then gives
// the status for the pair. The input format is left for the chosen Create to judge.
OSStatus OpaqueAudioConverter::Create(const AudioStreamBasicDescription& in,
                                      const AudioStreamBasicDescription& out,
                                      std::unique_ptr<OpaqueAudioConverter>* result) {
    // To a format with an encoder: the encoding converter; everything else decodes or is PCM.
    if (out.mFormatID != kAudioFormatLinearPCM && ddat::FindEncoderEntry(out.mFormatID))
        return ddat::EncodeConverter::Create(in, out, result);
    return ddat::DecodeConverter::Create(in, out, result);
}

extern "C" {

OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter) {
    // Checked on its own and first: every later failure must leave the caller's handle null rather
    // than stale, which needs a place to write it.
    if (!outAudioConverter) return kAudio_ParamError;
    *outAudioConverter = nullptr;
    if (!inSourceFormat || !inDestinationFormat) return kAudio_ParamError;
    try {
        // Owns the converter until release() hands it to the caller, who gives it back through
        // AudioConverterDispose. An early return or a throw before that frees it.
        std::unique_ptr<OpaqueAudioConverter> c;
        OSStatus st = OpaqueAudioConverter::Create(*inSourceFormat, *inDestinationFormat, &c);
        if (st != noErr) return st;
        *outAudioConverter = c.release();
        return noErr;
    } catch (const std::bad_alloc&) {
        // C callers cannot handle a C++ exception, so a failed allocation becomes a status here
        // and in the calls below.
        return kAudio_MemFullError;
    }
}

OSStatus AudioConverterDispose(AudioConverterRef inAudioConverter) {
    if (!inAudioConverter) return kAudio_ParamError;
    // The virtual destructor lets one delete serve both kinds of converter. The handle dangles
    // afterwards and must not be used again.
    delete inAudioConverter;
    return noErr;
}

OSStatus AudioConverterReset(AudioConverterRef inAudioConverter) {
    if (!inAudioConverter) return kAudio_ParamError;
    inAudioConverter->Reset();
    return noErr;
}

OSStatus AudioConverterGetPropertyInfo(AudioConverterRef inAudioConverter,
                                       AudioConverterPropertyID inPropertyID, UInt32* outSize,
                                       Boolean* outWritable) {
    if (!inAudioConverter) return kAudio_ParamError;
    try {
        return inAudioConverter->GetPropertyInfo(inPropertyID, outSize, outWritable);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus AudioConverterGetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID,
                                   UInt32* ioPropertyDataSize, void* outPropertyData) {
    if (!inAudioConverter) return kAudio_ParamError;
    try {
        // The size is in and out: the decoding converter wants an exact match for fixed-size
        // properties, but takes a smaller buffer for a magic cookie and writes back the bytes
        // copied.
        return inAudioConverter->GetProperty(inPropertyID, ioPropertyDataSize, outPropertyData);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus AudioConverterSetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID, UInt32 inPropertyDataSize,
                                   const void* inPropertyData) {
    if (!inAudioConverter) return kAudio_ParamError;
    try {
        return inAudioConverter->SetProperty(inPropertyID, inPropertyDataSize, inPropertyData);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus AudioConverterFillComplexBuffer(AudioConverterRef inAudioConverter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData,
                                         UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription) {
    if (!inAudioConverter) return kAudio_ParamError;
    try {
        // The input procedure runs inside this call, on the caller's thread, possibly several
        // times. The decoding converter ignores the output packet descriptions, as its output is
        // PCM.
        return inAudioConverter->Fill(inInputDataProc, inInputDataProcUserData,
                                      ioOutputDataPacketSize, outOutputData, outPacketDescription);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

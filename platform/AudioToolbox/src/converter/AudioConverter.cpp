// The AudioConverter calls and the converter's properties.
#include <AudioToolbox/AudioConverter.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "converter/Converter.h"
#include "encoders/EncoderRegistry.h"
#include "converter/EncodeConverter.h"

OSStatus OpaqueAudioConverter::GetPropertyInfo(AudioConverterPropertyID id, UInt32* size,
                                               Boolean* writable) const {
    if (encoding_) return encoding_->GetPropertyInfo(id, size, writable);
    UInt32 s = 0;
    Boolean w = false;
    switch (id) {
        case kAudioConverterCurrentInputStreamDescription:
        case kAudioConverterCurrentOutputStreamDescription:
            s = sizeof(AudioStreamBasicDescription);
            break;
        case kAudioConverterPrimeInfo:
            s = sizeof(AudioConverterPrimeInfo);
            w = true;
            break;
        case kAudioConverterDecompressionMagicCookie:
            if (!decoder_ || !decoder_->HasMagicCookie())
                return kAudioConverterErr_PropertyNotSupported;
            s = UInt32(decoder_->MagicCookie().size());
            w = true;
            break;
        case kAudioConverterPropertyMaximumOutputPacketSize:
            s = sizeof(UInt32);
            break;
        default:
            return kAudioConverterErr_PropertyNotSupported;
    }
    if (size) *size = s;
    if (writable) *writable = w;
    return noErr;
}

OSStatus OpaqueAudioConverter::GetProperty(AudioConverterPropertyID id, UInt32* ioSize,
                                           void* data) const {
    if (encoding_) return encoding_->GetProperty(id, ioSize, data);
    UInt32 size = 0;
    if (OSStatus st = GetPropertyInfo(id, &size, nullptr); st != noErr) return st;
    if (!ioSize || !data) return kAudio_ParamError;
    if (id == kAudioConverterDecompressionMagicCookie) {
        const std::vector<uint8_t> cookie = decoder_->MagicCookie();
        const UInt32 n = std::min<UInt32>(*ioSize, UInt32(cookie.size()));
        if (n) std::memcpy(data, cookie.data(), n);
        *ioSize = n;
        return noErr;
    }
    if (*ioSize != size) return kAudioConverterErr_BadPropertySizeError;
    switch (id) {
        case kAudioConverterCurrentInputStreamDescription:
            std::memcpy(data, &in_, sizeof in_);
            break;
        case kAudioConverterCurrentOutputStreamDescription:
            std::memcpy(data, &out_, sizeof out_);
            break;
        case kAudioConverterPrimeInfo:
            std::memcpy(data, &prime_, sizeof prime_);
            break;
        case kAudioConverterPropertyMaximumOutputPacketSize: {
            const UInt32 v = out_.mBytesPerPacket;
            std::memcpy(data, &v, sizeof v);
            break;
        }
    }
    return noErr;
}

OSStatus OpaqueAudioConverter::SetProperty(AudioConverterPropertyID id, UInt32 size,
                                           const void* data) {
    if (encoding_) return encoding_->SetProperty(id, size, data);
    UInt32 expected = 0;
    Boolean writable = false;
    if (OSStatus st = GetPropertyInfo(id, &expected, &writable); st != noErr) return st;
    if (!writable) return kAudioConverterErr_PropertyNotSupported;
    if (!data && size) return kAudio_ParamError;
    switch (id) {
        case kAudioConverterPrimeInfo:
            if (size != sizeof prime_) return kAudioConverterErr_BadPropertySizeError;
            std::memcpy(&prime_, data, sizeof prime_);
            // Applies from the start of the stream: now, or after the next reset.
            if (!started_) dropFrames_ = prime_.leadingFrames;
            return noErr;
        case kAudioConverterDecompressionMagicCookie:
            return decoder_->SetMagicCookie(data, size);
        default:
            return kAudioConverterErr_PropertyNotSupported;
    }
}

extern "C" {

OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter) {
    if (!outAudioConverter) return kAudio_ParamError;
    *outAudioConverter = nullptr;
    if (!inSourceFormat || !inDestinationFormat) return kAudio_ParamError;
    try {
        std::unique_ptr<OpaqueAudioConverter> c;
        // To a format with an encoder: the encoding side; everything else decodes or is PCM.
        const AudioFormatID outFormat = inDestinationFormat->mFormatID;
        OSStatus st =
            outFormat != kAudioFormatLinearPCM && ddat::FindEncoderEntry(outFormat)
                ? OpaqueAudioConverter::CreateEncoding(*inSourceFormat, *inDestinationFormat, &c)
                : OpaqueAudioConverter::Create(*inSourceFormat, *inDestinationFormat, &c);
        if (st != noErr) return st;
        *outAudioConverter = c.release();
        return noErr;
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus AudioConverterDispose(AudioConverterRef inAudioConverter) {
    if (!inAudioConverter) return kAudio_ParamError;
    delete inAudioConverter;
    return noErr;
}

OSStatus AudioConverterReset(AudioConverterRef inAudioConverter) {
    if (!inAudioConverter) return kAudio_ParamError;
    if (ddat::EncodeConverter* e = inAudioConverter->Encoding())
        e->Reset();
    else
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
        if (ddat::EncodeConverter* e = inAudioConverter->Encoding())
            return e->Fill(inAudioConverter, inInputDataProc, inInputDataProcUserData,
                           ioOutputDataPacketSize, outOutputData, outPacketDescription);
        return inAudioConverter->Fill(inInputDataProc, inInputDataProcUserData,
                                      ioOutputDataPacketSize, outOutputData, outPacketDescription);
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

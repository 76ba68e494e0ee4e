/*
 * Turns packets from a caller's input procedure into PCM in the output format, on demand. Create
 * fixes the formats, the decoder (if the input is not linear PCM) and the kernel; Fill then loops,
 * delivering decoded frames first, then decoding or converting pending packets, and calling Pull
 * only when both are used up. Consume is the one place that writes output and drops priming. What
 * a call does not use stays in the pending and decoded members for the next Fill, so the input
 * procedure's buffers must stay valid until it is called again, and Reset must clear both stages
 * together.
 */
#include "converter/Converter.h"

#include <algorithm>
#include <cstring>

#include "decoders/CodecRegistry.h"

using ddat::PcmSampleLayout;

namespace {

// The step from one frame to the next within a single buffer: one sample container when each
// channel has its own buffer, the whole frame when they share one. For 16-bit stereo that is 2 or
// 4 bytes.
UInt32 BytesPerBufferFrame(const AudioStreamBasicDescription& d, const PcmSampleLayout& l) {
    return l.nonInterleaved ? l.containerBytes : d.mBytesPerFrame;
}

}  // namespace

OSStatus ddat::DecodeConverter::Create(const AudioStreamBasicDescription& in,
                                       const AudioStreamBasicDescription& out,
                                       std::unique_ptr<OpaqueAudioConverter>* result) {
    // The constructor is private, so std::make_unique cannot reach it. Until the last step a
    // failed check simply frees the half-built object and leaves *result alone.
    std::unique_ptr<DecodeConverter> c(new DecodeConverter);
    if (!ddat::DescribePcm(out, &c->outLayout_)) return kAudioConverterErr_FormatNotSupported;
    // Nothing here resamples or mixes channels, so both must already agree.
    if (in.mChannelsPerFrame != out.mChannelsPerFrame ||
        !ddat::SameWholeRate(in.mSampleRate, out.mSampleRate))
        return kAudioConverterErr_FormatNotSupported;
    c->in_ = in;
    c->out_ = out;
    if (in.mFormatID == kAudioFormatLinearPCM) {
        c->pcm_ = in;
    } else {
        const ddat::CodecEntry* codec = ddat::FindCodecEntry(in.mFormatID);
        if (!codec || !codec->makeDecoder) return kAudioConverterErr_FormatNotSupported;
        OSStatus st = noErr;
        c->decoder_ = codec->makeDecoder(in, &st);
        if (!c->decoder_) return st != noErr ? st : kAudioConverterErr_FormatNotSupported;
        // From here on the kernel's input is whatever the decoder puts out, not the format the
        // caller named.
        c->pcm_ = c->decoder_->OutputFormat();
        // decoded_ is one block read through a single pointer, which fits only interleaved frames.
        if (c->pcm_.mFormatFlags & kAudioFormatFlagIsNonInterleaved)
            return kAudioConverterErr_FormatNotSupported;
        // Sized once for the decoder's largest output; Decode and Drain both write here from the
        // start, and it is not grown later.
        c->decoded_.resize(size_t(c->decoder_->MaxOutputFrames()) * c->pcm_.mBytesPerFrame);
        c->prime_.leadingFrames = c->decoder_->PrimingFrames();
    }
    if (!ddat::DescribePcm(c->pcm_, &c->pcmLayout_) ||
        c->pcmLayout_.channels != c->outLayout_.channels ||
        !c->kernel_.Init(c->pcmLayout_, c->outLayout_))
        return kAudioConverterErr_FormatNotSupported;

    // Only non-interleaved linear PCM arrives in one buffer per channel; compressed packets and
    // interleaved PCM use one.
    c->inputBufferCount_ = c->decoder_ || !c->pcmLayout_.nonInterleaved ? 1 : in.mChannelsPerFrame;
    // AudioBufferList is declared with a single AudioBuffer, so longer lists need their size
    // worked out. With 64-bit pointers, two buffers take 8 + 2 * 16 = 40 bytes.
    c->inputListStorage_.resize(offsetof(AudioBufferList, mBuffers) +
                                sizeof(AudioBuffer) * c->inputBufferCount_);
    c->inputList_ = reinterpret_cast<AudioBufferList*>(c->inputListStorage_.data());
    c->pending_.assign(c->inputBufferCount_, nullptr);
    c->dropFrames_ = c->prime_.leadingFrames;
    *result = std::move(c);
    return noErr;
}

// The pending_ pointers may stay stale because they are read only while pendingPackets_ is above
// zero. Formats, cookie and prime_ are kept, and the drop count is reloaded from prime_ since the
// next stream starts with priming again.
void ddat::DecodeConverter::Reset() {
    pendingPackets_ = 0;
    inputBase_ = nullptr;
    inputBytes_ = 0;
    pendingDescriptions_ = nullptr;
    nextDescription_ = 0;
    decodedFrames_ = decodedPos_ = 0;
    if (decoder_) decoder_->Reset();
    dropFrames_ = prime_.leadingFrames;
    started_ = false;
}

// Fill calls this only with no packets pending, so the previous buffers can be given up. An error
// from the input procedure is passed on unchanged, with nothing made pending.
OSStatus ddat::DecodeConverter::Pull(AudioConverterComplexInputDataProc proc, void* user,
                                     UInt32 packetsWanted, bool* ended) {
    inputList_->mNumberBuffers = inputBufferCount_;
    // The input procedure overwrites these entries with its own pointers and sizes, so they are
    // set afresh before each call.
    for (UInt32 i = 0; i < inputBufferCount_; ++i)
        inputList_->mBuffers[i] = AudioBuffer{pcm_.mChannelsPerFrame, 0, nullptr};
    if (!decoder_ && pcmLayout_.nonInterleaved)
        for (UInt32 i = 0; i < inputBufferCount_; ++i) inputList_->mBuffers[i].mNumberChannels = 1;
    UInt32 n = std::max<UInt32>(packetsWanted, 1);
    AudioStreamPacketDescription* descriptions = nullptr;
    // n goes in as the packets wanted and comes back as the packets supplied; zero with noErr
    // means the end of the input. Descriptions are asked for only when there is a decoder.
    OSStatus st = proc(this, &n, inputList_, decoder_ ? &descriptions : nullptr, user);
    if (st != noErr) return st;
    if (n == 0) {
        *ended = true;
        return noErr;
    }
    for (UInt32 i = 0; i < inputBufferCount_; ++i)
        if (!inputList_->mBuffers[i].mData) return kAudio_ParamError;
    if (!decoder_) {
        // Only whole frames that the buffers really hold.
        const UInt32 frameBytes = BytesPerBufferFrame(pcm_, pcmLayout_);
        for (UInt32 i = 0; i < inputBufferCount_; ++i) {
            // The shortest buffer limits all channels. With 4-byte frames, a claim of 512 frames
            // over 1000 bytes becomes 250; a result of 0 makes Fill end the input.
            n = std::min(n, inputList_->mBuffers[i].mDataByteSize / frameBytes);
            pending_[i] = static_cast<const uint8_t*>(inputList_->mBuffers[i].mData);
        }
        pendingPackets_ = n;
        return noErr;
    }
    inputBase_ = static_cast<const uint8_t*>(inputList_->mBuffers[0].mData);
    inputBytes_ = inputList_->mBuffers[0].mDataByteSize;
    pending_[0] = inputBase_;
    pendingDescriptions_ = descriptions;
    nextDescription_ = 0;
    // A lone packet needs no description because DecodePending takes the whole buffer as that
    // packet.
    if (in_.mBytesPerPacket == 0 && !descriptions) {
        // Packets of varying size need their descriptions, unless there is just one.
        if (n != 1) return kAudioConverterErr_RequiresPacketDescriptionsError;
    }
    pendingPackets_ = n;
    return noErr;
}

// Called only when decoded_ has been fully delivered, since it overwrites it from the start. The
// input position moves on even when decoding fails, so a later Fill does not retry the same
// packet.
OSStatus ddat::DecodeConverter::DecodePending() {
    UInt32 frames = 0;
    OSStatus st = noErr;
    if (in_.mBytesPerPacket != 0) {
        const UInt32 bpp = in_.mBytesPerPacket;
        const UInt32 fpp = std::max<UInt32>(in_.mFramesPerPacket, 1);
        const UInt32 used = UInt32(pending_[0] - inputBase_);
        // A run is limited by the packets left, the decoder's own limit, the room in decoded_ and
        // the bytes really held. With 34-byte packets, 3 claimed and 100 bytes given, at most 2
        // are decoded; the next call finds 32 bytes, gets k = 0 and reports the short buffer.
        UInt32 k = std::min({pendingPackets_, decoder_->MaxPacketsPerCall(),
                             std::max<UInt32>(decoder_->MaxOutputFrames() / fpp, 1),
                             (inputBytes_ - used) / bpp});
        if (k == 0) {
            pendingPackets_ = 0;
            return kAudioConverterErr_InvalidInputSize;  // less than it claimed
        }
        st = decoder_->Decode(pending_[0], k * bpp, 0, decoded_.data(), &frames);
        pending_[0] += k * bpp;
        pendingPackets_ -= k;
    } else {
        // Stands for one packet filling the whole buffer, used when no descriptions came.
        AudioStreamPacketDescription d{0, 0, inputBytes_};
        if (pendingDescriptions_) d = pendingDescriptions_[nextDescription_++];
        --pendingPackets_;
        // The sign is tested before the cast, which would turn a negative offset into a huge one;
        // the 64-bit sum cannot wrap as a 32-bit one could.
        if (d.mStartOffset < 0 || UInt64(d.mStartOffset) + d.mDataByteSize > inputBytes_)
            return kAudioConverterErr_InvalidInputSize;
        st = decoder_->Decode(inputBase_ + d.mStartOffset, d.mDataByteSize,
                              d.mVariableFramesInPacket, decoded_.data(), &frames);
    }
    // Keeps later reads inside decoded_, whatever count the decoder reports.
    decodedFrames_ = std::min(frames, decoder_->MaxOutputFrames());
    decodedPos_ = 0;
    return st;
}

// The result counts dropped and converted frames together, because the caller advances its source
// by it. With 2112 frames to drop and blocks of 1024, two calls drop 1024 each; the third drops 64
// and can convert up to 960.
UInt32 ddat::DecodeConverter::Consume(const uint8_t* const* src, UInt32 frames,
                                      AudioBufferList* output, UInt32* produced, UInt32 wanted) {
    const UInt32 drop = UInt32(std::min<UInt64>(frames, dropFrames_));
    dropFrames_ -= drop;
    const UInt32 take = std::min(frames - drop, wanted - *produced);
    if (take == 0) return drop;
    const PcmSampleLayout& il = pcmLayout_;
    const PcmSampleLayout& ol = outLayout_;
    const UInt32 inFrame = BytesPerBufferFrame(pcm_, il);
    const UInt32 outFrame = BytesPerBufferFrame(out_, ol);
    const UInt32 ch = il.channels;
    // With both sides interleaved the samples are taken as one run of take * ch, stepping by
    // container size, in a single kernel call.
    if (!il.nonInterleaved && !ol.nonInterleaved) {
        kernel_.Convert(
            src[0] + size_t(drop) * inFrame, il.containerBytes,
            static_cast<uint8_t*>(output->mBuffers[0].mData) + size_t(*produced) * outFrame,
            ol.containerBytes, size_t(take) * ch);
    } else {
        // Otherwise each channel is converted alone, stepping by frame. From interleaved 16-bit
        // stereo to separate 32-bit buffers, channel 1 starts at source byte 2 and steps 4, and
        // goes to buffer 1, also stepping 4.
        for (UInt32 c = 0; c < ch; ++c) {
            const uint8_t* s = il.nonInterleaved ? src[c] : src[0] + c * il.containerBytes;
            auto* d = static_cast<uint8_t*>(output->mBuffers[ol.nonInterleaved ? c : 0].mData);
            if (!ol.nonInterleaved) d += c * ol.containerBytes;
            kernel_.Convert(s + size_t(drop) * inFrame, inFrame, d + size_t(*produced) * outFrame,
                            outFrame, take);
        }
    }
    *produced += take;
    // Set only once frames are delivered; dropping priming alone does not count as output.
    started_ = true;
    return drop + take;
}

OSStatus ddat::DecodeConverter::Fill(AudioConverterComplexInputDataProc proc, void* user,
                                     UInt32* ioPackets, AudioBufferList* output,
                                     AudioStreamPacketDescription*) {
    if (!proc || !ioPackets || !output) return kAudio_ParamError;
    const UInt32 buffers = outLayout_.nonInterleaved ? outLayout_.channels : 1;
    if (output->mNumberBuffers < buffers) return kAudio_ParamError;
    const UInt32 outFrame = BytesPerBufferFrame(out_, outLayout_);
    UInt32 wanted = *ioPackets;
    for (UInt32 i = 0; i < buffers; ++i) {
        if (!output->mBuffers[i].mData) return kAudio_ParamError;
        // The smallest output buffer caps the request. If no whole frame fits, the loop is skipped
        // and the input procedure is not called.
        wanted = std::min(wanted, output->mBuffers[i].mDataByteSize / outFrame);
    }
    UInt32 produced = 0;
    bool ended = false;
    OSStatus status = noErr;
    const UInt32 pcmFrame = BytesPerBufferFrame(pcm_, pcmLayout_);
    // Each pass either moves frames along, refills a stage or leaves the loop. The order matters:
    // older decoded frames must go out before newer packets are decoded over them.
    while (produced < wanted) {
        if (decoder_) {
            if (decodedPos_ < decodedFrames_) {
                const uint8_t* src = decoded_.data() + size_t(decodedPos_) * pcmFrame;
                decodedPos_ +=
                    Consume(&src, decodedFrames_ - decodedPos_, output, &produced, wanted);
                continue;
            }
            if (pendingPackets_ > 0) {
                if ((status = DecodePending()) != noErr) break;
                continue;
            }
        } else if (pendingPackets_ > 0) {
            const UInt32 used =
                Consume(pending_.data(), pendingPackets_, output, &produced, wanted);
            for (auto& p : pending_) p += size_t(used) * pcmFrame;
            pendingPackets_ -= used;
            continue;
        }
        // Tested only after both stages are empty, so drained frames are still delivered. The flag
        // lasts for this call; a later Fill asks the input procedure again.
        if (ended) break;
        // Enough packets for the frames still wanted, and for priming still to be dropped.
        const UInt64 frames = UInt64(wanted - produced) + dropFrames_;
        const UInt32 fpp = std::max<UInt32>(in_.mFramesPerPacket, 1);
        // Rounds up to whole packets, at most 1048576. For 1000 frames wanted, 2112 to drop and
        // 1024 per packet: (3112 + 1023) / 1024 = 4.
        const UInt32 request = UInt32(std::min<UInt64>((frames + fpp - 1) / fpp, 1u << 20));
        if ((status = Pull(proc, user, request, &ended)) != noErr) break;
        // Buffers that hold no whole frame end the input, rather than asking forever.
        if (!ended && pendingPackets_ == 0) ended = true;
        if (ended && decoder_) {
            UInt32 n = 0;
            // At the end of the input the decoder may still hold frames; they pass through
            // decoded_ like any others.
            if ((status = decoder_->Drain(decoded_.data(), &n)) != noErr) break;
            decodedFrames_ = std::min(n, decoder_->MaxOutputFrames());
            decodedPos_ = 0;
        }
    }
    *ioPackets = produced;
    // Count and sizes are written after an error too, so frames converted before it are still
    // reported.
    for (UInt32 i = 0; i < buffers; ++i) output->mBuffers[i].mDataByteSize = produced * outFrame;
    return status;
}

// Also the gate for GetProperty and SetProperty: both ask here first whether a property exists, so
// a cookie request with no decoder is refused before decoder_ is touched.
OSStatus ddat::DecodeConverter::GetPropertyInfo(AudioConverterPropertyID id, UInt32* size,
                                                Boolean* writable) const {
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

OSStatus ddat::DecodeConverter::GetProperty(AudioConverterPropertyID id, UInt32* ioSize,
                                            void* data) const {
    UInt32 size = 0;
    if (OSStatus st = GetPropertyInfo(id, &size, nullptr); st != noErr) return st;
    if (!ioSize || !data) return kAudio_ParamError;
    if (id == kAudioConverterDecompressionMagicCookie) {
        const std::vector<uint8_t> cookie = decoder_->MagicCookie();
        // A short buffer gets the first bytes of the cookie and the count copied, not an error.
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
            // One PCM packet has a fixed size, so the output format already holds the largest.
            const UInt32 v = out_.mBytesPerPacket;
            std::memcpy(data, &v, sizeof v);
            break;
        }
    }
    return noErr;
}

OSStatus ddat::DecodeConverter::SetProperty(AudioConverterPropertyID id, UInt32 size,
                                            const void* data) {
    UInt32 expected = 0;
    Boolean writable = false;
    if (OSStatus st = GetPropertyInfo(id, &expected, &writable); st != noErr) return st;
    if (!writable) return kAudioConverterErr_PropertyNotSupported;
    // Null with size zero gets past this; the prime info case then refuses it by size, while a
    // cookie goes to the decoder to judge.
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

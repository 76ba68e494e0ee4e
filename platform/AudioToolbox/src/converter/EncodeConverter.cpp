/*
 * Turns a pull for encoded packets into pulls for PCM. Create checks that the formats pair up and
 * sizes the buffers from the encoder's packet length. Fill then loops: it hands out queued packets
 * first and, when the queue is empty, asks the input procedure for frames, lets Gather add them to
 * the current block, and encodes the block once it is full. The partial block, unread input and
 * undelivered packets live in members, so a stream can be spread over many Fill calls until Reset.
 * The property methods share one size table, GetPropertyInfo, and mostly forward to the encoder.
 */
#include "converter/EncodeConverter.h"

#include <algorithm>
#include <cstring>

#include "converter/Converter.h"
#include "encoders/EncoderRegistry.h"
#include "core/PcmFormat.h"

namespace ddat {

// Writes *result only on success; each early return frees the half-built converter.
OSStatus EncodeConverter::Create(const AudioStreamBasicDescription& in,
                                 const AudioStreamBasicDescription& out,
                                 std::unique_ptr<OpaqueAudioConverter>* result) {
    const EncoderEntry* entry = FindEncoderEntry(out.mFormatID);
    // Uses plain new because the constructor is private, which std::make_unique could not reach.
    std::unique_ptr<EncodeConverter> c(new EncodeConverter);
    if (!entry || !DescribePcm(in, &c->inLayout_) || c->inLayout_.nonInterleaved)
        return kAudioConverterErr_FormatNotSupported;
    AudioStreamBasicDescription o = out;
    if (o.mSampleRate == 0) o.mSampleRate = in.mSampleRate;
    if (o.mChannelsPerFrame == 0) o.mChannelsPerFrame = in.mChannelsPerFrame;
    // No rate conversion or mixing on the way in.
    if (!SameWholeRate(o.mSampleRate, in.mSampleRate) ||
        o.mChannelsPerFrame != in.mChannelsPerFrame)
        return kAudioConverterErr_FormatNotSupported;
    OSStatus st = noErr;
    c->encoder_ = entry->make(o, &st);
    // A factory that returns no encoder may leave st at noErr, so a format error stands in;
    // otherwise the caller would see success with no converter.
    if (!c->encoder_) return st != noErr ? st : kAudioConverterErr_FormatNotSupported;
    c->in_ = in;
    // Taken from the encoder rather than from the request, since the encoder's description has the
    // frames per packet that size every buffer below.
    c->out_ = c->encoder_->OutputFormat();
    PcmSampleLayout f;
    f.isFloat = true;
    f.containerBytes = 4;
    f.validBits = 32;
    f.channels = in.mChannelsPerFrame;
    if (!c->toFloat_.Init(c->inLayout_, f)) return kAudioConverterErr_FormatNotSupported;
    const uint32_t ch = in.mChannelsPerFrame;
    c->blockFrames_ = c->out_.mFramesPerPacket;
    c->channelMap_.resize(ch);
    for (uint32_t i = 0; i < ch; ++i) c->channelMap_[i] = SInt32(i);
    c->interleaved_.resize(size_t(c->blockFrames_) * ch);
    c->planar_.resize(size_t(c->blockFrames_) * ch);
    // These pointers go into planar_, so it must not be resized afterwards. With 2 channels and
    // 1024-frame blocks, planar_ holds 2048 floats and the planes start at 0 and 1024.
    for (uint32_t i = 0; i < ch; ++i) c->planes_.push_back(c->planar_.data() + i * c->blockFrames_);
    *result = std::move(c);
    return noErr;
}

// Unread frames of the last input buffer are dropped too. The sample buffers need no clearing:
// with gathered_ at 0 they are overwritten before they are encoded. The channel map is kept.
void EncodeConverter::Reset() {
    encoder_->Reset();
    gathered_ = 0;
    pending_ = nullptr;
    pendingFrames_ = 0;
    packets_.Clear();
    ended_ = drained_ = false;
}

void EncodeConverter::Gather() {
    const uint32_t ch = in_.mChannelsPerFrame;
    // Limited by both the input at hand and the room in the block. With 1024-frame blocks, 1000
    // gathered and 480 pending, it takes 24 and leaves 456 for the next block.
    const UInt32 take = std::min(pendingFrames_, blockFrames_ - gathered_);
    // All channels are converted as one run of take * ch samples with strides equal to the sample
    // sizes, which is what lets the kernel use its direct path.
    toFloat_.Convert(pending_, inLayout_.containerBytes,
                     reinterpret_cast<uint8_t*>(interleaved_.data()), sizeof(float),
                     size_t(take) * ch);
    for (uint32_t c = 0; c < ch; ++c) {
        float* dst = planar_.data() + size_t(c) * blockFrames_ + gathered_;
        const SInt32 from = channelMap_[c];
        // An encoder channel with no source is filled with silence; the plane still holds samples
        // of an earlier block otherwise.
        if (from < 0) {
            std::fill(dst, dst + take, 0.0f);
            continue;
        }
        const float* src = interleaved_.data() + from;
        // Steps over whole frames to pick one input channel. Several encoder channels may read the
        // same one.
        for (UInt32 i = 0; i < take; ++i) dst[i] = src[size_t(i) * ch];
    }
    pending_ += size_t(take) * in_.mBytesPerFrame;
    pendingFrames_ -= take;
    gathered_ += take;
}

OSStatus EncodeConverter::Fill(AudioConverterComplexInputDataProc proc, void* user,
                               UInt32* ioPackets, AudioBufferList* output,
                               AudioStreamPacketDescription* outDescriptions) {
    if (!proc || !ioPackets || !output) return kAudio_ParamError;
    const UInt32 wanted = *ioPackets;
    *ioPackets = 0;
    if (output->mNumberBuffers < 1 || !output->mBuffers[0].mData) return kAudio_ParamError;
    // Packets of varying size are only told apart by their descriptions.
    if (wanted > 1 && !outDescriptions) return kAudioConverterErr_RequiresPacketDescriptionsError;
    auto* dst = static_cast<uint8_t*>(output->mBuffers[0].mData);
    const UInt32 capacity = output->mBuffers[0].mDataByteSize;
    UInt32 used = 0;
    UInt32 produced = 0;
    OSStatus status = noErr;
    // Each pass does one step and starts over, so packets that a step completes are handed out
    // before more input is asked for.
    while (produced < wanted) {
        if (!packets_.Empty()) {
            const std::vector<uint8_t>& p = packets_.Front();
            // used never exceeds capacity, so the subtraction cannot wrap. A packet that does not
            // fit stays queued for the next call, and it is an error only when this call has
            // delivered nothing.
            if (p.size() > capacity - used) {
                if (produced == 0) status = kAudioConverterErr_InvalidOutputSize;
                break;
            }
            if (!p.empty()) std::memcpy(dst + used, p.data(), p.size());
            // Byte offset in the output buffer, 0 for no variable frame count, then the size.
            if (outDescriptions) outDescriptions[produced] = {SInt64(used), 0, UInt32(p.size())};
            used += UInt32(p.size());
            ++produced;
            packets_.Pop();
            continue;
        }
        if (drained_) break;
        if (ended_) {
            // The last block may be short; the encoder gets its real frame count, without padding
            // from here.
            if (gathered_ > 0) {
                status = encoder_->Encode(planes_.data(), gathered_, packets_);
                // Cleared before the status is checked, so a block that failed is not encoded a
                // second time by the next call.
                gathered_ = 0;
                if (status != noErr) break;
            }
            // Set before draining for the same reason: a failed drain is not repeated. After a
            // good one the loop goes round again to deliver what it queued.
            drained_ = true;
            if ((status = encoder_->Drain(packets_)) != noErr) break;
            continue;
        }
        // The procedure is called only when its previous buffer is used up, because pending_
        // points into that buffer.
        if (pendingFrames_ == 0) {
            UInt32 n = blockFrames_ - gathered_;
            inputList_.mNumberBuffers = 1;
            // Set up again for each call, since the procedure overwrites the list with its own
            // pointer and size.
            inputList_.mBuffers[0] = AudioBuffer{in_.mChannelsPerFrame, 0, nullptr};
            // Nothing has changed in the stream state at this point, so a later call can ask
            // again. Packets already produced are still reported together with the status.
            if ((status = proc(this, &n, &inputList_, nullptr, user)) != noErr) break;
            if (n > 0 && !inputList_.mBuffers[0].mData) {
                status = kAudio_ParamError;
                break;
            }
            pending_ = static_cast<const uint8_t*>(inputList_.mBuffers[0].mData);
            // Trusts neither count alone: with 4-byte frames, n = 1024 and 2048 bytes give 512
            // frames. More frames than were asked for are fine, as Gather carries the rest over.
            pendingFrames_ =
                n ? std::min(n, inputList_.mBuffers[0].mDataByteSize / in_.mBytesPerFrame) : 0;
            // No data, or buffers that hold no whole frame, end the stream.
            if (pendingFrames_ == 0) ended_ = true;
            continue;
        }
        Gather();
        if (gathered_ == blockFrames_) {
            // The frames are in planes_ already, so the counter can restart before the encoder
            // runs; a failure then leaves an empty block, not a full one.
            gathered_ = 0;
            if ((status = encoder_->Encode(planes_.data(), blockFrames_, packets_)) != noErr) break;
        }
    }
    // Every way out of the loop ends here. The field now holds the bytes written instead of the
    // capacity, so a caller that reuses the list has to set it again.
    output->mBuffers[0].mDataByteSize = used;
    *ioPackets = produced;
    return status;
}

// The one table of supported properties, sizes and write access; GetProperty and SetProperty both
// go by it. Anything not set in a case is a read-only UInt32.
OSStatus EncodeConverter::GetPropertyInfo(AudioConverterPropertyID id, UInt32* size,
                                          Boolean* writable) const {
    UInt32 s = sizeof(UInt32);
    Boolean w = false;
    switch (id) {
        case kAudioConverterCurrentInputStreamDescription:
        case kAudioConverterCurrentOutputStreamDescription:
            s = sizeof(AudioStreamBasicDescription);
            break;
        case kAudioConverterPrimeInfo:
            s = sizeof(AudioConverterPrimeInfo);
            break;
        case kAudioConverterPropertyMaximumOutputPacketSize:
            break;
        case kAudioCodecPropertyBitRateControlMode:
        case kAudioConverterEncodeBitRate:
        case kAudioCodecPropertySoundQualityForVBR:
            w = true;
            break;
        // The size follows the encoder's current list, so it has to be asked for again after the
        // settings change.
        case kAudioConverterApplicableEncodeBitRates:
            s = UInt32(encoder_->ApplicableBitRates().size() * sizeof(AudioValueRange));
            break;
        case kAudioConverterCompressionMagicCookie:
            s = UInt32(encoder_->MagicCookie().size());
            break;
        case kAudioConverterChannelMap:
            s = UInt32(channelMap_.size() * sizeof(SInt32));
            w = true;
            break;
        default:
            return kAudioConverterErr_PropertyNotSupported;
    }
    if (size) *size = s;
    if (writable) *writable = w;
    return noErr;
}

OSStatus EncodeConverter::GetProperty(AudioConverterPropertyID id, UInt32* ioSize,
                                      void* data) const {
    UInt32 size = 0;
    // Comes first so that an unsupported property is reported as such even with null arguments.
    if (OSStatus st = GetPropertyInfo(id, &size, nullptr); st != noErr) return st;
    if (!ioSize || !data) return kAudio_ParamError;
    auto copyOut = [&](const void* value, UInt32 n) {
        std::memcpy(data, value, n);
        *ioSize = n;
        return noErr;
    };
    // These two vary in length and accept a buffer of another size than the exact one, so they are
    // handled before the equality check below. With 16-byte ranges, 40 bytes receive 2 ranges and
    // *ioSize becomes 32.
    switch (id) {
        case kAudioConverterApplicableEncodeBitRates: {
            // The whole ranges that fit.
            const std::vector<AudioValueRange> r = encoder_->ApplicableBitRates();
            const size_t n = std::min<size_t>(*ioSize / sizeof(AudioValueRange), r.size());
            return copyOut(r.data(), UInt32(n * sizeof(AudioValueRange)));
        }
        case kAudioConverterCompressionMagicCookie: {
            const std::vector<uint8_t> cookie = encoder_->MagicCookie();
            if (*ioSize < cookie.size()) return kAudioConverterErr_BadPropertySizeError;
            return copyOut(cookie.data(), UInt32(cookie.size()));
        }
        default:
            break;
    }
    if (*ioSize != size) return kAudioConverterErr_BadPropertySizeError;
    switch (id) {
        case kAudioConverterCurrentInputStreamDescription:
            return copyOut(&in_, size);
        case kAudioConverterCurrentOutputStreamDescription:
            return copyOut(&out_, size);
        case kAudioConverterPrimeInfo: {
            const AudioConverterPrimeInfo p = encoder_->Priming();
            return copyOut(&p, size);
        }
        case kAudioConverterChannelMap:
            return copyOut(channelMap_.data(), size);
        // Only the UInt32 properties get here; unknown ones were turned away by GetPropertyInfo.
        default: {
            UInt32 v = 0;
            if (id == kAudioConverterPropertyMaximumOutputPacketSize)
                v = encoder_->MaxPacketBytes();
            if (id == kAudioCodecPropertyBitRateControlMode) v = encoder_->BitRateMode();
            if (id == kAudioConverterEncodeBitRate) v = encoder_->BitRate();
            if (id == kAudioCodecPropertySoundQualityForVBR) v = encoder_->Quality();
            return copyOut(&v, size);
        }
    }
}

OSStatus EncodeConverter::SetProperty(AudioConverterPropertyID id, UInt32 size, const void* data) {
    UInt32 expected = 0;
    Boolean writable = false;
    if (OSStatus st = GetPropertyInfo(id, &expected, &writable); st != noErr) return st;
    // A read-only property gives the same error as an unknown one.
    if (!writable) return kAudioConverterErr_PropertyNotSupported;
    if (!data) return kAudio_ParamError;
    if (size != expected) return kAudioConverterErr_BadPropertySizeError;
    if (id == kAudioConverterChannelMap) {
        // Checked in a copy, so a map with a bad entry leaves the current one in force. For 2
        // input channels the valid entries are -1, 0 and 1.
        std::vector<SInt32> map(channelMap_.size());
        std::memcpy(map.data(), data, size);
        for (SInt32 m : map)
            if (m < -1 || m >= SInt32(in_.mChannelsPerFrame)) return kAudio_ParamError;
        // Applies from the next Gather on; frames already in the block keep the old order.
        channelMap_ = std::move(map);
        return noErr;
    }
    UInt32 v = 0;
    std::memcpy(&v, data, sizeof v);
    switch (id) {
        case kAudioCodecPropertyBitRateControlMode:
            return encoder_->SetBitRateMode(v);
        case kAudioConverterEncodeBitRate:
            return encoder_->SetBitRate(v);
        // Quality is the only writable property left. Another one made writable in GetPropertyInfo
        // needs its own case here, or its value would be set as the quality.
        default:
            return encoder_->SetQuality(v);
    }
}

}  // namespace ddat

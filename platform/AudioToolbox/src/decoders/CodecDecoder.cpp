#include "decoders/CodecDecoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/CodecInfo.h"
#include "codecs/CodecLibrary.h"
#include "codecs/PacketDecoder.h"
#include "core/PcmFormat.h"

namespace ddat {
namespace {

// Frames one packet may decode to: FLAC blocks go up to 65535 frames, and an ALAC cookie may
// ask for long packets too; Opus packets of 120 ms hold 5760; the rest stay within 4096
// (HE-AAC 2048, MP3 1152, AC-3 1536).
uint32_t FrameBound(const AudioStreamBasicDescription& in, const CodecInfo& info) {
    uint32_t frames =
        std::max<uint32_t>(4096, 2 * std::max(in.mFramesPerPacket, info.framesPerPacket));
    if (info.cookie == CookieKind::kAlac || info.cookie == CookieKind::kFlac)
        frames = std::max<uint32_t>(frames, 65536);
    if (info.cookie == CookieKind::kXiph) frames = std::max<uint32_t>(frames, 8192);
    if (info.cookie == CookieKind::kOpus) frames = std::max(frames, kOpusMaxPacketFrames);
    return std::min<uint32_t>(frames, 1u << 17);  // a damaged header's claim goes no further
}

class CodecDecoder final : public Decoder {
public:
    CodecDecoder(const AudioStreamBasicDescription& in, const CodecInfo& info)
        : in_(in),
          info_(info),
          channels_(in.mChannelsPerFrame),
          maxFrames_(FrameBound(in, info)),
          out_(MakePcmDescription(in.mSampleRate, in.mChannelsPerFrame, 32, 4, true, false, true)) {
    }

    // Without a cookie only the formats that describe themselves can start at once; the rest
    // (ALAC, FLAC, Opus of more than two channels) wait for theirs.
    bool Start() {
        decoder_ = PacketDecoder::Create(in_, nullptr, 0);
        return decoder_ != nullptr || info_.cookie == CookieKind::kAlac ||
               info_.cookie == CookieKind::kFlac || info_.cookie == CookieKind::kXiph ||
               info_.cookie == CookieKind::kOpus;
    }

    AudioStreamBasicDescription OutputFormat() const override { return out_; }
    uint32_t MaxOutputFrames() const override { return maxFrames_; }

    bool HasMagicCookie() const override { return info_.cookie != CookieKind::kNone; }
    std::vector<uint8_t> MagicCookie() const override { return cookie_; }
    OSStatus SetMagicCookie(const void* data, uint32_t size) override {
        OSStatus st = noErr;
        auto fresh = PacketDecoder::Create(in_, data, size, &st);
        if (!fresh) return st != noErr ? st : kAudioConverterErr_FormatNotSupported;
        decoder_ = std::move(fresh);
        const auto* bytes = static_cast<const uint8_t*>(data);
        cookie_.assign(bytes, bytes + size);
        return noErr;
    }

    OSStatus Decode(const uint8_t* packet, uint32_t bytes, uint32_t variableFrames, void* out,
                    uint32_t* outFrames) override {
        *outFrames = 0;
        // ALAC, FLAC and Vorbis cannot be decoded without their configuration.
        if (!decoder_) return kAudioConverterErr_FormatNotSupported;
        auto* dst = static_cast<float*>(out);
        // Frames that need no reshaping are decoded where they are wanted.
        const uint32_t n =
            decoder_->FormatKnown() && AsDescribed()
                ? decoder_->DecodeInto(packet, bytes, variableFrames, dst, maxFrames_)
                : decoder_->Decode(packet, bytes, variableFrames);
        *outFrames = decoder_->Output() == dst ? std::min(n, maxFrames_)
                                               : Deliver(decoder_->Output(), n, dst);
        return noErr;
    }

    // Forgets the overlap and bit reservoir; a seek decodes its pre-roll packets after this.
    void Reset() override {
        if (decoder_) decoder_->Reset();
    }

private:
    // The decoder gives the described channels at the described rate.
    bool AsDescribed() const {
        const double rate = decoder_->SampleRate();
        return decoder_->Channels() == channels_ &&
               !(rate > 0 && (SbrRateFactor(in_.mSampleRate, rate) == 2 ||
                              SbrRateFactor(rate, in_.mSampleRate) == 2));
    }

    // Copies n decoded frames into the described shape: as many channels as described (an
    // HE-AAC mono stream decodes to two equal channels, ready for parametric stereo), and at
    // the described rate (the AAC base layer of a stream with SBR decodes at twice its rate).
    uint32_t Deliver(const float* src, uint32_t n, float* dst) const {
        const uint32_t have = std::max<uint32_t>(decoder_->Channels(), 1);
        const double rate = decoder_->SampleRate();
        int step = 0;  // 1: take every frame, 2: average pairs, -1: repeat each frame
        if (rate > 0 && SbrRateFactor(in_.mSampleRate, rate) == 2)
            step = 2;
        else if (rate > 0 && SbrRateFactor(rate, in_.mSampleRate) == 2)
            step = -1;
        else
            step = 1;
        const uint32_t frames = std::min<uint32_t>(step == 2    ? n / 2
                                                   : step == -1 ? 2 * n
                                                                : n,
                                                   maxFrames_);
        const uint32_t copy = std::min(have, channels_);
        if (step == 1 && have == channels_) {  // the usual case, in one copy
            std::memcpy(dst, src, size_t(frames) * channels_ * sizeof(float));
            return frames;
        }
        for (uint32_t f = 0; f < frames; ++f) {
            float* d = dst + size_t(f) * channels_;
            if (step == 1) {
                const float* s = src + size_t(f) * have;
                std::memcpy(d, s, copy * sizeof(float));
            } else if (step == 2) {
                const float* a = src + size_t(2 * f) * have;
                const float* b = a + have;
                for (uint32_t c = 0; c < copy; ++c) d[c] = 0.5f * (a[c] + b[c]);
            } else {
                std::memcpy(d, src + size_t(f / 2) * have, copy * sizeof(float));
            }
            std::fill(d + copy, d + channels_, 0.0f);
        }
        return frames;
    }

    AudioStreamBasicDescription in_;
    const CodecInfo& info_;
    uint32_t channels_;
    uint32_t maxFrames_;
    AudioStreamBasicDescription out_;
    std::unique_ptr<PacketDecoder> decoder_;
    std::vector<uint8_t> cookie_;
};

}  // namespace

std::unique_ptr<Decoder> MakeCodecDecoder(const AudioStreamBasicDescription& asbd,
                                          OSStatus* status) {
    *status = kAudioConverterErr_FormatNotSupported;
    const CodecInfo* info = FindCodecInfo(asbd.mFormatID);
    if (!info || !info->decodable() || asbd.mChannelsPerFrame == 0 || asbd.mChannelsPerFrame > 64 ||
        !(asbd.mSampleRate > 0) || asbd.mSampleRate > 1e6)
        return nullptr;
    // Checked here, not at the first packet: ALAC and FLAC make their decoder only with the
    // cookie, and the open should say at once that nothing of the format can be decoded.
    if (OSStatus st = CodecLibraryStatus(); st != noErr) {
        *status = st;
        return nullptr;
    }
    auto d = std::make_unique<CodecDecoder>(asbd, *info);
    if (!d->Start()) return nullptr;
    *status = noErr;
    return d;
}

}  // namespace ddat

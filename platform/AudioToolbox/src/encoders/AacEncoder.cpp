#include "encoders/AacEncoder.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "codecs/CodecLibrary.h"
#include "codecs/Cookies.h"
#include "encoders/AacBitRates.h"
#include "encoders/AacEncoderFill.h"
#include "encoders/AacSettings.h"
#include "encoders/InputGuard.h"
#include "encoders/LavcAacCore.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"

namespace ddat {
namespace {

constexpr uint32_t kFrames = 1024;
constexpr uint32_t kMaxChannelBytes = 768;  // 6144 bits per channel and frame

// For each channel count: libavcodec's input layout (the one it codes without a program
// config element), and where each channel of ours (in the element order of the stream, which
// is our 'aecl' order) sits in it.
struct ChannelSetup {
    uint64_t layout;  // AV_CH_LAYOUT_*
    uint8_t position[8];
};

const ChannelSetup* SetupFor(uint32_t channels) {
    static const ChannelSetup kSetups[] = {
        {AV_CH_LAYOUT_MONO, {0}},
        {AV_CH_LAYOUT_STEREO, {0, 1}},
        {AV_CH_LAYOUT_SURROUND, {2, 0, 1}},
        {AV_CH_LAYOUT_4POINT0, {2, 0, 1, 3}},
        {AV_CH_LAYOUT_5POINT0_BACK, {2, 0, 1, 3, 4}},
        {AV_CH_LAYOUT_5POINT1_BACK, {2, 0, 1, 4, 5, 3}},
        {0, {}},
        {AV_CH_LAYOUT_7POINT1, {2, 0, 1, 6, 7, 4, 5, 3}},
    };
    if (channels == 0 || channels > 8 || channels == 7) return nullptr;
    return &kSetups[channels - 1];
}

class AacEncoder final : public AacSettings {
public:
    AacEncoder(double rate, uint32_t channels)
        : AacSettings(AacDefaultBitRate(rate, channels)),
          rate_(rate),
          channels_(channels),
          setup_(SetupFor(channels)) {}
    ~AacEncoder() override { Close(); }

    AudioStreamBasicDescription OutputFormat() const override {
        AudioStreamBasicDescription d{};
        d.mSampleRate = rate_;
        d.mFormatID = kAudioFormatMPEG4AAC;
        d.mFormatFlags = kMPEG4Object_AAC_LC;
        d.mFramesPerPacket = kFrames;
        d.mChannelsPerFrame = channels_;
        return d;
    }
    uint32_t MaxPacketBytes() const override { return kMaxChannelBytes * channels_; }

    std::vector<AudioValueRange> ApplicableBitRates() const override {
        const std::vector<uint32_t> rates = AacBitRates(rate_, channels_);
        std::vector<AudioValueRange> out;
        if (mode_ == kAudioCodecBitRateControlMode_Variable) {
            // Quality drives the rate: it lands somewhere in the span of the fixed rates.
            out.push_back({double(rates.front()), double(rates.back())});
            return out;
        }
        for (uint32_t b : rates) out.push_back({double(b), double(b)});
        return out;
    }
    OSStatus Start() override;
    bool Started() const override { return ctx_ != nullptr; }

    AudioConverterPrimeInfo Priming() const override {
        return PrimingOf(kAacEncoderDelay, packets_ * kFrames, inFrames_, drained_);
    }
    std::vector<uint8_t> MagicCookie() const override {
        EsDescriptorParams params;
        params.bufferSize = MaxPacketBytes();
        params.avgBitRate = mode_ == kAudioCodecBitRateControlMode_Variable ? 0 : bitRate_;
        params.maxBitRate = params.avgBitRate;
        const unsigned config = channels_ == 8 ? 7 : channels_;
        return BuildEsDescriptor(
            MakeAudioSpecificConfig(kMPEG4Object_AAC_LC,
                                    Mpeg4RateIndex(uint32_t(std::lround(rate_))), config),
            params);
    }

    OSStatus Encode(const float* const* planes, uint32_t frames, PacketQueue& out) override;
    OSStatus Drain(PacketQueue& out) override;
    void Reset() override { Close(); }

private:
    void Close() {
        avcodec_free_context(&ctx_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        pts_ = 0;
        inFrames_ = packets_ = 0;
        bitsOut_ = 0;
        drained_ = false;
    }
    uint32_t HighestMode() const override { return kAudioCodecBitRateControlMode_Variable; }
    OSStatus Collect(PacketQueue& out);
    void Stuff(std::vector<uint8_t>& block);

    double rate_;
    uint32_t channels_;
    const ChannelSetup* setup_;

    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t pts_ = 0;
    uint64_t inFrames_ = 0;
    uint64_t packets_ = 0;
    uint64_t bitsOut_ = 0;  // the packets' bits so far, stuffing included
    std::vector<uint8_t> block_;
    bool drained_ = false;
};

OSStatus AacEncoder::Start() {
    if (ctx_) return noErr;
    const OSStatus st = OpenLavcAac(
        rate_, setup_->layout, kFrames,
        [this](AVCodecContext& c) {
            if (mode_ == kAudioCodecBitRateControlMode_Variable) {
                c.flags |= AV_CODEC_FLAG_QSCALE;
                c.global_quality = int(std::lround(AacQualityScale(quality_) * FF_QP2LAMBDA));
            } else {
                // Every bit-rate mode is the encoder's one bit-rate control at the requested rate.
                c.bit_rate = bitRate_;
                c.cutoff = int(AacCutoff(rate_, channels_, bitRate_));
            }
        },
        &ctx_, &frame_, &packet_);
    if (st != noErr) Close();
    return st;
}

OSStatus AacEncoder::Collect(PacketQueue& out) {
    while (true) {
        const int r = avcodec_receive_packet(ctx_, packet_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return noErr;
        if (r < 0) return kAudioConverterErr_UnspecifiedError;
        block_.assign(packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_);
        ++packets_;
        Stuff(block_);
        bitsOut_ += block_.size() * 8;
        out.Push(block_.data(), block_.size());
    }
}

// The encoder does not pad: on sparse content (a few tones) it spends far less than a high
// rate asks, and a delivery measured against its rate fails. Blocks that leave the stream more
// than a little short of the rate get fill elements; a short run of cheap blocks (the priming
// silence) is let be, so that content which reaches the rate is written as the encoder made it.
void AacEncoder::Stuff(std::vector<uint8_t>& block) {
    if (mode_ == kAudioCodecBitRateControlMode_Variable) return;
    const double perBlock = double(bitRate_) * kFrames / rate_;
    const double target = perBlock * double(packets_);
    const double have = double(bitsOut_ + block.size() * 8);
    if (have >= 0.96 * target - 2 * perBlock) return;
    // Up to the rate, as far as one block can carry.
    const size_t size =
        std::min<size_t>(MaxPacketBytes(), block.size() + size_t((target - have) / 8));
    if (size > block.size()) AppendAacFill(block, size);
}

OSStatus AacEncoder::Encode(const float* const* planes, uint32_t frames, PacketQueue& out) {
    if (OSStatus st = Start(); st != noErr) return st;
    if (drained_ || frames == 0 || frames > kFrames) return kAudio_ParamError;
    if (av_frame_make_writable(frame_) < 0) return kAudio_MemFullError;
    // A short last block is padded with silence (the priming info says how much is padding).
    frame_->nb_samples = int(kFrames);
    for (uint32_t c = 0; c < channels_; ++c) {
        auto* dst = reinterpret_cast<float*>(frame_->extended_data[setup_->position[c]]);
        GuardSamples(planes[c], dst, frames);
        std::fill(dst + frames, dst + frame_->nb_samples, 0.0f);
    }
    frame_->pts = pts_;
    pts_ += frame_->nb_samples;
    inFrames_ += frames;
    if (avcodec_send_frame(ctx_, frame_) < 0) return kAudioConverterErr_UnspecifiedError;
    return Collect(out);
}

OSStatus AacEncoder::Drain(PacketQueue& out) {
    if (drained_) return noErr;
    if (!ctx_) {
        // Nothing was encoded: the stream is empty.
        drained_ = true;
        return noErr;
    }
    // A stream of fewer than kMinAdtsFrames frames (not an empty one) is padded with silent blocks (the core makes a
    // packet for each block and one more).
    while (inFrames_ > 0 && uint64_t(pts_) / kFrames + 1 < kMinAdtsFrames) {
        if (av_frame_make_writable(frame_) < 0) return kAudio_MemFullError;
        for (uint32_t c = 0; c < channels_; ++c) {
            auto* dst = reinterpret_cast<float*>(frame_->extended_data[c]);
            std::fill(dst, dst + kFrames, 0.0f);
        }
        frame_->pts = pts_;
        pts_ += kFrames;
        if (avcodec_send_frame(ctx_, frame_) < 0) return kAudioConverterErr_UnspecifiedError;
        if (OSStatus st = Collect(out); st != noErr) return st;
    }
    if (avcodec_send_frame(ctx_, nullptr) < 0) return kAudioConverterErr_UnspecifiedError;
    const OSStatus st = Collect(out);
    drained_ = true;
    return st;
}

}  // namespace

std::unique_ptr<AudioEncoder> MakeAacEncoder(const AudioStreamBasicDescription& out,
                                             OSStatus* status) {
    *status = kAudioConverterErr_FormatNotSupported;
    if (out.mFormatID != kAudioFormatMPEG4AAC) return nullptr;
    if (out.mFormatFlags != 0 && out.mFormatFlags != kMPEG4Object_AAC_LC) return nullptr;
    if (out.mFramesPerPacket != 0 && out.mFramesPerPacket != kFrames) return nullptr;
    if (out.mBytesPerPacket != 0 || out.mBitsPerChannel != 0) return nullptr;
    if (!SetupFor(out.mChannelsPerFrame)) return nullptr;
    if (!(out.mSampleRate > 0 && out.mSampleRate <= 96000) ||
        out.mSampleRate != std::floor(out.mSampleRate) ||
        Mpeg4RateIndex(uint32_t(out.mSampleRate)) > 11)
        return nullptr;
    // A description we take, on a machine without the library that would encode it.
    if (OSStatus st = CodecLibraryStatus(); st != noErr) {
        *status = st;
        return nullptr;
    }
    *status = noErr;
    return std::make_unique<AacEncoder>(out.mSampleRate, out.mChannelsPerFrame);
}

}  // namespace ddat

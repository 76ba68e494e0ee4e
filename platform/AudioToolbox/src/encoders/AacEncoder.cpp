#include "encoders/AacEncoder.h"

#include <algorithm>
#include <cmath>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "codecs/CodecLibrary.h"
#include "codecs/Cookies.h"
#include "encoders/AacBitRates.h"
#include "encoders/AacSettings.h"
#include "encoders/InputGuard.h"
#include "encoders/LavcAacCore.h"
#include "encoders/RateLoop.h"
#include "formats/AacBitReservoir.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"
#include "formats/RawDataBlock.h"

namespace ddat {
namespace {

constexpr uint32_t kFrames = 1024;
constexpr uint32_t kMaxChannelBytes = 768;  // 6144 bits per channel and frame
constexpr uint32_t kFallbackRatePerChannel = 48000;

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
    bool Started() const override { return cores_.IsOpen(); }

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
        cores_.Close();
        loop_.reset();
        inFrames_ = packets_ = blocks_ = 0;
        drained_ = false;
    }
    uint32_t HighestMode() const override { return kAudioCodecBitRateControlMode_Variable; }
    OSStatus Send(const float* const* planes, uint32_t frames, PacketQueue& out);
    OSStatus Collect(PacketQueue& out);

    double rate_;
    uint32_t channels_;
    const ChannelSetup* setup_;

    LavcAacCores cores_;
    std::optional<RateLoop> loop_;
    uint64_t inFrames_ = 0;
    uint64_t packets_ = 0;
    uint64_t blocks_ = 0;  // blocks sent to the cores
    CorePackets made_;
    const std::vector<uint8_t> silent_ = SilentAacBlock(channels_ == 8 ? 7 : channels_);
    bool drained_ = false;
};

OSStatus AacEncoder::Start() {
    if (cores_.IsOpen()) return noErr;
    const bool vbr = mode_ == kAudioCodecBitRateControlMode_Variable;
    loop_.emplace(mode_, bitRate_, rate_, kFrames, channels_);
    // A fallback core where a bit rate bounds what a packet may take, and the core's search
    // may not come down to it: above 48 kbit/s a full-range channel its floor was not met on
    // speech, music and noise, and on squares and impulses a dropped block or two stand in.
    const OSStatus st = cores_.Open(
        rate_, setup_->layout, kFrames,
        [this, vbr](AVCodecContext& c) {
            if (vbr) {
                c.flags |= AV_CODEC_FLAG_QSCALE;
                c.global_quality = int(std::lround(AacQualityScale(quality_) * FF_QP2LAMBDA));
            } else {
                c.bit_rate = int64_t(loop_->CoreBitRate(0));
                c.cutoff = int(AacCutoff(rate_, channels_, bitRate_));
            }
        },
        !vbr && bitRate_ <= kFallbackRatePerChannel * AacBufferChannels(channels_));
    if (st != noErr) Close();
    return st;
}

OSStatus AacEncoder::Collect(PacketQueue& out) {
    while (cores_.Receive(&made_)) {
        const std::vector<uint8_t> block =
            MakeRatedPacket(*loop_, made_, nullptr, MaxPacketBytes(), silent_);
        out.Push(block.data(), block.size());
        ++packets_;
    }
    return noErr;
}

OSStatus AacEncoder::Send(const float* const* planes, uint32_t frames, PacketQueue& out) {
    for (uint32_t c = 0; c < channels_; ++c) {
        float* dst = cores_.Plane(setup_->position[c]);
        if (!dst) return kAudio_MemFullError;
        if (planes) GuardSamples(planes[c], dst, frames);
        // A short last block is padded with silence (the priming info says how much is padding).
        std::fill(dst + (planes ? frames : 0), dst + kFrames, 0.0f);
    }
    ++blocks_;
    if (OSStatus st = cores_.Send(loop_->CoreBitRate(0)); st != noErr) return st;
    return Collect(out);
}

OSStatus AacEncoder::Encode(const float* const* planes, uint32_t frames, PacketQueue& out) {
    if (OSStatus st = Start(); st != noErr) return st;
    if (drained_ || frames == 0 || frames > kFrames) return kAudio_ParamError;
    inFrames_ += frames;
    return Send(planes, frames, out);
}

OSStatus AacEncoder::Drain(PacketQueue& out) {
    if (drained_) return noErr;
    if (!cores_.IsOpen()) {
        // Nothing was encoded: the stream is empty.
        drained_ = true;
        return noErr;
    }
    // A stream of fewer than kMinAdtsFrames frames (not an empty one) is padded with silent
    // blocks (the core makes a packet for each block and one more).
    while (inFrames_ > 0 && blocks_ + 1 < kMinAdtsFrames)
        if (OSStatus st = Send(nullptr, 0, out); st != noErr) return st;
    if (OSStatus st = cores_.SendEnd(); st != noErr) return st;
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

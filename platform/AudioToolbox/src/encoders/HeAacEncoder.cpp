#include "encoders/HeAacEncoder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <utility>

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
#include "encoders/ps/Downmix.h"
#include "encoders/ps/PsEncoder.h"
#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/Downsampler.h"
#include "encoders/sbr/SbrEncoder.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"
#include "formats/RawDataBlock.h"

namespace ddat {

// Measured through ffmpeg's decoder (impulses, and noise by cross-correlation): where the
// input's first frame comes out.
const uint32_t kHeAacEncoderDelay = 3040;

namespace {

constexpr uint32_t kFrames = 2048;      // output frames per packet
constexpr uint32_t kCoreFrames = 1024;  // core frames per packet
constexpr uint32_t kMaxChannelBytes = 768;
constexpr uint32_t kMaxSbrBytes = 272;  // a fill element's most
// Where the SBR frames start relative to the core's packets, in output samples: the core's
// own delay of one packet, the decimator's, and 448 more (7 QMF slots) measured with click
// trains: from 352 to 576 the high band's onsets land within 0.2 ms of the core's.
constexpr uint32_t kSbrDelay = kFrames + sbr::Downsampler::kDelay + 448;

constexpr uint32_t kLadder[] = {12000, 16000, 20000, 24000, 28000, 32000, 36000,
                                40000, 48000, 56000, 64000, 72000, 80000, 96000};

// About what one channel's SBR data takes a packet at our settings: its share of the target
// until the running mean has measured it.
constexpr double kSbrBitsPerChannelFrame = 110;
// What the parametric stereo data adds to the mono element's, about.
constexpr double kPsBitsPerFrame = 40;
// The parametric stereo object type, in the explicit configuration.
constexpr uint32_t kPsObjectType = 29;
// The stereo parameters are measured half a lookahead ahead of the SBR frame (the decoder
// reaches each frame's values at its end, interpolating from the last frame's), and 6 slots
// earlier again for the hybrid filters' delay.
constexpr uint32_t kPsDelay = kSbrDelay - 512 - 384;

// SBR side information per packet for the core's bit rate, until measured.
double SbrBitsPerFrame(uint32_t coreChannels, bool ps) {
    return kSbrBitsPerChannelFrame * coreChannels + (ps ? kPsBitsPerFrame : 0);
}

class HeAacEncoder final : public AacSettings {
public:
    HeAacEncoder(double rate, uint32_t channels, bool ps)
        : AacSettings(0), rate_(rate), channels_(channels), ps_(ps), core_ch_(ps ? 1 : channels) {
        // About 32 kbit/s a channel (a stereo pair under parametric stereo), or the nearest the
        // ladder has below it.
        for (uint32_t b : Ladder())
            if (bitRate_ == 0 || b <= 32000 * core_ch_) bitRate_ = b;
    }
    ~HeAacEncoder() override { Close(); }

    AudioStreamBasicDescription OutputFormat() const override {
        AudioStreamBasicDescription d{};
        d.mSampleRate = rate_;
        d.mFormatID = ps_ ? kAudioFormatMPEG4AAC_HE_V2 : kAudioFormatMPEG4AAC_HE;
        d.mFormatFlags = ps_ ? kPsObjectType : kMPEG4Object_AAC_SBR;
        d.mFramesPerPacket = kFrames;
        d.mChannelsPerFrame = channels_;
        return d;
    }
    uint32_t MaxPacketBytes() const override { return kMaxChannelBytes * core_ch_ + kMaxSbrBytes; }

    std::vector<AudioValueRange> ApplicableBitRates() const override {
        std::vector<AudioValueRange> out;
        for (uint32_t b : Ladder()) out.push_back({double(b), double(b)});
        return out;
    }

    OSStatus Start() override;
    bool Started() const override { return cores_.IsOpen(); }

    AudioConverterPrimeInfo Priming() const override {
        return PrimingOf(kHeAacEncoderDelay, packets_ * kFrames, inFrames_, drained_);
    }
    std::vector<uint8_t> MagicCookie() const override;

    OSStatus Encode(const float* const* planes, uint32_t frames, PacketQueue& out) override;
    OSStatus Drain(PacketQueue& out) override;
    void Reset() override { Close(); }

private:
    std::vector<uint32_t> Ladder() const {
        return ps_ ? HeAacV2BitRates(rate_) : HeAacBitRates(rate_, channels_);
    }
    void Close() {
        cores_.Close();
        loop_.reset();
        sbr_.reset();
        ps_enc_.reset();
        downmix_.Reset();
        down_.clear();
        inFrames_ = packets_ = blocks_ = 0;
        sbrBits_ = 0;
        drained_ = false;
        core_.clear();
    }
    // No quality-driven mode: the high band's data does not follow a quality.
    uint32_t HighestMode() const override {
        return kAudioCodecBitRateControlMode_VariableConstrained;
    }
    OSStatus EncodeBlock(const float* const* planes, uint32_t frames, PacketQueue& out);
    OSStatus Collect(PacketQueue& out);
    void Emit(std::pair<std::vector<uint8_t>, std::vector<uint8_t>>& core, PacketQueue& out);

    double rate_;
    uint32_t channels_;
    bool ps_;           // stereo coded as a mono downmix and parametric stereo
    uint32_t core_ch_;  // the channels of the coded element

    LavcAacCores cores_;  // the core, and its fallback where the mode bounds a packet
    std::optional<RateLoop> loop_;
    std::unique_ptr<sbr::SbrEncoder> sbr_;
    std::unique_ptr<ps::PsEncoder> ps_enc_;
    ps::Downmix downmix_;
    std::vector<sbr::Downsampler> down_;
    // Core packets (the primary's and the fallback's) waiting for their SBR frame.
    std::deque<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> core_;
    double sbrBits_ = 0;  // running mean of SBR bits per packet
    const std::vector<uint8_t> silent_ = SilentAacBlock(core_ch_);
    uint64_t inFrames_ = 0, packets_ = 0, blocks_ = 0;
    bool drained_ = false;
};

std::vector<uint8_t> HeAacEncoder::MagicCookie() const {
    // Explicit signalling: SBR object, core rate, channels, output rate, then the LC core.
    EsDescriptorParams params;
    params.bufferSize = MaxPacketBytes();
    params.avgBitRate = params.maxBitRate = bitRate_;
    return BuildEsDescriptor(
        MakeExplicitSbrConfig(ps_, Mpeg4RateIndex(uint32_t(std::lround(rate_ / 2))), core_ch_,
                              Mpeg4RateIndex(uint32_t(std::lround(rate_)))),
        params);
}

OSStatus HeAacEncoder::Start() {
    if (cores_.IsOpen()) return noErr;
    const sbr::HeaderParams header = sbr::ChooseHeader(rate_, bitRate_ / core_ch_);
    sbr_ = std::make_unique<sbr::SbrEncoder>(rate_, core_ch_, header, kSbrDelay);
    if (!sbr_->Valid()) {
        Close();
        return kAudioConverterErr_FormatNotSupported;
    }
    if (ps_) {
        ps_enc_ = std::make_unique<ps::PsEncoder>(rate_, kPsDelay);
        sbr_->SetExtension([this](sbr::BitWriter* data) { return ps_enc_->Pop(data); });
    }
    down_.assign(core_ch_, sbr::Downsampler());
    sbrBits_ = SbrBitsPerFrame(core_ch_, ps_);

    loop_.emplace(mode_, bitRate_, rate_, kFrames, core_ch_);
    const OSStatus st = cores_.Open(
        rate_ / 2, core_ch_ == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO, kCoreFrames,
        [this](AVCodecContext& c) {
            // No fill element of its own: ours goes where its block ends.
            c.flags |= AV_CODEC_FLAG_BITEXACT;
            // The core codes up to the crossover; SBR takes over above it.
            c.cutoff = int(sbr_->Tables().kx * rate_ / 128);
            c.bit_rate = int64_t(loop_->CoreBitRate(sbrBits_));
        },
        true);
    if (st != noErr) Close();
    return st;
}

// Puts the SBR fill element between the core's channel element and its ID_END, the core's
// packet chosen and the block stuffed as the rate loop says.
void HeAacEncoder::Emit(std::pair<std::vector<uint8_t>, std::vector<uint8_t>>& core,
                        PacketQueue& out) {
    sbr::BitWriter element;
    sbr_->Pop(&element);
    sbrBits_ += (double(element.Bits()) - sbrBits_) / 16;
    const std::vector<uint8_t> block =
        MakeRatedPacket(*loop_, core.first, core.second, &element, MaxPacketBytes(), silent_);
    out.Push(block.data(), block.size());
    ++packets_;
}

OSStatus HeAacEncoder::Collect(PacketQueue& out) {
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> made;
    while (cores_.Receive(&made.first, &made.second)) core_.push_back(std::move(made));
    while (!core_.empty() && sbr_->Ready() > 0) {
        Emit(core_.front(), out);
        core_.pop_front();
    }
    return noErr;
}

OSStatus HeAacEncoder::EncodeBlock(const float* const* planes, uint32_t frames, PacketQueue& out) {
    // Every block is whole: a short last one is padded with silence; the samples are guarded.
    std::vector<float> block(size_t(kFrames) * (channels_ + 1), 0.0f);
    std::vector<const float*> rows(channels_);
    for (uint32_t c = 0; c < channels_; ++c) {
        float* dst = block.data() + size_t(c) * kFrames;
        if (planes) GuardSamples(planes[c], dst, frames);
        rows[c] = dst;
    }
    if (ps_) {
        // The stereo parameters first: the SBR frame that completes now carries them.
        ps_enc_->Push(rows[0], rows[1], kFrames);
        float* mono = block.data() + size_t(channels_) * kFrames;
        downmix_.Process(rows[0], rows[1], mono, kFrames);
        rows.assign(1, mono);
    }
    for (uint32_t c = 0; c < core_ch_; ++c) {
        float* core = cores_.Plane(c);
        if (!core) return kAudio_MemFullError;
        down_[c].Process(rows[c], kFrames, core);
    }
    sbr_->Push(rows.data(), kFrames);
    ++blocks_;
    // The core's rate is what the SBR data leaves of the packet's.
    if (OSStatus st = cores_.Send(loop_->CoreBitRate(sbrBits_)); st != noErr) return st;
    return Collect(out);
}

OSStatus HeAacEncoder::Encode(const float* const* planes, uint32_t frames, PacketQueue& out) {
    if (OSStatus st = Start(); st != noErr) return st;
    if (drained_ || frames == 0 || frames > kFrames) return kAudio_ParamError;
    inFrames_ += frames;
    return EncodeBlock(planes, frames, out);
}

OSStatus HeAacEncoder::Drain(PacketQueue& out) {
    if (drained_) return noErr;
    if (!cores_.IsOpen()) {
        drained_ = true;
        return noErr;
    }
    // Silent blocks until the packets reach past the input's end as the decoder shows it, and
    // make a stream (not an empty one) of kMinAdtsFrames at least.
    while (inFrames_ > 0 && ((blocks_ + 1) * kFrames < inFrames_ + kHeAacEncoderDelay ||
                             blocks_ + 1 < kMinAdtsFrames))
        if (OSStatus st = EncodeBlock(nullptr, 0, out); st != noErr) return st;
    if (OSStatus st = cores_.SendEnd(); st != noErr) return st;
    if (OSStatus st = Collect(out); st != noErr) return st;
    while (!core_.empty()) {
        if (ps_enc_) ps_enc_->Push(nullptr, nullptr, kFrames);
        sbr_->PushSilence(kFrames);
        if (OSStatus st = Collect(out); st != noErr) return st;
    }
    drained_ = true;
    return noErr;
}

}  // namespace

namespace {

// The ladder's rates from `lo` to `hi` that leave the core a rate it takes.
std::vector<uint32_t> LadderWithin(double rate, uint32_t lo, uint32_t hi, uint32_t coreChannels,
                                   bool ps) {
    const std::vector<uint32_t> core = AacBitRates(rate / 2, coreChannels);
    const double sbrRate = SbrBitsPerFrame(coreChannels, ps) * rate / kFrames;
    std::vector<uint32_t> out;
    for (uint32_t b : kLadder)
        if (b >= lo && b <= hi && b - sbrRate <= core.back()) out.push_back(b);
    return out;
}

}  // namespace

std::vector<uint32_t> HeAacBitRates(double rate, uint32_t channels) {
    // From where the replicated band still sounds (16 kbit/s mono, 24 stereo) to where plain
    // LC does better (64 mono, 96 stereo), within what the core reaches at its rate.
    const uint32_t lo = channels == 1 ? 16000 : 24000;
    const uint32_t hi = channels == 1 ? 64000 : 96000;
    return LadderWithin(rate, lo, hi, channels, false);
}

std::vector<uint32_t> HeAacV2BitRates(double rate) {
    // From 16 kbit/s, where a mono core still sounds, to 32. Measured on wide pink noise and
    // panned tones at 44.1 kHz: at 24 and 32 kbit/s parametric stereo keeps the band levels
    // closer than HE-AAC (0.56 against 0.72 dB at 32); from 36 up HE-AAC's two channels are
    // closer in band levels (0.63 against 0.76 dB) as well as in the image.
    return LadderWithin(rate, 16000, 32000, 1, true);
}

std::unique_ptr<AudioEncoder> MakeHeAacEncoder(const AudioStreamBasicDescription& out,
                                               OSStatus* status) {
    *status = kAudioConverterErr_FormatNotSupported;
    const bool ps = out.mFormatID == kAudioFormatMPEG4AAC_HE_V2;
    if (out.mFormatID != kAudioFormatMPEG4AAC_HE && !ps) return nullptr;
    if (out.mFormatFlags != 0 && out.mFormatFlags != (ps ? kPsObjectType : kMPEG4Object_AAC_SBR))
        return nullptr;
    // Parametric stereo codes a stereo pair only.
    if (ps && out.mChannelsPerFrame != 2) return nullptr;
    if (out.mFramesPerPacket != 0 && out.mFramesPerPacket != kFrames) return nullptr;
    if (out.mBytesPerPacket != 0 || out.mBitsPerChannel != 0) return nullptr;
    if (out.mChannelsPerFrame != 1 && out.mChannelsPerFrame != 2) return nullptr;
    if (out.mSampleRate != 32000 && out.mSampleRate != 44100 && out.mSampleRate != 48000)
        return nullptr;
    // A description we take, on a machine without the library that would encode it.
    if (OSStatus st = CodecLibraryStatus(); st != noErr) {
        *status = st;
        return nullptr;
    }
    *status = noErr;
    return std::make_unique<HeAacEncoder>(out.mSampleRate, out.mChannelsPerFrame, ps);
}

}  // namespace ddat

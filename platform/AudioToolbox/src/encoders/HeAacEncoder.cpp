#include "encoders/HeAacEncoder.h"

#include <algorithm>
#include <cmath>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "codecs/CodecLibrary.h"
#include "codecs/Cookies.h"
#include "encoders/AacBitRates.h"
#include "encoders/AacSettings.h"
#include "encoders/LavcAacCore.h"
#include "encoders/ps/Downmix.h"
#include "encoders/ps/PsEncoder.h"
#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/Downsampler.h"
#include "encoders/sbr/SbrEncoder.h"
#include "formats/EsDescriptor.h"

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
// trains: from 352 to 576 the high band's onsets land within 0.2 ms of the core's. Later
// frames spread less of a transient envelope back before its onset through the decoder's
// synthesis bank, but land some onsets late: at 512 the click test's worst came 3 ms late.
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
    bool Started() const override { return ctx_ != nullptr; }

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
        avcodec_free_context(&ctx_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        sbr_.reset();
        ps_enc_.reset();
        downmix_.Reset();
        down_.clear();
        inFrames_ = packets_ = blocks_ = 0;
        sbrBits_ = 0;
        pts_ = 0;
        drained_ = false;
        core_.clear();
    }
    // No quality-driven mode: the high band's data does not follow a quality.
    uint32_t HighestMode() const override {
        return kAudioCodecBitRateControlMode_VariableConstrained;
    }
    OSStatus EncodeBlock(const float* const* planes, uint32_t frames, PacketQueue& out);
    OSStatus Collect(PacketQueue& out);
    void Emit(const std::vector<uint8_t>& core, PacketQueue& out);

    double rate_;
    uint32_t channels_;
    bool ps_;           // stereo coded as a mono downmix and parametric stereo
    uint32_t core_ch_;  // the channels of the coded element

    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::unique_ptr<sbr::SbrEncoder> sbr_;
    std::unique_ptr<ps::PsEncoder> ps_enc_;
    ps::Downmix downmix_;
    std::vector<sbr::Downsampler> down_;
    std::deque<std::vector<uint8_t>> core_;  // core packets waiting for their SBR frame
    double sbrBits_ = 0;                     // running mean of SBR bits per packet
    int64_t pts_ = 0;
    uint64_t inFrames_ = 0, packets_ = 0, blocks_ = 0;
    bool drained_ = false;
};

std::vector<uint8_t> HeAacEncoder::MagicCookie() const {
    // Explicit signalling: SBR object, core rate, channels, output rate, then the LC core.
    sbr::BitWriter asc;
    asc.Put(ps_ ? kPsObjectType : kMPEG4Object_AAC_SBR, 5);
    asc.Put(Mpeg4RateIndex(uint32_t(std::lround(rate_ / 2))), 4);
    asc.Put(core_ch_, 4);
    asc.Put(Mpeg4RateIndex(uint32_t(std::lround(rate_))), 4);
    asc.Put(kMPEG4Object_AAC_LC, 5);
    asc.Put(0, 3);  // GASpecificConfig: 1024 frames, no core coder, no extension
    EsDescriptorParams params;
    params.bufferSize = MaxPacketBytes();
    params.avgBitRate = params.maxBitRate = bitRate_;
    return BuildEsDescriptor(asc.Bytes(), params);
}

OSStatus HeAacEncoder::Start() {
    if (ctx_) return noErr;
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

    const OSStatus st = OpenLavcAac(
        rate_ / 2, core_ch_ == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO, kCoreFrames,
        [this](AVCodecContext& c) {
            // No fill element of its own: ours goes where its block ends.
            c.flags |= AV_CODEC_FLAG_BITEXACT;
            // The core codes up to the crossover; SBR takes over above it.
            c.cutoff = int(sbr_->Tables().kx * rate_ / 128);
            c.bit_rate = int64_t(bitRate_ - sbrBits_ * rate_ / kFrames);
        },
        &ctx_, &frame_, &packet_);
    if (st != noErr) Close();
    return st;
}

// Puts the SBR fill element between the core's channel element and its ID_END.
void HeAacEncoder::Emit(const std::vector<uint8_t>& core, PacketQueue& out) {
    sbr::BitWriter element;
    sbr_->Pop(&element);
    // The block ends with ID_END (three set bits) and zero padding.
    size_t last = core.size() * 8;
    while (last > 0 && !((core[(last - 1) >> 3] >> (7 - ((last - 1) & 7))) & 1)) --last;
    sbr::BitWriter block;
    if (last >= 3) {
        block.Append(core.data(), last - 3);
        block.Append(element);
        sbrBits_ += (double(element.Bits()) - sbrBits_) / 16;
    } else {
        block.Append(core.data(), last);
    }
    block.Put(7, 3);  // ID_END
    out.Push(block.Bytes().data(), block.Bytes().size());
    ++packets_;
}

OSStatus HeAacEncoder::Collect(PacketQueue& out) {
    while (true) {
        const int r = avcodec_receive_packet(ctx_, packet_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) return kAudioConverterErr_UnspecifiedError;
        core_.emplace_back(packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_);
    }
    while (!core_.empty() && sbr_->Ready() > 0) {
        Emit(core_.front(), out);
        core_.pop_front();
    }
    return noErr;
}

OSStatus HeAacEncoder::EncodeBlock(const float* const* planes, uint32_t frames, PacketQueue& out) {
    if (av_frame_make_writable(frame_) < 0) return kAudio_MemFullError;
    // Every block is whole: a short last one is padded with silence, non-finite samples are 0.
    std::vector<float> block(size_t(kFrames) * (channels_ + 1), 0.0f);
    std::vector<const float*> rows(channels_);
    for (uint32_t c = 0; c < channels_; ++c) {
        float* dst = block.data() + size_t(c) * kFrames;
        for (uint32_t i = 0; planes && i < frames; ++i)
            dst[i] = std::isfinite(planes[c][i]) ? planes[c][i] : 0.0f;
        rows[c] = dst;
    }
    if (ps_) {
        // The stereo parameters first: the SBR frame that completes now carries them.
        ps_enc_->Push(rows[0], rows[1], kFrames);
        float* mono = block.data() + size_t(channels_) * kFrames;
        downmix_.Process(rows[0], rows[1], mono, kFrames);
        rows.assign(1, mono);
    }
    for (uint32_t c = 0; c < core_ch_; ++c)
        down_[c].Process(rows[c], kFrames, reinterpret_cast<float*>(frame_->extended_data[c]));
    sbr_->Push(rows.data(), kFrames);
    // The core's rate is what the SBR data leaves of the target.
    const double sbrRate = sbrBits_ * rate_ / kFrames;
    ctx_->bit_rate = int64_t(std::max(8000.0 * core_ch_, bitRate_ - sbrRate));
    frame_->pts = pts_;
    pts_ += kCoreFrames;
    ++blocks_;
    if (avcodec_send_frame(ctx_, frame_) < 0) return kAudioConverterErr_UnspecifiedError;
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
    if (!ctx_) {
        drained_ = true;
        return noErr;
    }
    // Silent blocks until the packets reach past the input's end as the decoder shows it.
    while ((blocks_ + 1) * kFrames < inFrames_ + kHeAacEncoderDelay)
        if (OSStatus st = EncodeBlock(nullptr, 0, out); st != noErr) return st;
    if (avcodec_send_frame(ctx_, nullptr) < 0) return kAudioConverterErr_UnspecifiedError;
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

#include "encoders/sbr/ChannelElement.h"

#include <AudioToolbox/AudioConverter.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "encoders/LavcAacCore.h"

namespace ddat::sbr {
namespace {

constexpr uint32_t kIdSce = 0, kIdCpe = 1, kIdLfe = 3;
// The LFE's band: the core codes to here, and its input is low-passed to it first, so that
// no transient sends it to short windows (which an LFE element may not use).
constexpr double kLfeHz = 120;

}  // namespace

ChannelElement::ChannelElement(ElementKind kind, uint32_t tag, uint32_t sbrDelay,
                               double sbrBitsGuess)
    : kind_(kind), tag_(tag), sbrDelay_(sbrDelay), sbrBits_(sbrBitsGuess) {}

ChannelElement::~ChannelElement() {
    avcodec_free_context(&ctx_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

OSStatus ChannelElement::Open(double rate, uint32_t bitRate) {
    rate_ = rate;
    bitRate_ = bitRate;
    if (HasSbr()) {
        sbr_ = std::make_unique<SbrEncoder>(rate, Channels(),
                                            ChooseHeader(rate, bitRate / Channels()), sbrDelay_);
        if (!sbr_->Valid()) return kAudioConverterErr_FormatNotSupported;
    } else {
        sbrBits_ = 0;
    }
    down_.assign(Channels(), Downsampler());
    return OpenLavcAac(
        rate / 2, Channels() == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO, kCoreFrames,
        [this](AVCodecContext& c) {
            // No fill element of its own: ours goes where its block ends.
            c.flags |= AV_CODEC_FLAG_BITEXACT;
            // The core codes up to the crossover; SBR takes over above it.
            c.cutoff = sbr_ ? int(sbr_->Tables().kx * rate_ / 128) : int(kLfeHz);
            c.bit_rate = int64_t(bitRate_ - sbrBits_ * rate_ / kFrames);
        },
        &ctx_, &frame_, &packet_);
}

void ChannelElement::SetExtension(std::function<bool(BitWriter*)> next) {
    if (sbr_) sbr_->SetExtension(std::move(next));
}

OSStatus ChannelElement::Push(const float* const* rows, int64_t pts) {
    if (av_frame_make_writable(frame_) < 0) return kAudio_MemFullError;
    std::vector<float> lfe;
    if (kind_ == ElementKind::kLfe) {
        // Two second-order sections (bilinear, Butterworth each) at the LFE's band.
        const double w = std::tan(M_PI * kLfeHz / rate_), k = w * w, q = std::sqrt(2.0) * w;
        const double a0 = 1 + q + k, b0 = k / a0, a1 = 2 * (k - 1) / a0, a2 = (1 - q + k) / a0;
        lfe.assign(rows[0], rows[0] + kFrames);
        for (int s = 0; s < 2; ++s) {
            double* z = lowpass_ + 2 * s;  // transposed direct form II
            for (float& v : lfe) {
                const double y = b0 * v + z[0];
                z[0] = 2 * b0 * v - a1 * y + z[1];
                z[1] = b0 * v - a2 * y;
                v = float(y);
            }
        }
    }
    std::vector<const float*> in(rows, rows + Channels());
    if (!lfe.empty()) in[0] = lfe.data();
    for (uint32_t c = 0; c < Channels(); ++c)
        down_[c].Process(in[c], kFrames, reinterpret_cast<float*>(frame_->extended_data[c]));
    if (sbr_) sbr_->Push(in.data(), kFrames);
    // The core's rate is what the SBR data leaves of the element's share.
    ctx_->bit_rate = int64_t(std::max(8000.0 * Channels(), bitRate_ - sbrBits_ * rate_ / kFrames));
    frame_->pts = pts;
    if (avcodec_send_frame(ctx_, frame_) < 0) return kAudioConverterErr_UnspecifiedError;
    return Receive();
}

void ChannelElement::PushSilence() {
    if (sbr_) sbr_->PushSilence(kFrames);
}

OSStatus ChannelElement::Flush() {
    if (avcodec_send_frame(ctx_, nullptr) < 0) return kAudioConverterErr_UnspecifiedError;
    return Receive();
}

OSStatus ChannelElement::Receive() {
    while (true) {
        const int r = avcodec_receive_packet(ctx_, packet_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) return kAudioConverterErr_UnspecifiedError;
        core_.emplace_back(packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_);
    }
    return noErr;
}

void ChannelElement::PopInto(BitWriter* block) {
    std::vector<uint8_t> core = std::move(core_.front());
    core_.pop_front();
    BitWriter element;
    if (sbr_) sbr_->Pop(&element);
    // The block ends with ID_END (three set bits) and zero padding.
    size_t last = core.size() * 8;
    while (last > 0 && !((core[(last - 1) >> 3] >> (7 - ((last - 1) & 7))) & 1)) --last;
    if (last < 3) return;
    // The core codes its element as the first of its kind: ours may be another, or the LFE.
    const uint32_t id = kind_ == ElementKind::kPair  ? kIdCpe
                        : kind_ == ElementKind::kLfe ? kIdLfe
                                                     : kIdSce;
    core[0] = uint8_t(id << 5 | tag_ << 1 | (core[0] & 1));
    block->Append(core.data(), last - 3);
    if (!sbr_) return;
    block->Append(element);
    sbrBits_ += (double(element.Bits()) - sbrBits_) / 16;
}

}  // namespace ddat::sbr

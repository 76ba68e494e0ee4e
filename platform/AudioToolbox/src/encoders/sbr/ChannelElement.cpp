#include "encoders/sbr/ChannelElement.h"

#include <AudioToolbox/AudioConverter.h>

#include <algorithm>
#include <cmath>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "formats/RawDataBlock.h"

namespace ddat::sbr {
namespace {

// The LFE's band: the core codes to here, and its input is low-passed to it first, so that
// no transient sends it to short windows (which an LFE element may not use).
constexpr double kLfeHz = 120;
// The boost core's rate over the primary's at first, for the attack blocks (LavcAacCore.h
// steers it from there): the core's short windows at the half rate are twice as long as LC's,
// and spread an onset's noise twice as far back.
constexpr double kAttackBoost = 2;

}  // namespace

ChannelElement::ChannelElement(ElementKind kind, uint32_t tag, uint32_t sbrDelay,
                               double sbrBitsGuess)
    : kind_(kind), tag_(tag), sbrDelay_(sbrDelay), sbrBits_(sbrBitsGuess) {}

OSStatus ChannelElement::Open(double rate, uint32_t bitRate, double coreBitRate) {
    rate_ = rate;
    if (kind_ != ElementKind::kLfe) {
        sbr_ = std::make_unique<SbrEncoder>(rate, Channels(),
                                            ChooseHeader(rate, bitRate / Channels()), sbrDelay_);
        if (!sbr_->Valid()) return kAudioConverterErr_FormatNotSupported;
    } else {
        sbrBits_ = 0;
    }
    down_.assign(Channels(), Downsampler());
    return cores_.Open(
        rate / 2, Channels() == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO, kCoreFrames,
        [this, coreBitRate](AVCodecContext& c) {
            // No fill element of its own: ours goes where its block ends.
            c.flags |= AV_CODEC_FLAG_BITEXACT;
            // The core codes up to the crossover; SBR takes over above it.
            c.cutoff = sbr_ ? int(sbr_->Tables().kx * rate_ / 128) : int(kLfeHz);
            c.bit_rate = int64_t(coreBitRate);
        },
        true, sbr_ ? kAttackBoost : 0);
}

void ChannelElement::SetExtension(std::function<bool(BitWriter*)> next) {
    if (sbr_) sbr_->SetExtension(std::move(next));
}

OSStatus ChannelElement::Push(const float* const* rows, double coreBitRate) {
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
    for (uint32_t c = 0; c < Channels(); ++c) {
        float* core = cores_.Plane(c);
        if (!core) return kAudio_MemFullError;
        down_[c].Process(in[c], kFrames, core);
    }
    if (sbr_) sbr_->Push(in.data(), kFrames);
    if (OSStatus st = cores_.Send(coreBitRate); st != noErr) return st;
    return Receive();
}

void ChannelElement::PushSilence() {
    if (sbr_) sbr_->PushSilence(kFrames);
}

OSStatus ChannelElement::Flush() {
    if (OSStatus st = cores_.SendEnd(); st != noErr) return st;
    return Receive();
}

OSStatus ChannelElement::Receive() {
    CorePackets made;
    while (cores_.Receive(&made)) core_.push_back(std::move(made));
    return noErr;
}

void ChannelElement::Pop(CorePackets* made, BitWriter* sbr) {
    *made = std::move(core_.front());
    core_.pop_front();
    sbr->Clear();
    if (!sbr_) return;
    sbr_->Pop(sbr);
    sbrBits_ += (double(sbr->Bits()) - sbrBits_) / 16;
}

void ChannelElement::AppendAs(const std::vector<uint8_t>& raw, BitWriter* block) const {
    size_t end = 0;
    if (raw.empty() || !FindAacEnd(raw, &end) || end < 7) return;
    const uint32_t id = kind_ == ElementKind::kPair  ? kAacIdCpe
                        : kind_ == ElementKind::kLfe ? kAacIdLfe
                                                     : kAacIdSce;
    std::vector<uint8_t> element = raw;
    element[0] = uint8_t(id << 5 | tag_ << 1 | (element[0] & 1));
    block->Append(element.data(), end);
}

}  // namespace ddat::sbr

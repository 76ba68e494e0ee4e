#include "encoders/HeAacEncoder.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "codecs/CodecLibrary.h"
#include "codecs/Cookies.h"
#include "encoders/AacBitRates.h"
#include "encoders/AacSettings.h"
#include "encoders/InputGuard.h"
#include "encoders/RateLoop.h"
#include "encoders/ps/Downmix.h"
#include "encoders/ps/PsEncoder.h"
#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/ChannelElement.h"
#include "encoders/sbr/Downsampler.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"
#include "formats/RawDataBlock.h"

namespace ddat {

// Measured through ffmpeg's decoder (impulses, and noise by cross-correlation): where the
// input's first frame comes out.
const uint32_t kHeAacEncoderDelay = 3040;

namespace {

constexpr uint32_t kFrames = sbr::ChannelElement::kFrames;
constexpr uint32_t kCoreFrames = sbr::ChannelElement::kCoreFrames;
constexpr uint32_t kMaxChannelBytes = 768;
constexpr uint32_t kMaxSbrBytes = 272;  // a fill element's most
// Where the SBR frames start relative to the core's packets, in output samples: the core's
// own delay of one packet, the decimator's, and 448 more (7 QMF slots) measured with click
// trains: from 352 to 576 the high band's onsets land within 0.2 ms of the core's. Later
// frames spread less of a transient envelope back before its onset through the decoder's
// synthesis bank, but land some onsets late: at 512 the click test's worst came 3 ms late.
constexpr uint32_t kSbrDelay = kFrames + sbr::Downsampler::kDelay + 448;

constexpr uint32_t kLadder[] = {12000,  16000,  20000,  24000,  28000, 32000, 36000,
                                40000,  48000,  56000,  64000,  72000, 80000, 96000,
                                112000, 128000, 144000, 160000, 192000};
// What the LFE of 5.1 takes from the target (its core codes to 120 Hz).
constexpr uint32_t kLfeBitRate = 4000;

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
        // About 32 kbit/s a channel (a stereo pair under parametric stereo; 5.1 at 128), or
        // the nearest the ladder has below it.
        const uint32_t want = channels == 6 ? 128000 : 32000 * core_ch_;
        for (uint32_t b : Ladder())
            if (bitRate_ == 0 || b <= want) bitRate_ = b;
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
    uint32_t MaxPacketBytes() const override {
        // 5.1: three elements with SBR data, and the LFE.
        return channels_ == 6 ? kMaxChannelBytes * 6 + 3 * kMaxSbrBytes
                              : kMaxChannelBytes * core_ch_ + kMaxSbrBytes;
    }

    std::vector<AudioValueRange> ApplicableBitRates() const override {
        std::vector<AudioValueRange> out;
        for (uint32_t b : Ladder()) out.push_back({double(b), double(b)});
        return out;
    }

    OSStatus Start() override;
    bool Started() const override { return !elements_.empty(); }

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
        elements_.clear();
        loop_.reset();
        ps_enc_.reset();
        downmix_.Reset();
        inFrames_ = packets_ = blocks_ = 0;
        drained_ = false;
    }
    // No quality-driven mode: the high band's data does not follow a quality.
    uint32_t HighestMode() const override {
        return kAudioCodecBitRateControlMode_VariableConstrained;
    }
    OSStatus EncodeBlock(const float* const* planes, uint32_t frames, PacketQueue& out);
    void Emit(PacketQueue& out);
    // What the core of element i is asked for, of the rate loop's core rate for the packet.
    double CoreShare(size_t i, double coreRate) const;
    // The SBR data of all elements a packet, about.
    double SbrBits() const;
    bool Ready() const {
        return std::all_of(elements_.begin(), elements_.end(),
                           [](const auto& e) { return e->Ready(); });
    }

    double rate_;
    uint32_t channels_;
    bool ps_;           // stereo coded as a mono downmix and parametric stereo
    uint32_t core_ch_;  // the channels of the coded elements

    // In the stream's order, which is our channels' order: C, L R, Ls Rs, LFE for 5.1.
    std::vector<std::unique_ptr<sbr::ChannelElement>> elements_;
    std::optional<RateLoop> loop_;
    std::unique_ptr<ps::PsEncoder> ps_enc_;
    ps::Downmix downmix_{rate_};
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
    if (!elements_.empty()) return noErr;
    using sbr::ElementKind;
    struct ElementPlan {
        ElementKind kind;
        uint32_t tag;
    };
    std::vector<ElementPlan> plan;
    if (channels_ == 6)
        plan = {{ElementKind::kSingle, 0},
                {ElementKind::kPair, 0},
                {ElementKind::kPair, 1},
                {ElementKind::kLfe, 0}};
    else
        plan = {{core_ch_ == 1 ? ElementKind::kSingle : ElementKind::kPair, 0}};
    for (const ElementPlan& s : plan) {
        const uint32_t ch = s.kind == ElementKind::kPair ? 2 : 1;
        elements_.push_back(std::make_unique<sbr::ChannelElement>(
            s.kind, s.tag, kSbrDelay, s.kind == ElementKind::kLfe ? 0 : SbrBitsPerFrame(ch, ps_)));
    }
    loop_.emplace(mode_, bitRate_, rate_, kFrames, channels_ == 6 ? 6 : core_ch_);
    const double coreRate = loop_->CoreBitRate(SbrBits());
    for (size_t i = 0; i < elements_.size(); ++i) {
        // The element's share of the target picks its SBR header. Under parametric stereo the
        // mono core takes a stereo pair's header, its crossover as low: at 24 and 32 kbit/s the
        // header of a mono stream at the whole rate (6.6 and 8 kHz) widens the core past what it
        // codes cleanly, and clicks ring before their onset between 4.5 and 8 kHz.
        const uint32_t share = uint32_t(std::lround(CoreShare(i, bitRate_) / (ps_ ? 2 : 1)));
        if (OSStatus st = elements_[i]->Open(rate_, share, CoreShare(i, coreRate)); st != noErr) {
            Close();
            return st;
        }
    }
    if (ps_) {
        ps_enc_ = std::make_unique<ps::PsEncoder>(rate_, kPsDelay);
        elements_[0]->SetExtension([this](sbr::BitWriter* data) { return ps_enc_->Pop(data); });
    }
    return noErr;
}

double HeAacEncoder::SbrBits() const {
    double bits = 0;
    for (const auto& e : elements_) bits += e->SbrBits();
    return bits;
}

double HeAacEncoder::CoreShare(size_t i, double rate) const {
    if (elements_.size() == 1) return rate;
    // 5.1: the LFE's bits off the top, the full-range channels sharing the rest equally.
    if (i + 1 == elements_.size()) return kLfeBitRate;
    return (rate - kLfeBitRate) * elements_[i]->Channels() / 5;
}

// Each element with its SBR fill element after it, then ID_END; the cores' packets chosen and
// the block stuffed as the rate loop says.
void HeAacEncoder::Emit(PacketQueue& out) {
    CorePackets made;
    sbr::BitWriter sbr;
    std::vector<uint8_t> block;
    if (elements_.size() == 1) {
        elements_[0]->Pop(&made, &sbr);
        block = MakeRatedPacket(*loop_, made, &sbr, MaxPacketBytes(), silent_);
    } else {
        // The elements assembled four ways: from the primary cores, from the fallbacks,
        // silent, and boosted (the boost cores' where an element has an attack block), each
        // element followed by its SBR data.
        sbr::BitWriter ways[4];
        bool fallbacks = true, boosts = false, transient = false;
        for (const auto& e : elements_) {
            e->Pop(&made, &sbr);
            fallbacks = fallbacks && !made.fallback.empty();
            boosts = boosts || !made.boost.empty();
            transient = transient || made.transient;
            e->AppendAs(made.primary, &ways[0]);
            e->AppendAs(made.fallback, &ways[1]);
            e->AppendAs(SilentAacBlock(e->Channels()), &ways[2]);
            e->AppendAs(made.boost.empty() ? made.primary : made.boost, &ways[3]);
            for (sbr::BitWriter& w : ways) w.Append(sbr);
        }
        std::vector<uint8_t> blocks[4];
        for (int i = 0; i < 4; ++i) {
            ways[i].Put(kAacIdEnd, 3);
            blocks[i] = ways[i].Bytes();
        }
        CorePackets all{std::move(blocks[0]),
                        fallbacks ? std::move(blocks[1]) : std::vector<uint8_t>{},
                        boosts ? std::move(blocks[3]) : std::vector<uint8_t>{}, transient};
        block = MakeRatedPacket(*loop_, all, nullptr, MaxPacketBytes(), blocks[2]);
    }
    out.Push(block.data(), block.size());
    ++packets_;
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
        float* mono = block.data() + size_t(channels_) * kFrames;
        downmix_.Process(rows[0], rows[1], mono, kFrames);
        ps_enc_->Push(rows[0], rows[1], mono, kFrames);
        rows.assign(1, mono);
    }
    ++blocks_;
    // The cores' rate is what the SBR data leaves of the packet's.
    const double coreRate = loop_->CoreBitRate(SbrBits());
    size_t first = 0;
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (OSStatus st = elements_[i]->Push(rows.data() + first, CoreShare(i, coreRate));
            st != noErr)
            return st;
        first += elements_[i]->Channels();
    }
    while (Ready()) Emit(out);
    return noErr;
}

OSStatus HeAacEncoder::Encode(const float* const* planes, uint32_t frames, PacketQueue& out) {
    if (OSStatus st = Start(); st != noErr) return st;
    if (drained_ || frames == 0 || frames > kFrames) return kAudio_ParamError;
    inFrames_ += frames;
    return EncodeBlock(planes, frames, out);
}

OSStatus HeAacEncoder::Drain(PacketQueue& out) {
    if (drained_) return noErr;
    if (elements_.empty()) {
        drained_ = true;
        return noErr;
    }
    // Silent blocks until the packets reach past the input's end as the decoder shows it, and
    // make a stream (not an empty one) of kMinAdtsFrames at least.
    while (inFrames_ > 0 && ((blocks_ + 1) * kFrames < inFrames_ + kHeAacEncoderDelay ||
                             blocks_ + 1 < kMinAdtsFrames))
        if (OSStatus st = EncodeBlock(nullptr, 0, out); st != noErr) return st;
    for (auto& e : elements_)
        if (OSStatus st = e->Flush(); st != noErr) return st;
    while (Ready()) Emit(out);
    while (elements_[0]->Waiting()) {
        if (ps_enc_) ps_enc_->Push(nullptr, nullptr, nullptr, kFrames);
        for (auto& e : elements_) e->PushSilence();
        while (Ready()) Emit(out);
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
    // 5.1 as broadcast codes it: 96 to 192 kbit/s.
    if (channels == 6) return LadderWithin(rate, 96000, 192000, 6, false);
    // From where the replicated band still sounds (16 kbit/s mono, 24 stereo; 12 and 16 up to
    // 24 kHz, where it is narrow) to where plain LC does better (64 mono, 96 stereo), within
    // what the core reaches at its rate.
    const bool narrow = rate <= 24000;
    const uint32_t lo = channels == 1 ? (narrow ? 12000 : 16000) : (narrow ? 16000 : 24000);
    const uint32_t hi = channels == 1 ? (narrow ? 32000 : 64000) : (narrow ? 48000 : 96000);
    return LadderWithin(rate, lo, hi, channels, false);
}

std::vector<uint32_t> HeAacV2BitRates(double rate) {
    // From 16 kbit/s, where a mono core still sounds, to 32. Measured on wide pink noise and
    // panned tones at 44.1 kHz: at 24 and 32 kbit/s parametric stereo keeps the band levels
    // closer than HE-AAC (0.56 against 0.72 dB at 32); from 36 up HE-AAC's two channels are
    // closer in band levels (0.63 against 0.76 dB) as well as in the image. The noise-to-mask
    // ratio on synthesised music at 48 kHz (bench/aac_quality) agrees: at 40 and 48 kbit/s
    // HE-AAC is 1.8 and 2.0 dB lower on average, so the ladder stops at 32.
    return LadderWithin(rate, 16000, 32000, 1, true);
}

bool IsHeAacRate(double rate) {
    for (double r : kHeAacRates)
        if (rate == r) return true;
    return false;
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
    if (out.mChannelsPerFrame != 1 && out.mChannelsPerFrame != 2 && out.mChannelsPerFrame != 6)
        return nullptr;
    if (!IsHeAacRate(out.mSampleRate)) return nullptr;
    // A description we take, on a machine without the library that would encode it.
    if (OSStatus st = CodecLibraryStatus(); st != noErr) {
        *status = st;
        return nullptr;
    }
    *status = noErr;
    return std::make_unique<HeAacEncoder>(out.mSampleRate, out.mChannelsPerFrame, ps);
}

}  // namespace ddat

#include "codecs/PacketDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "codecs/ChannelFold.h"
#include "codecs/ChannelLabels.h"
#include "codecs/CodecInfo.h"
#include "codecs/CodecLibrary.h"
#include "codecs/Cookies.h"
#include "codecs/SampleConvert.h"
#include "formats/Adts.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/MpegAudio.h"

namespace ddat {
namespace {

constexpr OSStatus kFormatUnsupported = 0x666D743F;  // 'fmt?'
// The longest packet any codec here decodes to (FLAC's 65535-frame blocks, with room).
constexpr uint32_t kMaxConcealedFrames = 1u << 17;

bool IsAac(AudioFormatID id) {
    return id == kAudioFormatMPEG4AAC || id == kAudioFormatMPEG4AAC_HE ||
           id == kAudioFormatMPEG4AAC_HE_V2;
}

bool IsMpegAudio(AudioFormatID id) {
    return id == kAudioFormatMPEGLayer1 || id == kAudioFormatMPEGLayer2 ||
           id == kAudioFormatMPEGLayer3;
}

}  // namespace

std::unique_ptr<PacketDecoder> PacketDecoder::Create(const AudioStreamBasicDescription& format,
                                                     const void* cookie, size_t cookieSize,
                                                     OSStatus* status) {
    if (status) *status = kFormatUnsupported;
    const CodecInfo* info = FindCodecInfo(format.mFormatID);
    if (!info || !info->decodable() || format.mChannelsPerFrame > 64) return nullptr;
    if (OSStatus st = CodecLibraryStatus(); st != noErr) {
        if (status) *status = st;
        return nullptr;
    }
    std::unique_ptr<PacketDecoder> d(new PacketDecoder);
    d->codec_ = info;
    d->formatID_ = format.mFormatID;
    if (!DecoderConfigFromCookie(format, static_cast<const uint8_t*>(cookie), cookieSize,
                                 d->config_))
        return nullptr;

    d->coreRate_ = format.mSampleRate;
    d->coreChannels_ = format.mChannelsPerFrame;
    if (format.mFormatID == kAudioFormatDVIIntelIMA ||
        format.mFormatID == kAudioFormatMicrosoftADPCM)
        d->blockAlign_ = format.mBytesPerPacket;
    if (IsAac(format.mFormatID)) {
        AudioSpecificConfig asc;
        if (!ParseAudioSpecificConfig(d->config_.data(), d->config_.size(), asc)) return nullptr;
        d->coreRate_ = asc.sampleRate;
        d->sbr_ = asc.sbr;
        d->ps_ = asc.ps;
        if (asc.channelConfig) d->coreChannels_ = Mpeg4ChannelCount(asc.channelConfig);
        uint8_t header[kAdtsHeaderSize];
        d->cookieConfig_ = asc;
        d->cookieHeader_ = MakeAdtsHeader(asc, kAdtsHeaderSize + 1, header);
    }
    uint32_t frames = format.mFramesPerPacket ? format.mFramesPerPacket : info->framesPerPacket;
    // A damaged header may claim any packet length; no codec here has packets above 64 Ki
    // frames (FLAC's limit), and a real longer one still gets room as it is decoded.
    frames = std::min<uint32_t>(frames, 65536);
    if (!d->Open()) return nullptr;

    d->sampleRate_ = d->ctx_->sample_rate > 0 ? d->ctx_->sample_rate : format.mSampleRate;
    d->channels_ = d->ctx_->ch_layout.nb_channels > 0
                       ? static_cast<uint32_t>(d->ctx_->ch_layout.nb_channels)
                       : format.mChannelsPerFrame;
    if (d->channels_ == 0) return nullptr;
    if (IsAac(format.mFormatID) && frames == 2048 && !d->sbr_) frames = 1024;  // core frames
    d->rateFactor_ = SbrRateFactor(d->coreRate_, d->sampleRate_);
    if (IsAac(format.mFormatID) && d->rateFactor_ == 2 && frames <= 1024) frames *= 2;
    d->defaultFrames_ = frames;
    if (d->ctx_->ch_layout.nb_channels == static_cast<int>(d->channels_)) {
        d->labels_ = ChannelLabelsOf(d->ctx_->ch_layout);
    } else {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, static_cast<int>(d->channels_));
        d->labels_ = ChannelLabelsOf(layout);
        av_channel_layout_uninit(&layout);
    }
    d->layoutTag_ = LayoutTagForLabels(d->labels_);
    d->Reserve(std::max<uint32_t>(frames, 4096));
    if (status) *status = 0;
    return d;
}

void PacketDecoder::Quiet() {
    ctx_->log_level_offset = AV_LOG_DEBUG - AV_LOG_ERROR;
}

bool PacketDecoder::Open() {
    const AVCodec* codec =
        codec_->avDecoder ? avcodec_find_decoder_by_name(codec_->avDecoder) : nullptr;
    if (!codec) {
        const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(codec_->avCodec);
        codec = desc ? avcodec_find_decoder(desc->id) : nullptr;
    }
    if (!codec) return false;
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) return false;
    if (!config_.empty()) {
        ctx_->extradata =
            static_cast<uint8_t*>(av_mallocz(config_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx_->extradata) return false;
        std::memcpy(ctx_->extradata, config_.data(), config_.size());
        ctx_->extradata_size = static_cast<int>(config_.size());
    }
    // The codecs that learn their format from the stream only need a hint.
    // A rate no int holds is the file's nonsense; the stream then says its own.
    if (coreRate_ > 0 && coreRate_ < 1e9) ctx_->sample_rate = static_cast<int>(coreRate_ + 0.5);
    if (coreChannels_ > 0 && formatID_ != kAudioFormatAMR && formatID_ != kAudioFormatAMR_WB)
        av_channel_layout_default(&ctx_->ch_layout, static_cast<int>(coreChannels_));
    // Block codecs (ADPCM) learn their block size from the stream description.
    if (blockAlign_ > 0 && blockAlign_ < (1u << 30)) {
        ctx_->block_align = static_cast<int>(blockAlign_);
        ctx_->bits_per_coded_sample = 4;
    }
    ctx_->thread_count = 1;
    // Priming (Opus's pre-skip) is dropped by the reader, which knows where a seek lands.
    ctx_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    return avcodec_open2(ctx_, codec, nullptr) >= 0;
}

PacketDecoder::~PacketDecoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}

void PacketDecoder::Reserve(size_t frames) {
    const size_t need = frames * std::max<uint32_t>(channels_, 1);
    if (output_.size() < need) output_.resize(need);
}

// Where frames [at, at + frames) of this packet go: the caller's buffer while they fit there,
// else our own, taking along those already written.
float* PacketDecoder::Room(size_t at, size_t frames) {
    const size_t channels = std::max<uint32_t>(channels_, 1);
    if (external_ && at + frames > externalFrames_) {
        Reserve(at + frames);
        std::copy_n(external_, at * channels, output_.data());
        external_ = nullptr;
    }
    if (external_) return external_ + at * channels;
    Reserve(at + frames);
    return output_.data() + at * channels;
}

void PacketDecoder::AdoptFormat(const AVFrame* frame) {
    formatKnown_ = true;
    if (frame->ch_layout.nb_channels <= 0 || frame->sample_rate <= 0) return;
    channels_ = static_cast<uint32_t>(frame->ch_layout.nb_channels);
    sampleRate_ = frame->sample_rate;
    labels_ = ChannelLabelsOf(frame->ch_layout);
    layoutTag_ = LayoutTagForLabels(labels_);
    // Implicit signalling: the decoder runs at double rate once it finds SBR. (A mono stream
    // with SBR comes out as two channels either way: the decoder is ready for PS.)
    rateFactor_ = SbrRateFactor(coreRate_, sampleRate_);
    if (IsAac(formatID_) && rateFactor_ == 2) sbr_ = true;
    if (frame->nb_samples > 0) defaultFrames_ = static_cast<uint32_t>(frame->nb_samples);
}

uint32_t PacketDecoder::Append(const AVFrame* frame, uint32_t at) {
    if (!formatKnown_) AdoptFormat(frame);
    // The AAC decoder names the profile once it meets SBR or PS data in the stream.
    if (ctx_->profile == FF_PROFILE_AAC_HE) sbr_ = true;
    if (ctx_->profile == FF_PROFILE_AAC_HE_V2) sbr_ = ps_ = true;
    const uint32_t n = frame->nb_samples > 0 ? static_cast<uint32_t>(frame->nb_samples) : 0;
    if (frame->sample_rate > 0) packetRate_ = frame->sample_rate;
    float* out = Room(at, n);
    const int have = frame->ch_layout.nb_channels;
    if (have > 0 && static_cast<uint32_t>(have) != channels_) {
        // The stream changed its channel count: its frames keep the count it opened with.
        const uint32_t in = static_cast<uint32_t>(have);
        refold_.resize(static_cast<size_t>(n) * in);
        ConvertToInterleavedFloat(frame, refold_.data(), in);
        FoldChannels(refold_.data(), in, out, channels_, n);
    } else {
        ConvertToInterleavedFloat(frame, out, channels_);
    }
    return at + n;
}

// The frames of a packet decoded at another rate than the stream's, to as many as the packet
// holds at the stream's rate (its length in the index, else in proportion), by linear
// interpolation that runs on across the packets of one rate: a stream that changes its rate
// keeps its timeline.
uint32_t PacketDecoder::Resample(uint32_t frames, uint32_t packetFrames) {
    const uint32_t rate = uint32_t(packetRate_);
    const double opening = std::round(sampleRate_);
    uint32_t want = 0;
    if (packetFrames > 0) {
        want = uint32_t(std::min(double(packetFrames) * rateFactor_, double(kMaxConcealedFrames)));
    } else {
        const uint64_t scaled = uint64_t(frames) * uint64_t(opening) + rateCarry_;
        rateCarry_ = scaled % rate;
        want = uint32_t(std::min<uint64_t>(scaled / rate, kMaxConcealedFrames));
    }
    const size_t ch = std::max<uint32_t>(channels_, 1);
    // The frame before this packet's first, from the packet before at the same rate.
    const bool goesOn = resampleRate_ == rate && held_.size() == ch;
    if (!goesOn) {
        held_.assign(Output(), Output() + ch);
        phase_ = 0;
    }
    resample_.resize((size_t(frames) + 1) * ch);
    std::copy_n(held_.data(), ch, resample_.data());
    std::copy_n(Output(), size_t(frames) * ch, resample_.data() + ch);
    float* out = Room(0, want);
    // Input position of each output frame, counted from the held frame.
    const double step = rate / opening;
    for (uint32_t j = 0; j < want; ++j) {
        const double x = std::clamp(1 + phase_ + j * step, 0.0, double(frames));
        const uint32_t i0 = std::min(uint32_t(x), frames);
        const uint32_t i1 = std::min(i0 + 1, frames);
        const float t = float(x - i0);
        const float* a = resample_.data() + size_t(i0) * ch;
        const float* b = resample_.data() + size_t(i1) * ch;
        for (size_t c = 0; c < ch; ++c) out[size_t(j) * ch + c] = a[c] + t * (b[c] - a[c]);
    }
    phase_ = std::clamp(phase_ + want * step - frames, -1.0, 1.0);
    held_.assign(resample_.end() - long(ch), resample_.end());
    resampleRate_ = rate;
    return want;
}

// AAC: bytes of a header to put before the packet: the cookie's configuration again, for a
// plain packet after one that reconfigured the decoder with its own ADTS header.
size_t PacketDecoder::AdtsLead(const uint8_t* data, size_t size) {
    if (!IsAac(formatID_)) return 0;
    AdtsHeader h;
    if (size > kAdtsHeaderSize && ParseAdtsHeader(data, h) && h.frameBytes == size) {
        inBand_ = true;
        return 0;
    }
    if (!inBand_ || !cookieHeader_) return 0;
    uint8_t header[kAdtsHeaderSize];
    if (!MakeAdtsHeader(cookieConfig_, uint32_t(size + kAdtsHeaderSize), header)) return 0;
    std::memcpy(input_.data(), header, kAdtsHeaderSize);
    inBand_ = false;
    return kAdtsHeaderSize;
}

uint32_t PacketDecoder::Conceal(uint32_t packetFrames) {
    ++concealed_;
    uint32_t n = defaultFrames_;
    if (packetFrames > 0) {
        // No codec's packet is longer; a damaged table's claim gets that much silence.
        n = static_cast<uint32_t>(
            std::min(double(packetFrames) * rateFactor_, double(kMaxConcealedFrames)));
    }
    std::fill_n(Room(0, n), static_cast<size_t>(n) * channels_, 0.0f);
    return n;
}

uint32_t PacketDecoder::Decode(const void* data, size_t size, uint32_t packetFrames) {
    return DecodeInto(data, size, packetFrames, nullptr, 0);
}

uint32_t PacketDecoder::DecodeInto(const void* data, size_t size, uint32_t packetFrames,
                                   float* into, size_t capacity) {
    external_ = into;
    externalFrames_ = into ? capacity : 0;
    if (size == 0 || size > (1u << 28)) return Conceal(packetFrames);
    if (input_.size() < size + kAdtsHeaderSize + AV_INPUT_BUFFER_PADDING_SIZE)
        input_.resize(size + kAdtsHeaderSize + AV_INPUT_BUFFER_PADDING_SIZE);
    const size_t lead = AdtsLead(static_cast<const uint8_t*>(data), size);
    std::memcpy(input_.data() + lead, data, size);
    std::memset(input_.data() + lead + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->data = input_.data();
    packet_->size = static_cast<int>(lead + size);

    // MPEG audio at another rate than the frame before starts as a stream of its own: the
    // synthesis filters would carry the other rate's samples into it.
    MpegHeader h;
    const uint32_t before = mpegRate_;
    mpegRate_ = IsMpegAudio(formatID_) && size >= kMpegHeaderSize &&
                        ParseMpegHeader(static_cast<const uint8_t*>(data), h)
                    ? h.sampleRate
                    : 0;
    if (before != 0 && mpegRate_ != 0 && mpegRate_ != before) avcodec_flush_buffers(ctx_);
    avcodec_send_packet(ctx_, packet_);
    uint32_t frames = 0;
    packetRate_ = 0;
    for (;;) {
        const int ret = avcodec_receive_frame(ctx_, frame_);
        if (ret < 0) break;  // EAGAIN: the packet is used up; other errors: damaged
        frames = Append(frame_, frames);
        av_frame_unref(frame_);
    }
    packet_->data = nullptr;
    packet_->size = 0;
    const bool first = !primed_;
    primed_ = true;
    if (frames == 0 && first && codec_->firstPacketPrimes) {
        // Its length in silence, so that what follows comes where the packet index puts it.
        const uint32_t n = std::min(packetFrames * rateFactor_, kMaxConcealedFrames);
        std::fill_n(Room(0, n), static_cast<size_t>(n) * channels_, 0.0f);
        return n;
    }
    // A packet that gave nothing was damaged (these decoders have no delay).
    if (frames == 0) return Conceal(packetFrames);
    // The MPEG audio decoder gives the first frame of a new rate the rate before: the
    // frame's header says it.
    if (mpegRate_ != 0) packetRate_ = int(mpegRate_);
    if (packetRate_ > 0 && formatKnown_ && packetRate_ != int(sampleRate_ + 0.5))
        return Resample(frames, packetFrames);
    resampleRate_ = 0;
    return frames;
}

void PacketDecoder::Reset() {
    external_ = nullptr;  // the caller's buffer is only lent for one packet
    primed_ = false;
    resampleRate_ = 0;
    avcodec_flush_buffers(ctx_);
}

}  // namespace ddat

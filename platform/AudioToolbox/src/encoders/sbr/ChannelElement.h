// One channel element of an HE-AAC stream: a mono SCE or a stereo CPE, each with its core
// (libavcodec's LC encoder at half the rate, over our decimator) and its SBR encoder, or the
// LFE, core alone. Its packets are the element's bits as they go into the raw data block,
// followed by its SBR fill element.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/Downsampler.h"
#include "encoders/sbr/SbrEncoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace ddat::sbr {

enum class ElementKind { kSingle, kPair, kLfe };

class ChannelElement {
public:
    static constexpr uint32_t kFrames = 2048;      // output frames a packet
    static constexpr uint32_t kCoreFrames = 1024;  // core frames a packet

    // `tag`: the element_instance_tag; `sbrDelay`: the SBR encoder's silence ahead of the input
    // (where its frames start against the core's packets); `sbrBitsGuess`: what the SBR data
    // takes a packet until measured.
    ChannelElement(ElementKind kind, uint32_t tag, uint32_t sbrDelay, double sbrBitsGuess);
    ~ChannelElement();
    ChannelElement(const ChannelElement&) = delete;
    ChannelElement& operator=(const ChannelElement&) = delete;

    // Opens the core and the SBR encoder at output rate `rate` for `bitRate` (the element's
    // share of the target, SBR data included). 'fmt?' when either cannot be made.
    OSStatus Open(double rate, uint32_t bitRate);
    // For a single element under parametric stereo: where each SBR frame's stereo data comes
    // from.
    void SetExtension(std::function<bool(BitWriter*)> next);
    uint32_t Channels() const { return kind_ == ElementKind::kPair ? 2 : 1; }
    bool HasSbr() const { return kind_ != ElementKind::kLfe; }

    // One block of kFrames output frames, a row a channel (null rows: silence); the core takes
    // it at `pts` (in core frames).
    OSStatus Push(const float* const* rows, int64_t pts);
    // The SBR encoder's silence after the end, while packets wait for their frames.
    void PushSilence();
    // The core's last packets.
    OSStatus Flush();
    // A core packet and, with SBR, its frame are ready; a core packet waits.
    bool Ready() const { return !core_.empty() && (!sbr_ || sbr_->Ready() > 0); }
    bool Waiting() const { return !core_.empty(); }
    // Appends the next packet's element (the core's block short of its ID_END, with this
    // element's id and tag) and its SBR fill element to `block`.
    void PopInto(BitWriter* block);

private:
    OSStatus Receive();

    ElementKind kind_;
    uint32_t tag_;
    uint32_t sbrDelay_;
    double rate_ = 0;
    double bitRate_ = 0;
    double sbrBits_;  // running mean of SBR bits a packet
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::unique_ptr<SbrEncoder> sbr_;
    std::vector<Downsampler> down_;
    double lowpass_[4] = {};                 // the LFE's two low-pass sections, their state
    std::deque<std::vector<uint8_t>> core_;  // core packets waiting for their SBR frame
};

}  // namespace ddat::sbr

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
#include <utility>
#include <vector>

#include "encoders/LavcAacCore.h"
#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/Downsampler.h"
#include "encoders/sbr/SbrEncoder.h"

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

    // Opens the SBR encoder at output rate `rate` for `bitRate` (the element's share of the
    // target, SBR data included), and the core (with its fallback) asked for `coreBitRate`
    // at first. 'fmt?' when either cannot be made.
    OSStatus Open(double rate, uint32_t bitRate, double coreBitRate);
    // For a single element under parametric stereo: where each SBR frame's stereo data comes
    // from.
    void SetExtension(std::function<bool(BitWriter*)> next);
    uint32_t Channels() const { return kind_ == ElementKind::kPair ? 2 : 1; }
    // The running mean of its SBR data a packet (0 for the LFE).
    double SbrBits() const { return sbrBits_; }

    // One block of kFrames output frames, a row a channel; the core asked for `coreBitRate`.
    OSStatus Push(const float* const* rows, double coreBitRate);
    // The SBR encoder's silence after the end, while packets wait for their frames.
    void PushSilence();
    // The core's last packets.
    OSStatus Flush();
    // A core packet and, with SBR, its frame are ready; a core packet waits.
    bool Ready() const { return !core_.empty() && (!sbr_ || sbr_->Ready() > 0); }
    bool Waiting() const { return !core_.empty(); }
    // The next packet: what the cores made of the block, and the SBR fill element that goes
    // after the element (empty for the LFE).
    void Pop(CorePackets* made, BitWriter* sbr);
    // Appends the elements of a raw data block of this element's channels (short of its
    // ID_END) to `block`, as this element: its id (the core codes it as the first of its
    // kind, or as an SCE where it is the LFE) and tag.
    void AppendAs(const std::vector<uint8_t>& raw, BitWriter* block) const;

private:
    OSStatus Receive();

    ElementKind kind_;
    uint32_t tag_;
    uint32_t sbrDelay_;
    double rate_ = 0;
    double sbrBits_;  // running mean of SBR bits a packet
    LavcAacCores cores_;
    std::unique_ptr<SbrEncoder> sbr_;
    std::vector<Downsampler> down_;
    double lowpass_[4] = {};  // the LFE's two low-pass sections, their state
    // Core packets waiting for their SBR frame.
    std::deque<CorePackets> core_;
};

}  // namespace ddat::sbr

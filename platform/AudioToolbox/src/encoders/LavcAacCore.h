// libavcodec's native AAC-LC encoder as both our AAC encoders drive it: the LC encoder itself,
// and the core of HE-AAC under our own SBR and parametric stereo.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace ddat {

// Allocates *ctx, *frame and *packet, gives the context what both encoders share (planar
// float at `rate`, the channels of `layout`, LC, the encoder's notes below the default log
// level), lets `configure` add the rest (bit rate, cutoff, flags), opens it with the encoder's
// private `options` (name, value) and sizes the frame for blocks of `frames`. On failure all
// three are freed again: kAudio_MemFullError when memory ran out, 'fmt?' when the encoder
// takes neither the settings nor that block.
using LavcOptions = std::vector<std::pair<const char*, const char*>>;
OSStatus OpenLavcAac(double rate, uint64_t layout, uint32_t frames,
                     const std::function<void(AVCodecContext&)>& configure, AVCodecContext** ctx,
                     AVFrame** frame, AVPacket** packet, const LavcOptions& options = {});

// The core run twice in step on the same blocks: the primary at the rate the rate loop asks
// for, and (when asked for) a fallback at half the opening rate, so that a packet whose primary
// would take more bits than the stream has room for can take the fallback's instead. The primary's
// search does not go below about 15 kbit/s a channel at 22.05 kHz whatever it is asked (tones,
// speech), so the fallback searches with the encoder's fast coder, which follows the rate down.
// Both are opened with the same settings otherwise, so that their psychoacoustic model makes the
// same window choices and their packets follow each other in one stream.
//
// The fallback codes without mid/side stereo. The encoder writes each scalefactor as its
// difference from the one before (at most 60 either way, or it aborts the process), and the
// fast coder leaves bands marked as coded whose values all quantise to zero. Its mid/side search
// moves a band's scalefactor to within 60 of such a band; the codebook search then drops the
// band, and the next coded one can be 61 or more from the one before it (seen on a short-window
// frame of a channel that is almost silent). Without mid/side nothing moves a scalefactor after
// the coder, which holds all of a channel's within 60 of each other. The primary's search
// removes such bands itself, keeping the difference, before mid/side looks at them.
class LavcAacCores {
public:
    LavcAacCores() = default;
    LavcAacCores(const LavcAacCores&) = delete;
    LavcAacCores& operator=(const LavcAacCores&) = delete;
    ~LavcAacCores() { Close(); }

    // OpenLavcAac for the primary, and the fallback with the same settings.
    OSStatus Open(double rate, uint64_t layout, uint32_t frames,
                  const std::function<void(AVCodecContext&)>& configure, bool fallback);
    void Close();
    bool IsOpen() const { return ctx_[0] != nullptr; }
    AVCodecContext* Primary() const { return ctx_[0]; }

    // The block's samples for channel `position` of the layout (libavcodec's order), `frames`
    // of them; Send() hands it to each core.
    float* Plane(uint32_t position);
    // Sends the block with the primary asked for `bitRate` (bits per second; ignored when the
    // core is driven by quality); none: the end of the stream.
    OSStatus Send(double bitRate);
    OSStatus SendEnd();
    // The oldest packets both cores have made (the fallback's empty without a fallback); false
    // when there are none yet.
    bool Receive(std::vector<uint8_t>* primary, std::vector<uint8_t>* fallback);

private:
    OSStatus Collect();

    AVCodecContext* ctx_[2] = {nullptr, nullptr};
    AVFrame* frame_[2] = {nullptr, nullptr};
    AVPacket* packet_[2] = {nullptr, nullptr};
    std::deque<std::vector<uint8_t>> made_[2];
    double lastRate_ = 0;  // the primary's rate for the last block
    int64_t pts_ = 0;
    uint32_t frames_ = 0;
};

}  // namespace ddat

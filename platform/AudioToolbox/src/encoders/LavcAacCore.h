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

// What the cores made of one block: the primary's raw data block, the fallback's (empty without
// a fallback) and, where the primary's is an attack block, the boost core's (else empty).
// `transient`: the primary's block has short windows and the cores boost attacks (HE-AAC), so
// the block may draw on the reservoir before the fallback's is taken (RateLoop::DeepBits).
struct CorePackets {
    std::vector<uint8_t> primary, fallback, boost;
    bool transient = false;
};

// The window_sequence of the block's first channel (0, a long window, where it has none).
constexpr uint32_t kLongStartSequence = 1;
constexpr uint32_t kEightShortSequence = 2;
uint32_t WindowSequence(const std::vector<uint8_t>& raw);

// The core run twice in step on the same blocks: the primary at the rate the rate loop asks
// for, and (when asked for) a fallback at half the opening rate, so that a packet whose primary
// would take more bits than the stream has room for can take the fallback's instead. The primary's
// search does not go below about 15 kbit/s a channel at 22.05 kHz whatever it is asked (tones,
// speech), so the fallback searches with the encoder's fast coder, which follows the rate down.
// Both are opened with the same settings otherwise, so that their psychoacoustic model makes the
// same window choices and their packets follow each other in one stream.
//
// A third, the boost core (when asked for), follows the primary's rate times a factor, for the
// attack blocks: the first block of short windows after a long one (a run of them, as a square
// or a drum roll makes, would drain the reservoir). Their noise spreads over the whole of each
// window that holds the onset, and only more bits lower it. It is a core of its own so that the
// primary never sees the boosted rate: libavcodec's quality follows the rate from block to block,
// and after a boost it stays raised for some ten blocks, which the stream then pays for.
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

    // OpenLavcAac for the primary, and the fallback with the same settings; the boost core
    // too where `boost` (its rate over the primary's) is above 1.
    OSStatus Open(double rate, uint64_t layout, uint32_t frames,
                  const std::function<void(AVCodecContext&)>& configure, bool fallback,
                  double boost = 0);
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
    // The oldest packets the cores have made; false when there are none yet.
    bool Receive(CorePackets* made);

private:
    OSStatus Collect();

    static constexpr int kCores = 3;  // the primary, the fallback, the boost core
    AVCodecContext* ctx_[kCores] = {};
    AVFrame* frame_[kCores] = {};
    AVPacket* packet_[kCores] = {};
    std::deque<std::vector<uint8_t>> made_[kCores];
    double lastRate_ = 0;  // the primary's rate for the last block
    double boost_ = 0;
    uint32_t lastSequence_ = 0;  // the primary's last block's
    uint32_t shortRun_ = 0;      // its blocks of short windows in a row, up to the last
    int64_t pts_ = 0;
    uint32_t frames_ = 0;
};

}  // namespace ddat

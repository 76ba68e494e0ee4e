// The SBR side of one channel element (mono SCE or stereo CPE): the input at the output rate
// goes through the analysis QMF bank; each complete frame of 32 slots becomes the fill element
// that carries its SBR data in the core's raw data block.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/Coding.h"
#include "encoders/sbr/Analysis.h"
#include "encoders/sbr/FrequencyTables.h"
#include "encoders/sbr/Qmf.h"

namespace ddat::sbr {

class SbrEncoder {
public:
    // `delay`: samples of silence ahead of the input, which line the frames up with the core's
    // packets.
    SbrEncoder(double rate, uint32_t channels, const HeaderParams& header, uint32_t delay);

    // Input at the output rate, one plane per channel, scaled to +-1.
    void Push(const float* const* planes, uint32_t frames);
    void PushSilence(uint32_t frames);
    // The fill element (ID_FIL, EXT_SBR_DATA) of the oldest finished frame, if any.
    bool Pop(BitWriter* element);
    size_t Ready() const { return ready_.size(); }
    void Reset();
    // For a single channel element: where each frame's parametric stereo data comes from
    // (false: none for this frame).
    void SetExtension(std::function<bool(BitWriter*)> next) { extension_ = std::move(next); }

    const FrequencyTables& Tables() const { return tables_; }
    // False when the header's frequency tables are ones a decoder would refuse.
    bool Valid() const { return valid_; }

private:
    void Feed(const float* const* planes, uint32_t frames);
    void EncodeFrame();
    BitWriter FramePayload(const std::vector<FrameSlots>& frames, const Grid& grid,
                           const BitWriter* ps);

    double rate_;
    uint32_t channels_;
    HeaderParams header_;
    FrequencyTables tables_;
    bool valid_ = false;
    uint32_t delay_;

    struct Channel {
        QmfAnalysis qmf;
        std::vector<float> pending;  // samples short of a QMF slot
        std::vector<QmfSlot> slots;  // two slots of the last frame, this frame's, the lookahead
        std::vector<int> harmonic;
    };
    std::vector<Channel> ch_;
    ElementState state_;
    uint64_t frames_ = 0;
    double tail_ = 0;            // high-band energy at the end of the last frame
    int start_ = 0;              // time slot of this frame where the last one ended
    bool onsetAtStart_ = false;  // the last frame ended on an onset
    std::deque<BitWriter> ready_;
    std::function<bool(BitWriter*)> extension_;
};

}  // namespace ddat::sbr

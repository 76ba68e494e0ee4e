/*
 * Expands A-law or µ-law bytes to 16-bit PCM by table lookup. Both 256-entry tables are built at
 * compile time from the two expansion functions. The factory checks the description and picks a
 * table, and the decoder then turns each input byte into one output sample, keeping nothing
 * between calls.
 */
#include "decoders/G711Decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/PcmFormat.h"

namespace ddat {
namespace {

// Frames per call: 4096, fewer for very wide frames so that a call stays near a megabyte.
uint32_t FramesPerCall(uint32_t channels) {
    // The limit drops below 4096 only past 128 channels: 256 channels give 2048. Channels must not
    // be zero here; MakeG711Decoder rejects that first.
    return std::clamp<uint32_t>((1u << 20) / (2 * channels), 1, 4096);
}

// G.711 expansion to 16-bit linear (the 14/13-bit code values scaled to full range).
constexpr int16_t ExpandULaw(uint8_t code) {
    const uint8_t u = uint8_t(~code);
    const int exponent = (u >> 4) & 7;
    // The 0x84 bias makes the segments join up: code 0xFF gives 0, code 0x00 gives -(252 << 7) +
    // 132 = -32124.
    const int magnitude = ((((u & 0x0F) << 3) + 0x84) << exponent) - 0x84;
    return int16_t((u & 0x80) ? -magnitude : magnitude);
}

constexpr int16_t ExpandALaw(uint8_t code) {
    const uint8_t a = code ^ 0x55;
    const int segment = (a >> 4) & 7;
    int magnitude = ((a & 0x0F) << 4) + 8;
    // Segment 0 ends at 248 and segment 1 starts at 264, keeping the step of 16; later segments
    // double it.
    if (segment != 0) magnitude = (magnitude + 0x100) << (segment - 1);
    // The sign bit is the reverse of µ-law's: set means positive, so 0xD5 gives +8.
    return int16_t((a & 0x80) ? magnitude : -magnitude);
}

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> MakeTable() {
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = Expand(uint8_t(i));
    return t;
}

constexpr auto kULaw = MakeTable<ExpandULaw>();
constexpr auto kALaw = MakeTable<ExpandALaw>();

class G711Decoder final : public Decoder {
public:
    G711Decoder(const AudioStreamBasicDescription& in, const std::array<int16_t, 256>& table)
        : table_(table),
          channels_(in.mChannelsPerFrame),
          framesPerCall_(FramesPerCall(in.mChannelsPerFrame)),
          out_(MakePcmDescription(in.mSampleRate, in.mChannelsPerFrame, 16, 2, false, false,
                                  true)) {}

    AudioStreamBasicDescription OutputFormat() const override { return out_; }
    uint32_t MaxOutputFrames() const override { return framesPerCall_; }
    uint32_t MaxPacketsPerCall() const override { return framesPerCall_; }

    OSStatus Decode(const uint8_t* packets, uint32_t bytes, uint32_t, void* out,
                    uint32_t* outFrames) override {
        // A trailing partial frame is dropped: 7 stereo bytes make 3 frames.
        const uint32_t frames = std::min(bytes / channels_, framesPerCall_);
        auto* dst = static_cast<int16_t*>(out);
        const uint32_t samples = frames * channels_;
        for (uint32_t i = 0; i < samples; ++i) dst[i] = table_[packets[i]];
        *outFrames = frames;
        return noErr;
    }

    void Reset() override {}

private:
    // Held by reference, so the table must outlive the decoder; kULaw and kALaw are static.
    const std::array<int16_t, 256>& table_;
    uint32_t channels_;
    uint32_t framesPerCall_;
    AudioStreamBasicDescription out_;
};

}  // namespace

std::unique_ptr<Decoder> MakeG711Decoder(const AudioStreamBasicDescription& asbd,
                                         OSStatus* status) {
    if (asbd.mChannelsPerFrame == 0 ||
        (asbd.mBytesPerPacket != 0 && asbd.mBytesPerPacket != asbd.mChannelsPerFrame) ||
        (asbd.mFramesPerPacket != 0 && asbd.mFramesPerPacket != 1)) {
        *status = kAudioConverterErr_FormatNotSupported;
        return nullptr;
    }
    *status = noErr;
    return std::make_unique<G711Decoder>(asbd, asbd.mFormatID == kAudioFormatALaw ? kALaw : kULaw);
}

}  // namespace ddat

// One compressed packet in, 32-bit float interleaved frames out, over libavcodec. Channels
// come in the decoder's own order, which ChannelLabels() reports. A damaged packet gives
// silence of the packet's length, so a stream keeps its length and its timing. A stream that
// changes its channels keeps the count it opened with (ChannelFold), and one that changes its
// rate keeps its time: the frames of another rate are resampled to the opening one.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/AudioSpecificConfig.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace ddat {

struct CodecInfo;

class PacketDecoder {
public:
    // A decoder for `format` (a compressed stream description; mFormatID picks the codec) with
    // its magic cookie (may be empty). Null with *status 'fmt?' for a format we cannot decode,
    // or a cookie the codec cannot use.
    static std::unique_ptr<PacketDecoder> Create(const AudioStreamBasicDescription& format,
                                                 const void* cookie, size_t cookieSize,
                                                 OSStatus* status = nullptr);
    ~PacketDecoder();
    PacketDecoder(const PacketDecoder&) = delete;
    PacketDecoder& operator=(const PacketDecoder&) = delete;

    // Decodes one packet; the frames are at Output() until the next call. `packetFrames` is
    // the packet's length in frames of the stream description (0: the usual length), used
    // for the silence that stands in for a damaged packet.
    uint32_t Decode(const void* data, size_t size, uint32_t packetFrames = 0);
    // The same, writing the frames straight into `into` (room for `capacity` frames of
    // Channels()) when they fit there, which saves a copy per packet; Output() says where
    // they went.
    uint32_t DecodeInto(const void* data, size_t size, uint32_t packetFrames, float* into,
                        size_t capacity);
    const float* Output() const { return external_ ? external_ : output_.data(); }
    // A frame has been decoded, so the output format is the stream's and stays.
    bool FormatKnown() const { return formatKnown_; }

    // Forgets all history (overlap, bit reservoir), as before a seek. The output format
    // found so far stays.
    void Reset();

    // Output format: known from the cookie for some codecs, else from the first frame decoded.
    double SampleRate() const { return sampleRate_; }
    uint32_t Channels() const { return channels_; }
    const std::vector<AudioChannelLabel>& ChannelLabels() const { return labels_; }
    AudioChannelLayoutTag LayoutTag() const { return layoutTag_; }

    // AAC: spectral band replication and parametric stereo seen (explicit or in the stream).
    bool HasSbr() const { return sbr_; }
    bool HasPs() const { return ps_; }
    // Rate of the AAC core (the stream description's rate for other codecs).
    double CoreSampleRate() const { return coreRate_; }
    uint64_t ConcealedPackets() const { return concealed_; }
    // Keeps the codec's complaints (even its errors) below the default log level: for a
    // decoder told something of the stream only to see what it makes of it.
    void Quiet();

private:
    PacketDecoder() = default;
    bool Open();
    void AdoptFormat(const AVFrame* frame);
    uint32_t Append(const AVFrame* frame, uint32_t at);
    uint32_t Resample(uint32_t frames, uint32_t packetFrames);
    size_t AdtsLead(const uint8_t* data, size_t size);
    uint32_t Conceal(uint32_t packetFrames);
    void Reserve(size_t frames);
    float* Room(size_t at, size_t frames);

    const CodecInfo* codec_ = nullptr;
    AudioFormatID formatID_ = 0;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<uint8_t> config_;  // extradata
    std::vector<uint8_t> input_;   // padded copy of the packet
    std::vector<float> output_;
    float* external_ = nullptr;  // DecodeInto's buffer, while the frames fit there
    size_t externalFrames_ = 0;
    std::vector<float> refold_;    // a frame of another channel count, before folding
    std::vector<float> resample_;  // a packet's frames at another rate, before resampling
    int packetRate_ = 0;           // the rate the last packet decoded at
    uint64_t rateCarry_ = 0;       // of packets of unknown length resampled so far
    // Resampling goes on across packets of one rate: that rate (0: none), the last frame of
    // the packet before, and where the next output frame lies from it, in input frames.
    uint32_t resampleRate_ = 0;
    std::vector<float> held_;
    double phase_ = 0;
    uint32_t mpegRate_ = 0;  // MPEG audio: the rate of the frame before
    // AAC: a frame that carries its ADTS header (another configuration than the cookie's)
    // configures the decoder in band; the next plain packet gets the cookie's as a header.
    bool inBand_ = false;
    bool cookieHeader_ = false;  // the cookie's configuration has an ADTS header
    AudioSpecificConfig cookieConfig_;
    double sampleRate_ = 0;
    double coreRate_ = 0;
    uint32_t rateFactor_ = 1;
    uint32_t channels_ = 0;
    uint32_t coreChannels_ = 0;
    uint32_t blockAlign_ = 0;     // ADPCM: bytes of a block
    uint32_t defaultFrames_ = 0;  // frames of a usual packet, at the output rate
    bool formatKnown_ = false;    // a frame has been decoded
    bool primed_ = false;         // a packet has been decoded since the open or a reset
    std::vector<AudioChannelLabel> labels_;
    AudioChannelLayoutTag layoutTag_ = kAudioChannelLayoutTag_UseChannelDescriptions;
    bool sbr_ = false;
    bool ps_ = false;
    uint64_t concealed_ = 0;
};

}  // namespace ddat

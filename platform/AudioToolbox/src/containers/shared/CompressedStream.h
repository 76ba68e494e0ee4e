// What every reader of a compressed stream works out the same way at open: how the decoder
// sees the first packets (its rate, channels and channel order; HE-AAC that only decoding
// reveals), the AAC layers of 'flst', and a 'cmap' that describes the order in which decoded
// channels really come.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <AudioToolbox/CoreAudioTypes.h>

#include "core/TrackReader.h"
#include "formats/Flac.h"

namespace ddat {

struct DecoderView {
    bool decoded = false;      // a decoder could be made and gave frames
    bool noneDecoded = false;  // a decoder was made and took none of the packets
    double sampleRate = 0;
    uint32_t channels = 0;
    std::vector<AudioChannelLabel> labels;  // decoded channel order
    bool sbr = false;
    bool ps = false;
    double coreRate = 0;  // AAC: the core's rate
};

struct PacketBytes {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t frames = 0;
};

// How many first packets the view decodes (HE-AAC shows itself within them).
constexpr size_t kViewPackets = 6;

// Layer III pre-roll where the reservoir is not scanned (MP3 in MP4 or CAF): the bit
// reservoir reaches back at most 511 bytes, which at the lowest bit rates spans ten frames.
constexpr int32_t kLayer3PrerollUnscanned = 11;

// Decodes the first packets of a stream of `format` with `cookie`.
DecoderView ViewThroughDecoder(const AudioStreamBasicDescription& format,
                               const std::vector<uint8_t>& cookie,
                               std::span<const PacketBytes> packets);

// Frames one packet decodes to on its own (0 when it does not decode): for formats whose
// packets stand alone (ALAC, FLAC).
uint32_t DecodedFrames(const AudioStreamBasicDescription& format,
                       const std::vector<uint8_t>& cookie, const PacketBytes& packet);

// For AAC with SBR: 'flst' lists the layers richest first (HE-AAC v2: 'aacp' two channels,
// 'aach' one, 'aac ' one at the core rate; HE-AAC: 'aach', 'aac ') and 'dfmt' is the base
// layer. info.format must be the AAC stream at its core rate and channel count.
void DescribeAacLayers(StreamInfo& info, const DecoderView& view);

// An AudioChannelLayout record for labels: a standard tag where one fits, else descriptions.
std::vector<uint8_t> LayoutForLabels(const std::vector<AudioChannelLabel>& labels);

// Settles 'cmap': decoded channels come in the decoder's order, so that is what it says, with
// `channels` entries. A layout the container stores is kept where it says more than another
// order of the same speakers (Mid/Side, binaural, a layout the decoder only numbers).
void SettleChannelLayout(StreamInfo& info, const DecoderView& view, uint32_t channels);

// The channel layout tag of a 'cmap' record (kAudioChannelLayoutTag_Unknown | n when none).
AudioChannelLayoutTag LayoutTagOf(const std::vector<uint8_t>& layout, uint32_t channels);

// What the first packet of MPEG audio, AC-3 or E-AC-3 says that a container's table may not
// (the layer, rate, channels and frame length), and the pre-roll in packets where the first
// packet's length sets it (layer III unscanned, Opus). False for MPEG audio whose first packet
// is no frame.
bool DescribeFromFirstPacket(const PacketBytes& first, StreamInfo* info);

// A FLAC stream of this STREAMINFO: 'dfmt' (rate, channels, block size, bit depth) and the
// cookie.
void DescribeFlac(const FlacStreamInfo& streamInfo, StreamInfo* info);
// An ALAC stream of this ALACSpecificConfig (bare, or in an 'alac' atom with its header):
// 'dfmt' and the 24-byte cookie. False when it does not parse.
bool DescribeAlac(std::span<const uint8_t> config, StreamInfo* info);

}  // namespace ddat

/*
 * Works out what a stream really is from its codec configuration and a trial decode of its first
 * packets, and writes that into the reader's StreamInfo. ViewThroughDecoder gathers what the
 * decoder reports; DescribeAacLayers and SettleChannelLayout then weigh that view against what the
 * container stored, while the other Describe functions need only header bytes. Layout records are
 * handled as raw native-endian bytes: the tag at 0, the description count at 8, the descriptions
 * after the fixed part. DescribeAacLayers reads info.channelLayout for streams of more than two
 * channels, so the tag it lists comes from whichever layout stands when it is called.
 */
#include "containers/shared/CompressedStream.h"

#include <algorithm>
#include <cstring>

#include "codecs/ChannelLabels.h"
#include "codecs/CodecInfo.h"
#include "codecs/PacketDecoder.h"
#include "core/ByteCursor.h"
#include "formats/EsScanner.h"
#include "formats/MpegAudio.h"
#include "codecs/ParametricStereo.h"

namespace ddat {
namespace {

// One tag and its channel order. The number of labels in use is not stored: it is the low 16 bits
// of the tag, which LabelsOf copies, so a row must list exactly that many and no more than eight.
struct TagOrder {
    AudioChannelLayoutTag tag;
    AudioChannelLabel order[8];
};

// Channel orders of the tags that decoders and the common containers use.
constexpr AudioChannelLabel L = kAudioChannelLabel_Left, R = kAudioChannelLabel_Right,
                            C = kAudioChannelLabel_Center, E = kAudioChannelLabel_LFEScreen,
                            Ls = kAudioChannelLabel_LeftSurround,
                            Rs = kAudioChannelLabel_RightSurround,
                            Lc = kAudioChannelLabel_LeftCenter, Rc = kAudioChannelLabel_RightCenter,
                            Cs = kAudioChannelLabel_CenterSurround,
                            Rls = kAudioChannelLabel_RearSurroundLeft,
                            Rrs = kAudioChannelLabel_RearSurroundRight;
constexpr TagOrder kTagOrders[] = {
    {kAudioChannelLayoutTag_Mono, {kAudioChannelLabel_Mono}},
    {kAudioChannelLayoutTag_Stereo, {L, R}},
    {kAudioChannelLayoutTag_MPEG_3_0_A, {L, R, C}},
    {kAudioChannelLayoutTag_MPEG_3_0_B, {C, L, R}},
    {kAudioChannelLayoutTag_DVD_4, {L, R, E}},
    {kAudioChannelLayoutTag_Quadraphonic, {L, R, Ls, Rs}},
    {kAudioChannelLayoutTag_MPEG_4_0_A, {L, R, C, Cs}},
    {kAudioChannelLayoutTag_MPEG_4_0_B, {C, L, R, Cs}},
    {kAudioChannelLayoutTag_DVD_10, {L, R, C, E}},
    {kAudioChannelLayoutTag_MPEG_5_0_A, {L, R, C, Ls, Rs}},
    {kAudioChannelLayoutTag_MPEG_5_0_B, {L, R, Ls, Rs, C}},
    {kAudioChannelLayoutTag_MPEG_5_0_C, {L, C, R, Ls, Rs}},
    {kAudioChannelLayoutTag_MPEG_5_0_D, {C, L, R, Ls, Rs}},
    {kAudioChannelLayoutTag_DVD_18, {L, R, Ls, Rs, E}},
    {kAudioChannelLayoutTag_MPEG_5_1_A, {L, R, C, E, Ls, Rs}},
    {kAudioChannelLayoutTag_MPEG_5_1_B, {L, R, Ls, Rs, C, E}},
    {kAudioChannelLayoutTag_MPEG_5_1_C, {L, C, R, Ls, Rs, E}},
    {kAudioChannelLayoutTag_MPEG_5_1_D, {C, L, R, Ls, Rs, E}},
    {kAudioChannelLayoutTag_MPEG_6_1_A, {L, R, C, E, Ls, Rs, Cs}},
    {kAudioChannelLayoutTag_AAC_6_1, {C, L, R, Ls, Rs, Cs, E}},
    {kAudioChannelLayoutTag_MPEG_7_1_A, {L, R, C, E, Ls, Rs, Lc, Rc}},
    {kAudioChannelLayoutTag_MPEG_7_1_B, {C, Lc, Rc, L, R, Ls, Rs, E}},
    {kAudioChannelLayoutTag_MPEG_7_1_C, {L, R, C, E, Ls, Rs, Rls, Rrs}},
};

// The labels a 'cmap' record stands for; false when they are not known here.
bool LabelsOf(const std::vector<uint8_t>& layout, std::vector<AudioChannelLabel>* labels) {
    if (layout.size() < DD_AudioChannelLayoutSize(0)) return false;
    AudioChannelLayoutTag tag = 0;
    uint32_t n = 0;
    std::memcpy(&tag, layout.data(), 4);
    std::memcpy(&n, layout.data() + 8, 4);
    labels->clear();
    // Here the record spells out its labels itself; the count is checked against the record's size
    // before any description is read.
    if (tag == kAudioChannelLayoutTag_UseChannelDescriptions) {
        if (n == 0 || layout.size() < DD_AudioChannelLayoutSize(n)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            AudioChannelLabel label = 0;
            // The size of a layout with i descriptions is also the offset of description i, and
            // the label is its first field.
            std::memcpy(&label, layout.data() + DD_AudioChannelLayoutSize(i), 4);
            labels->push_back(label);
        }
        return true;
    }
    for (const TagOrder& t : kTagOrders) {
        if (t.tag != tag) continue;
        // For MPEG_5_1_A the low half of the tag is 6, so six labels are copied and the two unused
        // places are left behind.
        labels->assign(t.order, t.order + (tag & 0xFFFF));
        return true;
    }
    // A tag outside the table, a channel bitmap among them, ends here; SettleChannelLayout then
    // keeps the container's record as it is.
    return false;
}

// Compares the speakers regardless of order, duplicates counted: {L, R, C} equals {C, L, R}. The
// vectors are taken by value so that sorting leaves the caller's orders alone.
bool SameSpeakers(std::vector<AudioChannelLabel> a, std::vector<AudioChannelLabel> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

}  // namespace

DecoderView ViewThroughDecoder(const AudioStreamBasicDescription& format,
                               const std::vector<uint8_t>& cookie,
                               std::span<const PacketBytes> packets) {
    DecoderView view;
    auto decoder = PacketDecoder::Create(format, cookie.data(), cookie.size());
    if (!decoder) return view;
    size_t decoded = 0;
    for (const PacketBytes& p : packets.first(std::min(packets.size(), kViewPackets))) {
        const uint64_t concealed = decoder->ConcealedPackets();
        decoder->Decode(p.data, p.size, p.frames);
        // A packet the decoder could not take shows as a rise in its concealment count, so only
        // packets that leave the count unchanged are counted as decoded.
        if (decoder->ConcealedPackets() == concealed) ++decoded;
    }
    view.decoded = decoded > 0;
    // Stays false when there were no packets, or when no decoder could be made and the function
    // returned above: neither case says anything against the packets.
    view.noneDecoded = !packets.empty() && decoded == 0;
    view.sampleRate = decoder->SampleRate();
    view.channels = decoder->Channels();
    view.labels = decoder->ChannelLabels();
    view.sbr = decoder->HasSbr();
    view.ps = decoder->HasPs();
    view.coreRate = decoder->CoreSampleRate();
    // For a stream declared mono that comes out as two channels, the decoder's flag is not taken
    // alone: the same first packets are examined for parametric stereo, and that answer replaces
    // it.
    if (view.ps && view.channels == 2 && format.mChannelsPerFrame == 1) {
        std::vector<Packet> first;
        for (const PacketBytes& p : packets.first(std::min(packets.size(), kViewPackets)))
            first.push_back({p.data, p.size});
        view.ps = CarriesParametricStereo(format, cookie, first);
    }
    return view;
}

uint32_t DecodedFrames(const AudioStreamBasicDescription& format,
                       const std::vector<uint8_t>& cookie, const PacketBytes& packet) {
    // A new decoder for each call keeps earlier packets from affecting the result, and it is why
    // the concealment count can be compared with zero below.
    auto decoder = PacketDecoder::Create(format, cookie.data(), cookie.size());
    if (!decoder) return 0;
    const uint32_t frames = decoder->Decode(packet.data, packet.size, packet.frames);
    return decoder->ConcealedPackets() == 0 ? frames : 0;
}

std::vector<uint8_t> LayoutForLabels(const std::vector<AudioChannelLabel>& labels) {
    const AudioChannelLayoutTag tag = LayoutTagForLabels(labels);
    // Descriptions are written only when no standard tag fits; otherwise the count is 0 and the
    // record is just its fixed part.
    const uint32_t n = tag == kAudioChannelLayoutTag_UseChannelDescriptions
                           ? static_cast<uint32_t>(labels.size())
                           : 0;
    // The zero fill matters: the bitmap and the rest of each description after its label are not
    // written below.
    std::vector<uint8_t> layout(DD_AudioChannelLayoutSize(n), 0);
    std::memcpy(layout.data(), &tag, 4);
    std::memcpy(layout.data() + 8, &n, 4);
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(layout.data() + DD_AudioChannelLayoutSize(i), &labels[i], 4);
    return layout;
}

AudioChannelLayoutTag LayoutTagOf(const std::vector<uint8_t>& layout, uint32_t channels) {
    // The channel count goes into the low 16 bits, as in the standard tags: six channels without a
    // record give Unknown | 6.
    AudioChannelLayoutTag tag = kAudioChannelLayoutTag_Unknown | (channels & 0xFFFF);
    if (layout.size() >= 4) std::memcpy(&tag, layout.data(), 4);
    return tag;
}

void DescribeAacLayers(StreamInfo& info, const DecoderView& view) {
    const AudioStreamBasicDescription stored = info.format;
    const bool aac = stored.mFormatID == kAudioFormatMPEG4AAC ||
                     stored.mFormatID == kAudioFormatMPEG4AAC_HE ||
                     stored.mFormatID == kAudioFormatMPEG4AAC_HE_V2;
    // An HE-AAC format ID is enough to establish SBR even when the trial decode failed or did not
    // show it.
    const bool sbr = view.sbr || stored.mFormatID != kAudioFormatMPEG4AAC;
    // Plain AAC without SBR leaves info untouched, its format list included.
    if (!aac || !sbr) return;
    const bool ps = view.ps || stored.mFormatID == kAudioFormatMPEG4AAC_HE_V2;
    // Rates: the core's, and twice that at the output.
    double core = view.coreRate > 0 ? view.coreRate : stored.mSampleRate;
    // With an HE-AAC ID the stored rate is taken as the output rate, so without a decoder's word
    // the core is half of it: 44100 stored gives a core of 22050 and an output of 44100. With the
    // plain AAC ID the stored rate is itself the core's.
    if (stored.mFormatID != kAudioFormatMPEG4AAC && !(view.coreRate > 0))
        core = stored.mSampleRate / 2;
    // The decoder's rate is used only when it decoded something and its rate counts as double the
    // core's; otherwise the output is computed as twice the core.
    const double out =
        view.decoded && SbrRateFactor(core, view.sampleRate) == 2 ? view.sampleRate : 2 * core;
    // Parametric stereo is coded as one channel, and only the v2 layer turns it into two, so the
    // lower layers are listed as mono.
    const uint32_t channels = ps ? 1 : stored.mChannelsPerFrame;

    auto item = [&](AudioFormatID id, double rate, uint32_t ch, uint32_t frames) {
        AudioFormatListItem it{};
        it.mASBD.mSampleRate = rate;
        it.mASBD.mFormatID = id;
        it.mASBD.mFormatFlags = stored.mFormatFlags;
        it.mASBD.mFramesPerPacket = frames;
        it.mASBD.mChannelsPerFrame = ch;
        it.mChannelLayoutTag = ch == 1   ? kAudioChannelLayoutTag_Mono
                               : ch == 2 ? kAudioChannelLayoutTag_Stereo
                                         : LayoutTagOf(info.channelLayout, ch);
        return it;
    };
    // The order matters beyond the listing: plain AAC must be pushed last, because back() is taken
    // as the base layer below. Frame counts differ but durations agree: 2048 frames at 48000 last
    // as long as 1024 at 24000.
    info.formatList.clear();
    if (ps) info.formatList.push_back(item(kAudioFormatMPEG4AAC_HE_V2, out, 2, 2048));
    info.formatList.push_back(item(kAudioFormatMPEG4AAC_HE, out, channels, 2048));
    info.formatList.push_back(item(kAudioFormatMPEG4AAC, core, channels, 1024));
    // A stream stored as plain AAC is described by its base layer.
    if (stored.mFormatID == kAudioFormatMPEG4AAC) info.format = info.formatList.back().mASBD;
    // Must come after info.format may have been replaced: a stream stored as plain AAC is measured
    // from its core rate, one stored as HE-AAC from the rate it was stored with.
    info.rateFactor = SbrRateFactor(info.format.mSampleRate, out);
}

// Picks the decoded order from the decoder's labels when there is one for each channel, else from
// the channel count for mono and decoded stereo. Anything else leaves the container's layout
// alone.
void SettleChannelLayout(StreamInfo& info, const DecoderView& view, uint32_t channels) {
    std::vector<AudioChannelLabel> decoded;
    if (view.decoded && view.labels.size() == channels) {
        decoded = view.labels;
        const bool numbered = std::all_of(decoded.begin(), decoded.end(), [](AudioChannelLabel l) {
            return l == kAudioChannelLabel_Discrete || l == kAudioChannelLabel_Unknown;
        });
        // Labels that only number the channels name no speaker, so they must not displace a stored
        // layout.
        if (numbered) decoded.clear();
    } else if (channels == 1) {
        decoded = {kAudioChannelLabel_Mono};  // HE-AAC mono decodes to two equal channels
    } else if (channels == 2 && view.decoded) {
        decoded = {L, R};
    }
    if (decoded.empty()) return;
    std::vector<AudioChannelLabel> stored;
    // A stored layout is replaced only when it names the same speakers. One stored as {L, R, C, E,
    // Ls, Rs} and decoded as {C, L, R, Ls, Rs, E} takes the decoded order; one with other
    // speakers, or a tag LabelsOf does not know, stays.
    if (!info.channelLayout.empty() &&
        (!LabelsOf(info.channelLayout, &stored) || !SameSpeakers(stored, decoded)))
        return;  // the container's layout says more than the decoder knows
    info.channelLayout = LayoutForLabels(decoded);
}

bool DescribeFromFirstPacket(const PacketBytes& p, StreamInfo* info) {
    AudioStreamBasicDescription& f = info->format;
    switch (f.mFormatID) {
        case kAudioFormatMPEGLayer1:
        case kAudioFormatMPEGLayer2:
        case kAudioFormatMPEGLayer3: {
            MpegHeader h;
            // The size is tested first so that the header parser is not given fewer bytes than a
            // header has.
            if (p.size < kMpegHeaderSize || !ParseMpegHeader(p.data, h)) return false;
            static constexpr AudioFormatID kLayers[3] = {
                kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2, kAudioFormatMPEGLayer3};
            // The frame's own layer overrides the format ID the container gave, so a stream
            // labelled Layer 3 whose first frame is Layer 2 becomes Layer 2.
            f.mFormatID = kLayers[h.layer - 1];
            f.mSampleRate = h.sampleRate;
            f.mChannelsPerFrame = h.channels;
            f.mFramesPerPacket = h.samplesPerFrame;
            if (h.layer == 3) info->prerollPackets = kLayer3PrerollUnscanned;
            return true;
        }
        case kAudioFormatAC3:
        case kAudioFormatEnhancedAC3: {
            // The frames of the packet together: E-AC-3's dependent frames add channels.
            EsScanner s(EsKind::kAc3);
            std::vector<EsPacket> frames;
            s.Scan(p.data, p.size, true, frames);
            // When the scanner finds no usable frame, the container's values stand and the result
            // is still true; only MPEG audio is refused here.
            if (s.HasInfo() && s.Info().sampleRate > 0) {
                f.mChannelsPerFrame = s.Info().channels;
                f.mSampleRate = s.Info().sampleRate;
                f.mFramesPerPacket = s.Info().framesPerPacket;
            }
            return true;
        }
        case kAudioFormatOpus:
            // The pre-roll is a time; the packets' length says how many it takes.
            if (const uint32_t frames = OpusPacketFrames(p.data, p.size))
                info->prerollPackets =
                    std::max(info->prerollPackets, int32_t(OpusPrerollPackets(frames)));
            return true;
        default:
            return true;
    }
}

// Packets are described by the largest block size, and the bit depth travels in the format flags.
// Fields of the format not assigned here keep their earlier values.
void DescribeFlac(const FlacStreamInfo& s, StreamInfo* info) {
    AudioStreamBasicDescription& f = info->format;
    f.mFormatID = kAudioFormatFLAC;
    f.mSampleRate = s.sampleRate;
    f.mChannelsPerFrame = s.channels;
    f.mFramesPerPacket = s.maxBlockSize;
    f.mFormatFlags = LosslessBitDepthFlags(s.bitsPerSample);
    info->magicCookie = MakeFlacCookie(s);
}

bool DescribeAlac(std::span<const uint8_t> p, StreamInfo* info) {
    // In an atom, four bytes of size precede the 'alac' type, and four of version and flags follow
    // it: 12 bytes to drop, which with the 24 of the configuration makes the 36 required.
    if (p.size() >= 36 && std::memcmp(p.data() + 4, "alac", 4) == 0) p = p.subspan(12);
    // Frame length, version, bit depth, three tuning bytes, channels, max run (16), max frame
    // bytes, average bit rate, sample rate (32 each).
    ByteCursor c(p);
    uint32_t frames = 0, rate = 0;
    uint8_t bits = 0, channels = 0;
    // The skips land on the bit depth at byte 5, the channel count at byte 9 and the rate at bytes
    // 20 to 23. Everything is read and checked before info is touched, so a refused configuration
    // leaves it unchanged.
    if (p.size() < 24 || !c.BE32(&frames) || !c.Skip(1) || !c.U8(&bits) || !c.Skip(3) ||
        !c.U8(&channels) || !c.Skip(10) || !c.BE32(&rate) || frames == 0 || channels == 0)
        return false;
    AudioStreamBasicDescription& f = info->format;
    f.mFormatID = kAudioFormatAppleLossless;
    f.mFramesPerPacket = frames;
    f.mFormatFlags = LosslessBitDepthFlags(bits);
    f.mChannelsPerFrame = channels;
    f.mSampleRate = rate;
    // Only the bare 24 bytes are kept; the atom header is already gone, and whatever follows the
    // configuration is dropped.
    info->magicCookie.assign(p.begin(), p.begin() + 24);
    return true;
}

}  // namespace ddat

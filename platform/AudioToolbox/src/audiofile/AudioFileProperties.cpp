// The properties of an open audio file.
#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <new>

#include "audiofile/AudioFileObject.h"
#include "containers/shared/Container.h"
#include "core/Saturate.h"

namespace ddat {
namespace {

// Answers property queries on an open file from the current track's reader, its stream info and
// the container's track table. GetFileProperty turns each answer into a PropertyValue, whose
// itemSize says how it may be read: zero for a fixed-size value, otherwise the width of one list
// item. AudioFileGetPropertyInfo reports the byte count, while AudioFileGetProperty applies the
// size rule and copies. Both build the value anew, so a size holds for a later read only while the
// file's state stays the same. Put makes the fixed-size values by copying raw bytes, so T must be
// trivially copyable.
template <typename T>
void Put(PropertyValue* v, const T& value) {
    v->bytes.resize(sizeof(T));
    std::memcpy(v->bytes.data(), &value, sizeof(T));
    v->itemSize = 0;
}

// Packets times frames per packet; the table's sum where packets vary in length.
int64_t NominalFrames(const TrackReader& r) {
    // The index's own packet length takes precedence over the one in the format.
    if (r.Index().IsConstant())
        return SaturatingMul(r.PacketCount(), int64_t(r.Index().FramesPerPacket()));
    const uint32_t fpp = r.Info().format.mFramesPerPacket;
    // Zero frames per packet in the format means the length varies, so only the table can give a
    // total.
    return fpp ? SaturatingMul(r.PacketCount(), int64_t(fpp)) : r.Index().TotalFrames();
}

// The valid frames of the packet table, else the nominal length.
double EstimatedDuration(const TrackReader& r) {
    const double rate = r.Info().format.mSampleRate;
    // Written as a negation so that a NaN rate is caught as well as zero and negative ones.
    if (!(rate > 0)) return 0.0;
    // The valid count leaves out priming and remainder frames, so 88200 valid frames at 44100 Hz
    // give exactly 2.0 seconds.
    if (r.Info().packetTable) return double(r.Info().packetTable->mNumberValidFrames) / rate;
    return double(NominalFrames(r)) / rate;
}

// Bits per second, or 0 when it cannot be told. Constant packets give it from the format alone: 4
// bytes and 1 frame per packet at 44100 Hz make 8 * 4 * 44100 = 1411200.
UInt32 BitRate(const TrackReader& r) {
    const AudioStreamBasicDescription& f = r.Info().format;
    double bits = 0;
    if (f.mBytesPerPacket && f.mFramesPerPacket) {
        bits = 8.0 * f.mBytesPerPacket * f.mSampleRate / f.mFramesPerPacket;
    } else {
        const int64_t frames = NominalFrames(r);
        // Otherwise the average over the track: 480000 bytes in 1440000 frames at 48000 Hz, which
        // is 30 seconds, make 128000.
        if (frames > 0) bits = 8.0 * double(r.AudioByteCount()) * f.mSampleRate / double(frames);
    }
    // Converting a double outside the range of UInt32 is undefined, so such a rate becomes 0. A
    // NaN fails both comparisons and ends up there too.
    return bits > 0 && bits < 4294967295.0 ? UInt32(std::lround(bits)) : 0;
}

// Text into a fixed field, cut at a character boundary, always terminated.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    // One byte is kept for the terminator. When text is cut, the loop steps back while the first
    // dropped byte is a UTF-8 continuation byte: with N = 4, "abé" is four bytes, n starts at 3 in
    // the middle of the é, drops to 2, and the field holds "ab". Text that fits is not shortened.
    size_t n = std::min(text.size(), N - 1);
    while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

AudioFileDD_TrackDescription DescribeTrack(const TrackDescription& t) {
    // Zeroed first, because CopyText leaves the bytes after its terminator as they were and the
    // whole struct is copied out to the caller.
    AudioFileDD_TrackDescription d{};
    d.mTrackID = t.id;
    d.mFlags = (t.enabled ? kAudioFileDD_TrackEnabled : 0u) |
               (t.isDefault ? kAudioFileDD_TrackDefault : 0u);
    d.mFormat = t.format;
    // Times stay as value and scale, undivided, so nothing is rounded.
    d.mStartValue = t.start.value;
    d.mStartScale = t.start.scale;
    d.mDurationValue = t.duration.value;
    d.mDurationScale = t.duration.scale;
    CopyText(d.mLanguage, t.language);
    CopyText(d.mName, t.name);
    return d;
}

}  // namespace

// The file must have a reader, and v must be newly constructed, since not every case sets itemSize
// and headerSize. On an error v is left untouched.
OSStatus GetFileProperty(const OpaqueAudioFileID& file, AudioFilePropertyID id, PropertyValue* v) {
    const TrackReader& r = *file.reader;
    const StreamInfo& info = r.Info();
    switch (id) {
        case kAudioFilePropertyFileFormat:
            Put<UInt32>(v, info.fileType);
            return noErr;
        case kAudioFilePropertyDataFormat:
            Put(v, info.format);
            return noErr;
        case kAudioFilePropertyFormatList: {
            // A copy, so that the item made up below does not enter the track's own description.
            std::vector<AudioFormatListItem> items = info.formatList;
            if (items.empty()) {
                // Without a layout the tag says only how many channels there are, in its low 16
                // bits: six channels give 0xFFFF0006.
                AudioChannelLayoutTag tag =
                    kAudioChannelLayoutTag_Unknown | (info.format.mChannelsPerFrame & 0xFFFF);
                // An AudioChannelLayout begins with its tag, so the first four bytes replace the
                // made-up one.
                if (info.channelLayout.size() >= 4) std::memcpy(&tag, info.channelLayout.data(), 4);
                items.push_back(AudioFormatListItem{info.format, tag});
            }
            v->bytes.resize(items.size() * sizeof(AudioFormatListItem));
            std::memcpy(v->bytes.data(), items.data(), v->bytes.size());
            v->itemSize = sizeof(AudioFormatListItem);
            return noErr;
        }
        case kAudioFilePropertyMagicCookieData:
            if (info.magicCookie.empty()) return kAudioFileUnsupportedPropertyError;
            v->bytes = info.magicCookie;
            // Items of one byte let a short buffer receive the start of the cookie.
            v->itemSize = 1;
            return noErr;
        case kAudioFilePropertyPacketTableInfo:
            if (!info.packetTable) return kAudioFileUnsupportedPropertyError;
            Put(v, *info.packetTable);
            return noErr;
        case kAudioFilePropertyChannelLayout:
            if (info.channelLayout.empty()) return kAudioFileUnsupportedPropertyError;
            v->bytes = info.channelLayout;
            // The header ahead of the descriptions is indivisible: a read must have room for it,
            // and only the descriptions after it may be cut.
            v->headerSize = DD_AudioChannelLayoutSize(0);
            v->itemSize = sizeof(AudioChannelDescription);
            return noErr;
        case kAudioFilePropertyPacketSizeUpperBound:
            Put<UInt32>(v, r.PacketSizeUpperBound());
            return noErr;
        case kAudioFilePropertyMaximumPacketSize:
            Put<UInt32>(v, std::max(r.Index().MaxPacketSize(), r.PacketSizeUpperBound()));
            return noErr;
        case kAudioFilePropertyEstimatedDuration:
            Put<Float64>(v, EstimatedDuration(r));
            return noErr;
        case kAudioFilePropertyBitRate:
            Put<UInt32>(v, BitRate(r));
            return noErr;
        case kAudioFilePropertyAudioDataPacketCount:
            // A negative count would turn into a huge unsigned one, so it is held at zero.
            Put<UInt64>(v, UInt64(std::max<int64_t>(0, r.PacketCount())));
            return noErr;
        case kAudioFilePropertyAudioDataByteCount:
            Put<UInt64>(v, UInt64(std::max<int64_t>(0, r.AudioByteCount())));
            return noErr;
        case kAudioFilePropertyDataOffset:
            Put<SInt64>(v, info.dataOffset);
            return noErr;
        case kAudioFilePropertyDD_AudioTrackCount:
            Put<UInt32>(v, UInt32(file.container.container->Tracks().size()));
            return noErr;
        case kAudioFilePropertyDD_TrackList: {
            const std::vector<TrackDescription>& tracks = file.container.container->Tracks();
            // An empty table gives zero bytes but still sets itemSize, so it reads as an empty
            // list and not as a fixed-size value.
            v->bytes.assign(tracks.size() * sizeof(AudioFileDD_TrackDescription), 0);
            for (size_t i = 0; i < tracks.size(); ++i) {
                const AudioFileDD_TrackDescription d = DescribeTrack(tracks[i]);
                std::memcpy(v->bytes.data() + i * sizeof d, &d, sizeof d);
            }
            v->itemSize = sizeof(AudioFileDD_TrackDescription);
            return noErr;
        }
        case kAudioFilePropertyDD_CurrentTrack:
            Put<UInt32>(v, UInt32(file.track));
            return noErr;
        case kAudioFilePropertyDD_StartTimecode: {
            const std::optional<StartTimecode>& t = file.container.container->Timecode();
            if (!t) return kAudioFileUnsupportedPropertyError;
            // The last flag is inverted: it is set when the file did not state the rate.
            Put(v,
                AudioFileDD_Timecode{t->hours, t->minutes, t->seconds, t->frames, t->rateNumerator,
                                     t->rateDenominator,
                                     (t->dropFrame ? kAudioFileDD_TimecodeDropFrame : 0u) |
                                         (t->rateStated ? 0u : kAudioFileDD_TimecodeRateAssumed)});
            return noErr;
        }
        case kAudioFilePropertyDD_StreamNote:
            if (info.note.empty()) return kAudioFileUnsupportedPropertyError;
            v->bytes.assign(info.note.begin(), info.note.end());
            // The note goes out as bare characters with no terminator, and its size counts none.
            v->itemSize = 1;
            return noErr;
        default:
            return kAudioFileUnsupportedPropertyError;
    }
}

}  // namespace ddat

extern "C" {

// Either output may be null if the caller does not want it. Properties are reported as not
// writable, and an error leaves both outputs alone.
OSStatus AudioFileGetPropertyInfo(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                                  UInt32* outDataSize, UInt32* isWritable) {
    if (!inAudioFile) return kAudioFileNotOpenError;
    try {
        ddat::PropertyValue v;
        if (OSStatus st = ddat::GetFileProperty(*inAudioFile, inPropertyID, &v); st != noErr)
            return st;
        if (outDataSize) *outDataSize = UInt32(v.bytes.size());
        if (isWritable) *isWritable = 0;
        return noErr;
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

OSStatus AudioFileGetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32* ioDataSize, void* outPropertyData) {
    if (!inAudioFile) return kAudioFileNotOpenError;
    // A null buffer passes with a size of zero. A plain list then yields no items, while a
    // fixed-size value or a layout fails the size checks below.
    if (!ioDataSize || (!outPropertyData && *ioDataSize)) return kAudio_ParamError;
    try {
        ddat::PropertyValue v;
        if (OSStatus st = ddat::GetFileProperty(*inAudioFile, inPropertyID, &v); st != noErr)
            return st;
        const UInt32 size = UInt32(v.bytes.size());
        if (v.itemSize == 0) {
            // Fixed-size values need the exact size; a larger buffer is refused as well.
            if (*ioDataSize != size) return kAudioFileBadPropertySizeError;
            std::memcpy(outPropertyData, v.bytes.data(), size);
            return noErr;
        }
        // As many whole items as fit after the header.
        if (*ioDataSize < v.headerSize) return kAudioFileBadPropertySizeError;
        // The check above keeps the subtraction from wrapping. For a layout with a 12-byte header
        // and six 20-byte descriptions, an offer of 60 bytes gives min(120, 48) / 20 = 2 items,
        // and used is 12 + 40 = 52.
        const UInt32 items = std::min(size - v.headerSize, *ioDataSize - v.headerSize) / v.itemSize;
        const UInt32 used = v.headerSize + items * v.itemSize;
        if (used) std::memcpy(outPropertyData, v.bytes.data(), used);
        // Only the layout carries a count inside its data. In that example the copied header would
        // still claim six descriptions where two follow.
        if (inPropertyID == kAudioFilePropertyChannelLayout && used < size) {
            // A shortened layout says how many descriptions it really holds.
            std::memcpy(static_cast<uint8_t*>(outPropertyData) +
                            offsetof(AudioChannelLayout, mNumberChannelDescriptions),
                        &items, sizeof items);
        }
        *ioDataSize = used;
        return noErr;
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    }
}

}  // extern "C"

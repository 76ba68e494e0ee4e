#include "DivaradoDudurIzudod/Engine/ReaderSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "DivaradoDudurIzudod/Engine/CodecTables.h"
#include "DivaradoDudurIzudod/Results.h"
#include "MainConceptSupport/DemuxedTracks.h"
#include "MainConceptSupport/MainConceptAudioDemuxer.h"
#include "MainConceptSupport/StreamBridge.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGAudioDemuxer.h"
#include "Utilities/Trace/TraceSite.h"
#include "appleaudiotoolbox/CodecLibrary.h"
#include "appleaudiotoolbox/WritableFormatCatalogue.h"
#include "avloader/AvLoader.h"
#include "host/Plinth/ChannelLayouts.h"

namespace DivaradoDudurIzudod {

namespace {

constexpr char kTraceCategory[] = "appleaudiotoolbox";

using appleaudiotoolbox::ATError;

// Statuses that name the failure better than the step that met them.
constexpr std::int32_t kStatusInvalidChunk = 0x63686B3F;       // 'chk?'
constexpr std::int32_t kStatusUnsupportedFormat = 0x666D743F;  // 'fmt?'
constexpr std::int32_t kStatusPermission = 0x70726D3F;         // 'prm?'
constexpr std::int32_t kStatusUnsupportedType = 0x7479703F;    // 'typ?'
constexpr std::int32_t kStatusFileNotFound = -43;
// The platform's decoder took none of the stream's first packets: the file opens (or reads)
// to nothing but concealment.
constexpr std::int32_t kStatusBadData = 0x62616461;  // 'bada'
// The platform has no codec library on this machine: there is no decoder for the format.
constexpr std::int32_t kStatusCodecLibraryMissing = 0x64646C62;  // 'ddlb'

// A value from the file, made an integer without undefined behaviour: truncated toward zero,
// NaN as 0, and clamped to the type's range.
template <class Int>
Int TruncateTo(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<Int>::max());
    if (value <= kLow) return std::numeric_limits<Int>::min();
    if (value >= kHigh) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// Seconds at rate as whole frames, truncated. Seconds are a frame count over the rate, or a
// demuxer's clock ticks over the clock's rate, so a product a little below a whole number is
// that number: 23552 frames at 44100 Hz come back as 23551.999..., and 23040 frames stored
// as whole 27 MHz ticks as 23039.9993. Up to one clock tick (resolution, in frames; at most a
// hundredth of a frame) and rounding error count as the whole frame.
std::int64_t FramesIn(double seconds, double rate, double resolution) {
    const double frames = seconds * rate;
    const double slack = std::max({1e-6, std::fabs(frames) * 1e-12, std::min(resolution, 0.01)});
    return TruncateTo<std::int64_t>(frames >= 0 ? frames + slack : frames - slack);
}

// Stereo and 5.1 go into the host's canonical order; anything else stays as the reader has it.
void SettleChannelOrder(DecoderEngine& engine) {
    const moxmediatypes::ChannelLayout reported = engine.reader.GetChannelLayout();
    if (reported.size() == 6 &&
        moxmediatypes::ContainsSameChannelsIgnoreOrder(reported, Plinth::kAudioChannelLayout_51))
        engine.channelLayout = Plinth::kAudioChannelLayout_51;
    else if (reported.size() == 2 && moxmediatypes::ContainsSameChannelsIgnoreOrder(
                                         reported, Plinth::kAudioChannelLayout_Stereo))
        engine.channelLayout = Plinth::kAudioChannelLayout_Stereo;
    else
        engine.channelLayout = reported;
}

// Whether AudioToolbox lists format among the data formats of fileType.
bool FileTypeHolds(std::uint32_t fileType, std::uint32_t format) {
    appleaudiotoolbox::FormatVariantMap formats;
    appleaudiotoolbox::CollectFileTypeFormats(fileType, formats);
    return formats.count(format) != 0;
}

// A demuxer that lists its container's tracks and serves the one chosen; null for one that
// serves its one stream.
DemuxedTracks* TracksOf(ExternalAudioDemuxer* demuxer) {
    return dynamic_cast<DemuxedTracks*>(demuxer);
}

// Makes a demuxer in the engine, tells it the track chosen and opens path with it.
bool OpenDemuxer(DecoderEngine& engine,
                 const std::function<std::shared_ptr<ExternalAudioDemuxer>()>& factory,
                 const CodecTable& codes, const moxcore::UTF16String& path) {
    engine.demuxer = factory ? factory() : nullptr;
    engine.demuxerCodes = engine.demuxer ? &codes : nullptr;
    if (!engine.demuxer) return false;
    if (DemuxedTracks* tracks = TracksOf(engine.demuxer.get()))
        tracks->ChooseTrack(engine.trackChoice);
    return engine.demuxer->Open(path);
}

void TraceNoTrack(std::int64_t choice) {
    static Utilities::TraceSite sNoTrack(kTraceCategory, 5);
    if (sNoTrack.Enabled())
        sNoTrack.Write("The file has no audio track " + std::to_string(choice) + "\n");
}

}  // namespace

DemuxerFactory DemuxerFactory::Default() {
    DemuxerFactory factory;
    factory.mainConcept = [] {
        return std::shared_ptr<ExternalAudioDemuxer>(
            std::make_shared<MainConceptSupport::MainConceptAudioDemuxer>());
    };
    factory.ffmpeg = [] {
        return std::shared_ptr<ExternalAudioDemuxer>(std::make_shared<FFMPEGAudioDemuxer>());
    };
    return factory;
}

int MapATErrorToResult(const ATError& err) {
    int result;
    switch (err.kind) {
        case appleaudiotoolbox::kATError_None:
            return kResultSuccess;
        case appleaudiotoolbox::kATError_PropertyAccess:
            result = kResultGeneralError;
            break;
        case appleaudiotoolbox::kATError_UnsupportedDataFormatError:
            result = kResultUnsupportedType;
            break;
        case appleaudiotoolbox::kATError_AudioFileOpenURL:
            result = kResultFileOpenFailed;
            break;
        case appleaudiotoolbox::kATError_AudioConverterFillComplexBuffer:
        case appleaudiotoolbox::kATError_AudioConverterSetDecompressionMagicCookie:
            result = kResultDecodeFailed;
            break;
        default:
            // 4 to 11 and 14 to 16 are format troubles; later kinds have no code of their own.
            result = err.kind <= appleaudiotoolbox::kATError_AudioConverterSetPrimeInfo
                         ? kResultUnsupportedFormat
                         : kResultUnspecifiedError;
            break;
    }
    switch (err.status) {
        case kStatusInvalidChunk:
            return kResultInvalidChunk;
        case kStatusUnsupportedFormat:
            return kResultUnsupportedFormat;
        case kStatusPermission:
            return kResultPermissionDenied;
        case kStatusUnsupportedType:
            return kResultUnsupportedType;
        case kStatusFileNotFound:
            return kResultFileOpenFailed;
        case kStatusBadData:
            return kResultDecodeFailed;
        case kStatusCodecLibraryMissing:
            return kResultNoDecoder;
        default:
            return result;
    }
}

moxmediatypes::AudioSampleType DeriveSampleType(const appleaudiotoolbox::ATReader& reader) {
    const std::uint32_t bytesPerFrame = reader.GetBytesPerFrame();
    std::uint32_t channels = static_cast<std::uint32_t>(reader.GetChannelLayout().size());
    if (channels == 0) channels = 1;
    const std::uint32_t bytesPerSample = bytesPerFrame < channels ? 0 : bytesPerFrame / channels;
    switch (bytesPerSample) {
        case 1:
            return moxmediatypes::kAudioSampleType_8Bit;
        case 2:
            return moxmediatypes::kAudioSampleType_16Bit;
        case 3:
            return moxmediatypes::kAudioSampleType_24Bit;
        case 4:
            return moxmediatypes::kAudioSampleType_32Bit;
        case 8:
            return moxmediatypes::kAudioSampleType_64Bit;
        default:
            return moxmediatypes::kAudioSampleType_Compressed;
    }
}

bool SelectAndOpenReader(DecoderEngine& engine, const moxcore::UTF16String& path, int& result) {
    return SelectAndOpenReader(engine, path, result, DemuxerFactory::Default());
}

bool SelectAndOpenReader(DecoderEngine& engine, const moxcore::UTF16String& path, int& result,
                         const DemuxerFactory& demuxers) {
    result = kResultUnspecifiedError;
    ATError err;
    // A demuxer left by an earlier open of this engine must not serve or describe this one.
    engine.ReleaseDemuxer();
    // Until this open succeeds there is no stream to deliver.
    engine.channelLayout.clear();
    appleaudiotoolbox::ExtAudioFileReader& reader = engine.reader;

    reader.SetAudioTrack(engine.trackChoice);
    const bool byPath = reader.OpenURL(moxcore::string::UTF16to8(path), err, true);
    // The stream a demuxer serves is the one track of its elementary stream.
    reader.SetAudioTrack(-1);
    if (!byPath && engine.trackChoice >= 0 &&
        err.kind == appleaudiotoolbox::kATError_AudioFileOpenURL &&
        err.status == kAudio_ParamError) {
        TraceNoTrack(engine.trackChoice);
        result = kResultGeneralError;
        return false;
    }
    if (byPath) {
        if (reader.GetChannelCount() == 0) {
            result = kResultUnsupportedFormat;
        } else if (reader.GetSampleRate() == 0.0) {
            result = kResultNoSampleRate;
        } else {
            result = kResultSuccess;
            SettleChannelOrder(engine);
            return true;
        }
    } else {
        result = MapATErrorToResult(err);
    }
    const bool unknownType = result == kResultUnsupportedType;

    // AudioToolbox cannot read the file by itself: a demuxer in front of it may.
    // Only when the MPEG-2 demuxer could not open the file is the AVI one tried.
    const bool opened = OpenDemuxer(engine, demuxers.mainConcept, kMainConceptCodecTable, path) ||
                        OpenDemuxer(engine, demuxers.ffmpeg, kFFmpegCodecTable, path);
    std::optional<std::uint32_t> hint;
    if (opened) hint = LookUpCodec(*engine.demuxerCodes, engine.demuxer->GetStreamType());
    // A demuxer that lists no tracks has its one stream.
    const DemuxedTracks* tracks = opened ? TracksOf(engine.demuxer.get()) : nullptr;
    const std::uint64_t trackCount = tracks ? tracks->GetTracks().size() : 1;

    if (opened && engine.trackChoice >= 0 && std::uint64_t(engine.trackChoice) >= trackCount) {
        TraceNoTrack(engine.trackChoice);
        result = kResultGeneralError;
    } else if (opened) {
        if (!hint || *hint == 0) {
            result = kResultUnsupportedFormat;
        } else if (!FileTypeHolds(*hint, *hint)) {
            result = kResultNoDecoder;
        } else {
            // From here the callback open's own error record decides.
            result = kResultSuccess;
            const appleaudiotoolbox::ATReaderCallbacks callbacks{
                MainConceptSupport::ExternalDemuxerReadProc,
                MainConceptSupport::ExternalDemuxerGetSizeProc};
            if (reader.OpenWithCallbacks(&engine, callbacks, *hint, err, false)) {
                if (engine.demuxer->Seek(0)) {
                    SettleChannelOrder(engine);
                    return true;
                }
                result = kResultGeneralError;
            }
        }
    }

    // What the demuxer's Open acquired goes with it.
    engine.demuxer.reset();
    engine.demuxerCodes = nullptr;
    if (result == kResultSuccess) {
        result = MapATErrorToResult(err);
        // A step that failed without recording why is still a failure.
        if (result == kResultSuccess) result = kResultUnspecifiedError;
    }
    // A type only the demuxers read, on a machine without the library they read it with: no
    // decoder here, whatever else the file might be.
    if (std::string why; unknownType && !ddav::Require(ddav::Library::kFormat, &why)) {
        appleaudiotoolbox::TraceCodecLibraryMissing(why);
        result = kResultNoDecoder;
    }
    return false;
}

namespace {

// The source's bits per sample: PCM's own; the lossless codecs keep it in their format flags
// (1 to 4: 16, 20, 24, 32 bits).
std::uint32_t SourceBitsPerSample(const appleaudiotoolbox::ATReader& reader) {
    switch (reader.GetFormatID()) {
        case kAudioFormatLinearPCM:
            return reader.GetBitsPerChannel();
        case kAudioFormatFLAC:
        case kAudioFormatAppleLossless: {
            constexpr std::uint32_t kBits[] = {0, 16, 20, 24, 32};
            const std::uint32_t flags = reader.GetFormatFlags();
            return flags < std::size(kBits) ? kBits[flags] : 0;
        }
        default:
            return 0;
    }
}

// Seconds as frames at rate; nothing for a time more than a day away, which no recording's
// place against its picture is.
std::optional<std::int64_t> TimeInFrames(std::int64_t value, std::int64_t scale, double rate) {
    constexpr double kDay = 24.0 * 3600.0;
    if (scale <= 0 || !(rate > 0)) return std::nullopt;
    const double seconds = static_cast<double>(value) / static_cast<double>(scale);
    if (!(std::fabs(seconds) <= kDay)) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(seconds * rate));
}

moxcore::UTF16String Text(const char* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n]) ++n;
    return moxcore::string::UTF8to16(moxcore::UTF8String(field, n));
}

// A start the open does not pass on, and why: the host is told 0 instead.
void TraceStartLeftOut(const std::string& why) {
    static Utilities::TraceSite sLeftOut(kTraceCategory, 6);
    if (sLeftOut.Enabled())
        sLeftOut.Write("The audio's start against the file's other tracks is left out: " + why +
                       "\n");
}

// Where a demuxed track starts, in frames at rate; nothing, and why, where the container cannot
// place it or places it more than a day away.
std::optional<std::int64_t> DemuxedStart(const DemuxedTrack& t, double rate, std::string& why) {
    if (!t.start) {
        why = t.startProblem;
        return std::nullopt;
    }
    if (!(rate > 0)) {
        why = "the stream's rate is unknown";
        return std::nullopt;
    }
    const std::optional<std::int64_t> frames =
        TimeInFrames(t.start->numerator(), t.start->denominator(), rate);
    if (!frames) why = "it lies more than a day away";
    return frames;
}

// The tracks a demuxer lists, in its order, and where the one it serves starts.
void DescribeDemuxedTracks(const DemuxedTracks& source, const CodecTable& codes, double rate,
                           StreamDescription& d) {
    const std::vector<DemuxedTrack>& tracks = source.GetTracks();
    for (const DemuxedTrack& t : tracks) {
        AudioTrackInfo info;
        // A stream the engine cannot read has no data format it knows.
        info.codecID = LookUpCodec(codes, t.streamType).value_or(0);
        info.sampleRate = TruncateTo<std::int32_t>(t.sampleRate);
        info.channels = t.channels;
        const double seconds = boost::rational_cast<double>(t.duration);
        const double resolution = t.sampleRate / static_cast<double>(t.duration.denominator());
        if (seconds > 0 && t.sampleRate > 0)
            info.durationFrames = FramesIn(seconds, t.sampleRate, resolution);
        std::string ignored;
        info.startFrame = DemuxedStart(t, t.sampleRate, ignored).value_or(0);
        info.language = moxcore::string::UTF8to16(t.language);
        info.name = moxcore::string::UTF8to16(t.name);
        info.isDefault = t.isDefault;
        d.tracks.push_back(std::move(info));
    }
    d.track = static_cast<std::uint32_t>(source.GetServedTrack());
    if (d.track >= tracks.size()) return;
    std::string why;
    const std::optional<std::int64_t> start = DemuxedStart(tracks[d.track], rate, why);
    if (!start && !why.empty()) TraceStartLeftOut(why);
    d.startFrame = start.value_or(0);
}

// The tracks the file lists, where the track read starts and the recording's timecode.
void DescribeTracks(const appleaudiotoolbox::ExtAudioFileReader& reader, double rate,
                    StreamDescription& d) {
    const std::vector<AudioFileDD_TrackDescription> tracks = reader.GetAudioTracks();
    d.track = reader.GetCurrentAudioTrack();
    for (const AudioFileDD_TrackDescription& t : tracks) {
        AudioTrackInfo info;
        info.codecID = t.mFormat.mFormatID;
        info.sampleRate = TruncateTo<std::int32_t>(t.mFormat.mSampleRate);
        info.channels = t.mFormat.mChannelsPerFrame;
        info.durationFrames =
            TimeInFrames(t.mDurationValue, t.mDurationScale, t.mFormat.mSampleRate).value_or(-1);
        info.startFrame =
            TimeInFrames(t.mStartValue, t.mStartScale, t.mFormat.mSampleRate).value_or(0);
        info.language = Text(t.mLanguage, sizeof t.mLanguage);
        info.name = Text(t.mName, sizeof t.mName);
        info.enabled = (t.mFlags & kAudioFileDD_TrackEnabled) != 0;
        info.isDefault = (t.mFlags & kAudioFileDD_TrackDefault) != 0;
        d.tracks.push_back(std::move(info));
    }
    if (d.track < tracks.size()) {
        const AudioFileDD_TrackDescription& t = tracks[d.track];
        const std::optional<std::int64_t> start = TimeInFrames(t.mStartValue, t.mStartScale, rate);
        if (!start && t.mStartScale != 0) TraceStartLeftOut("it lies more than a day away");
        d.startFrame = start.value_or(0);
    }
    AudioFileDD_Timecode tc{};
    if (reader.GetStartTimecode(tc))
        d.timecode = Timecode{tc.mHours,
                              tc.mMinutes,
                              tc.mSeconds,
                              tc.mFrames,
                              tc.mRateNumerator,
                              tc.mRateDenominator,
                              (tc.mFlags & kAudioFileDD_TimecodeDropFrame) != 0,
                              (tc.mFlags & kAudioFileDD_TimecodeRateAssumed) == 0};
}

}  // namespace

StreamDescription DescribeOpenStream(DecoderEngine& engine) {
    const appleaudiotoolbox::ExtAudioFileReader& reader = engine.reader;
    StreamDescription d;
    const double rate = reader.GetSampleRate();
    d.audioFormat.SetSampleRate(TruncateTo<int>(rate));
    d.audioFormat.SetSampleType(DeriveSampleType(reader));
    d.audioFormat.SetChannelLayout(engine.channelLayout);
    double seconds;
    double resolution = 0;
    if (engine.demuxer) {
        const boost::rational<long long> duration = engine.demuxer->GetDuration();
        seconds =
            static_cast<double>(duration.numerator()) / static_cast<double>(duration.denominator());
        resolution = std::fabs(rate) / static_cast<double>(duration.denominator());
    } else {
        seconds = reader.GetDuration();
    }
    d.durationFrames = FramesIn(seconds, rate, resolution);
    d.codecID = reader.GetFormatID();
    d.codecDescription = reader.GetFormatDescription();
    d.sourceBitsPerSample = SourceBitsPerSample(reader);
    d.canSeek = reader.CanSeek();
    if (!engine.demuxer) {
        d.audioTracks = reader.GetAudioTrackCount();
        DescribeTracks(reader, rate, d);
    } else if (const DemuxedTracks* tracks = TracksOf(engine.demuxer.get());
               tracks && engine.demuxerCodes) {
        DescribeDemuxedTracks(*tracks, *engine.demuxerCodes, rate, d);
        // The streams the demuxer lists; 0 where it lists none.
        d.audioTracks = static_cast<std::uint32_t>(d.tracks.size());
    }
    return d;
}

}  // namespace DivaradoDudurIzudod

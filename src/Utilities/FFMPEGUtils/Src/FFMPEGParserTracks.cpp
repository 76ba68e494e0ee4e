// The audio streams of an AVI as its headers describe them, and where each one's first packet
// plays: the stream header's start (dwStart, in the stream's own scale and rate), which
// libavformat gives as the timestamp of the stream's first index entry. The header's initial
// frames say how far ahead of the video the audio is stored, not when it plays, and count for
// nothing here.
#include <algorithm>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Utilities/FFMPEGUtils/Src/FFMPEGParser.h"

namespace {

// Starts further off than this are no recording's (libavformat itself refuses beyond an hour).
constexpr long long kMaxStartSeconds = 2 * 24 * 3600;

std::string Metadata(const AVStream* stream, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(stream->metadata, key, nullptr, 0);
    return e && e->value ? e->value : "";
}

}  // namespace

std::optional<boost::rational<long long>> FFMPEGParser::FirstTime(const AVStream* stream,
                                                                  std::string* problem) const {
    std::int64_t ts = AV_NOPTS_VALUE;
    if (avformat_index_get_entries_count(stream) > 0) {
        if (const AVIndexEntry* e = avformat_index_get_entry(const_cast<AVStream*>(stream), 0))
            ts = e->timestamp;
    } else if (std::size_t(stream->index) < mFirstPts.size()) {
        ts = mFirstPts[std::size_t(stream->index)];
    }
    const AVRational tb = stream->time_base;
    if (ts == AV_NOPTS_VALUE || tb.num <= 0 || tb.den <= 0) {
        if (problem) *problem = "no index entry or packet of it gives its start";
        return std::nullopt;
    }
    // Exactly, and only where the seconds fit: a damaged header may claim anything.
    const __int128 scaled = static_cast<__int128>(ts) * tb.num;
    if (scaled / tb.den > kMaxStartSeconds || scaled / tb.den < -kMaxStartSeconds) {
        if (problem) *problem = "its header puts its start more than two days away";
        return std::nullopt;
    }
    return boost::rational<long long>(static_cast<long long>(scaled), tb.den);
}

std::vector<DemuxedTrack> FFMPEGParser::DescribeAudioTracks() const {
    std::vector<DemuxedTrack> tracks;
    if (!mFormatContext) return tracks;
    // The zero: the earliest start of the pictures and the sound.
    std::optional<boost::rational<long long>> zero;
    for (unsigned i = 0; i < mFormatContext->nb_streams; ++i) {
        const AVStream* st = mFormatContext->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) continue;
        const std::optional<boost::rational<long long>> first = FirstTime(st, nullptr);
        if (first && (!zero || *first < *zero)) zero = first;
    }
    for (std::size_t i = 0; i < mAudioStreams.size(); ++i) {
        const AVStream* st = mFormatContext->streams[mAudioStreams[i]];
        const AVCodecParameters* par = st->codecpar;
        DemuxedTrack t;
        t.streamType = static_cast<std::uint32_t>(par->codec_id);
        const bool served = i == mServedTrack && st == mAudioStream;
        t.sampleRate = static_cast<std::uint32_t>(served ? mRateHz : std::max(par->sample_rate, 0));
        t.channels = static_cast<std::uint32_t>(std::max(par->ch_layout.nb_channels, 0));
        if (served && mRateHz > 0) t.duration = {GetAudioFrameCount(), mRateHz};
        if (const std::optional<boost::rational<long long>> first = FirstTime(st, &t.startProblem))
            t.start = *first - *zero;  // (zero is at most first)
        t.language = Metadata(st, "language");
        t.name = Metadata(st, "title");
        t.isDefault = i == mBestTrack;
        tracks.push_back(std::move(t));
    }
    return tracks;
}

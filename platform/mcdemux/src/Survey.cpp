#include "Survey.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "Clock.h"
#include "Codes.h"
#include "FrameHeader.h"
#include "Input.h"
#include "StartTimes.h"
#include "Timeline.h"

namespace mcdemux {

namespace {

constexpr size_t kFirstBytes = 4096;
constexpr int kMaxPrograms = 256;
constexpr int kMaxStreams = 256;
constexpr int64_t kQuietAfterNewStream = 4 * 1024 * 1024;  // PS: no new stream for this long

// The latest presentation time of a stream seen in a stretch of packets.
struct EndState {
    int64_t max_d = -1;    // latest PTS, as distance from the stream's first PTS
    int64_t prev_d = -1;   // the one before it
    FrameCount after;      // frames from the latest PTS on
    uint64_t between = 0;  // frames from the one before it to the latest
    // Audio whose frames have known lengths: its timestamps followed against the frames, so
    // that one wild timestamp is not taken for the end.
    ClockFollower clock;
    FrameCount total;     // the frames seen
    FrameCount followed;  // of them, those before the timestamp followed
    FrameWalker walker;

    // The timestamp followed (a distance from the stream's first), or -1.
    int64_t last_d() const { return clock.following() ? clock.pts() : -1; }
    // The frames from it on.
    FrameCount since() const {
        return {total.samples - followed.samples, total.frames - followed.frames};
    }
};

struct Track {
    explicit Track(Memory* m) : first(Allocator<uint8_t>(m)) {}
    bool seen = false;
    int64_t first_pts = AV_NOPTS_VALUE;
    Vec<uint8_t> first;
    StreamCode code;
    EndState start, end;
    std::optional<Timeline> count;  // every frame, when the survey reads the whole container
    int64_t first_pos = -1, last_pos = -1;  // of its packets, in the start scan
    int successor = -1;                     // stream index
    int id = 0;                             // libavformat's stream id
    int program = -1;                       // the first program whose PMT listed it
    int predecessor = -1;  // unseen at the start: the stream whose end its packets may be
    StartTimes opening;

    int64_t first_pts_or_none() const { return first_pts == AV_NOPTS_VALUE ? -1 : first_pts; }
};

uint32_t RateOf(const EndState& s, const Track& t) {
    return s.walker.rate() ? s.walker.rate() : t.code.frame.rate;
}

// A PTS (distance d from the first, or negative) against the frames seen before it.
void Follow(EndState& s, const Track& t, int64_t d, const FrameCount& before,
            const FrameCount& within) {
    s.total += before;
    s.clock.SetRate(RateOf(s, t), t.code.frame.samples);
    // A PTS belongs to the first frame that begins in its PES; with none it places nothing.
    if (d >= 0 && t.code.frame.samples && within.frames &&
        s.clock.Follow(d, int64_t(s.total.samples)))
        s.followed = s.total;
    s.total += within;
}

void Observe(EndState& s, const Track& t, const AVPacket& pkt, bool audio) {
    if (t.first_pts == AV_NOPTS_VALUE) return;
    FrameCount before, within;
    if (audio) s.walker.Feed(pkt.data, size_t(pkt.size), &before, &within);
    s.after += before;
    int64_t d = -1;
    if (pkt.pts != AV_NOPTS_VALUE) {
        d = (pkt.pts - t.first_pts) & kPtsMask;
        if (d >= kPtsHalfRange) d = -2;  // a jump back: not the stream's end
    }
    Follow(s, t, d, before, within);
    if (d >= 0 && d >= s.max_d) {
        if (d > s.max_d) {
            s.prev_d = s.max_d;
            s.between = s.after.frames;
        }
        s.max_d = d;
        s.after = within;
    } else if (d == -1) {
        s.after += within;
    }
}

// 27 MHz ticks of a count of samples, rounded up so that they give back the whole count.
int64_t TicksOf(int64_t samples, int64_t rate) {
    return (samples * 27000000 + rate - 1) / rate;
}

// 27 MHz ticks from the first PTS to the end of the last frame.
int64_t Duration(const EndState& s, const Track& t) {
    const int64_t rate = RateOf(s, t);
    const int64_t frame = t.code.frame.samples;
    if (t.code.kind == MP2DMUX_KIND_AUDIO && rate && frame && s.last_d() >= 0 &&
        s.since().samples) {
        // The span on the sample grid: 90 kHz timestamps round, frames do not.
        int64_t span = (s.last_d() * rate + 45000) / 90000;
        const int64_t frames = (span + frame / 2) / frame;
        if (std::llabs(span - frames * frame) <= frame / 4) span = frames * frame;
        return TicksOf(span + int64_t(s.since().samples), rate);
    }
    if (s.max_d < 0) return 0;
    const bool audio = t.code.kind == MP2DMUX_KIND_AUDIO;
    int64_t ticks = s.max_d * 300;
    const bool sane = s.prev_d >= 0 && s.max_d - s.prev_d < 90000;
    if (audio && rate && s.after.samples) {
        ticks += int64_t(s.after.samples * 27000000ull / uint64_t(rate));
    } else if (audio && sane && s.between && s.after.frames) {
        // Frames of unknown length (LATM): as long as those between the last two timestamps.
        ticks += (s.max_d - s.prev_d) * 300 * int64_t(s.after.frames) / int64_t(s.between);
    } else if (sane) {
        ticks += (s.max_d - s.prev_d) * 300;  // the last unit lasts as long as the one before
    }
    return ticks;
}

// Makes room for every stream and notes which program lists each: a later PMT may drop a
// stream from its program (libavformat keeps only the latest lists).
void Grow(Vec<Track>& tracks, const AVFormatContext* ctx, Memory* memory) {
    while (tracks.size() < ctx->nb_streams && tracks.size() < size_t(kMaxStreams) * 4) {
        tracks.emplace_back(memory);
        tracks.back().id = ctx->streams[tracks.size() - 1]->id;
    }
    for (unsigned p = 0; p < ctx->nb_programs; ++p)
        for (unsigned i = 0; i < ctx->programs[p]->nb_stream_indexes; ++i) {
            const unsigned index = ctx->programs[p]->stream_index[i];
            if (index < tracks.size() && tracks[index].program < 0)
                tracks[index].program = ctx->programs[p]->id;
        }
}

bool StartScanDone(const AVFormatContext* ctx, const Vec<Track>& tracks, bool ts, int64_t read,
                   int64_t last_new) {
    for (unsigned i = 0; i < ctx->nb_streams && i < tracks.size(); ++i) {
        const AVMediaType type = ctx->streams[i]->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) continue;
        if (tracks[i].first_pts == AV_NOPTS_VALUE) return false;
    }
    if (!ts) return read - last_new >= kQuietAfterNewStream;
    for (unsigned p = 0; p < ctx->nb_programs; ++p)
        if (ctx->programs[p]->nb_stream_indexes == 0) return false;
    return ctx->nb_streams > 0;
}

// 27 MHz ticks of the frames counted, rounded up so that they give back the whole count.
int64_t CountedTicks(const Track& t) {
    if (!t.count || t.count->rate() == 0 || t.count->served() <= 0) return 0;
    return TicksOf(t.count->served(), t.count->rate());
}

void FillFormat(const AVStream* st, const Track& t, const Vec<Track>& all, bool ts, bool whole,
                StreamEntry* e) {
    mp2dmux_stream_format& f = e->format;
    std::memset(&f, 0, sizeof f);
    f.stream_id = uint32_t(st->id);
    if (ts) {
        const uint32_t tag = st->codecpar->codec_tag;
        f.stream_type = tag < 0x100 ? tag : 0;
    } else {
        f.pes_id = st->id >= 0x100 ? uint32_t(st->id & 0xFF) : 0xBD;
        f.substream_id = st->id >= 0x100 ? 0 : uint32_t(st->id);
    }
    f.kind = t.code.kind;
    f.format = t.code.format;
    f.bit_rate = t.code.frame.bit_rate;
    f.sample_rate = t.code.frame.rate;
    f.channels = t.code.frame.channels;
    f.bits_per_sample = t.code.frame.bits;
    f.frame_samples = t.code.syntax == Syntax::DvdLpcm || t.code.syntax == Syntax::BlurayLpcm
                          ? 0
                          : t.code.frame.samples;
    if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0)) {
        const size_t n = std::strlen(lang->value);
        std::memcpy(f.language, lang->value, n < sizeof f.language ? n : sizeof f.language);
    }
    f.start_pts = t.first_pts_or_none();
    f.first_frame_pts = t.opening.FirstFrame(t.first_pts_or_none(), t.code.frame.rate);
    int64_t counted = whole ? CountedTicks(t) : 0;
    // The audio goes on in its successors.
    int hops = 0;
    for (int n = t.successor; whole && counted > 0 && n >= 0 && hops < kMaxSuccessors; ++hops) {
        counted += CountedTicks(all[size_t(n)]);
        n = all[size_t(n)].successor;
    }
    if (t.successor >= 0) e->successor = all[size_t(t.successor)].id;
    const int64_t end = Duration(t.end, t);
    f.duration = counted > 0 ? counted : end > 0 ? end : Duration(t.start, t);
}

const char* KindName(uint8_t kind) {
    switch (kind) {
        case MP2DMUX_KIND_VIDEO:
            return "video";
        case MP2DMUX_KIND_AUDIO:
            return "audio";
        case MP2DMUX_KIND_SUBTITLE:
            return "subtitles";
        case MP2DMUX_KIND_DATA:
            return "data";
        default:
            return "unknown";
    }
}

// An audio stream of a program that begins after another of the same codec has ended takes
// its place: a PMT that moved the audio to a new PID.
void FindSuccessors(const AVFormatContext* ctx, Vec<Track>& tracks) {
    for (size_t a = 0; a < tracks.size() && a < ctx->nb_streams; ++a) {
        Track& ta = tracks[a];
        if (ta.code.kind != MP2DMUX_KIND_AUDIO || ta.program < 0 || ta.last_pos < 0) continue;
        int best = -1;
        for (size_t b = 0; b < tracks.size() && b < ctx->nb_streams; ++b) {
            const Track& tb = tracks[b];
            if (b == a || tb.program != ta.program || tb.first_pos <= ta.last_pos) continue;
            if (ctx->streams[b]->codecpar->codec_id != ctx->streams[a]->codecpar->codec_id)
                continue;
            if (best < 0 || tb.first_pos < tracks[size_t(best)].first_pos) best = int(b);
        }
        ta.successor = best;
    }
}

// For a stream the start never showed: the audio stream of its program and codec that the
// start did show, or -1.
int PredecessorOf(const AVFormatContext* ctx, const Vec<Track>& tracks, size_t index) {
    if (index >= ctx->nb_streams || tracks[index].program < 0) return -1;
    const AVCodecParameters* par = ctx->streams[index]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO) return -1;
    for (size_t a = 0; a < tracks.size() && a < ctx->nb_streams; ++a) {
        const Track& t = tracks[a];
        if (a != index && t.seen && t.code.kind == MP2DMUX_KIND_AUDIO &&
            t.program == tracks[index].program && t.first_pts != AV_NOPTS_VALUE &&
            ctx->streams[a]->codecpar->codec_id == par->codec_id)
            return int(a);
    }
    return -1;
}

// A packet of a track whose frames are counted: into its timeline, and served at once.
void Count(Track& t, const AVPacket& pkt) {
    if (!t.count || pkt.size <= 0) return;
    t.count->Take(pkt.data, size_t(pkt.size), PtsOf(pkt), pkt.flags & AV_PKT_FLAG_CORRUPT);
    t.count->Consume(t.count->ready_size());
}

// Reads the container again from its start, counting the frames of the audio tracks whose
// timestamps give no length. Returns whether it did.
bool CountWhereTimestampsFail(Container& c, AVFormatContext* ctx, Vec<Track>& tracks,
                              int64_t data_end, Memory* memory) {
    bool any = false;
    for (Track& t : tracks) {
        if (!IsFramedAudio(t.code.kind, t.code.syntax) || !t.seen || t.code.frame.samples == 0)
            continue;
        if (t.first_pts != AV_NOPTS_VALUE && t.end.last_d() != 0 &&
            (t.end.last_d() > 0 || t.start.last_d() > 0))
            continue;
        t.count.emplace(memory, t.code.syntax);
        any = true;
    }
    if (!any) return false;
    OwnedPacket owned(av_packet_alloc());
    AVPacket* pkt = owned.get();
    if (!pkt || !c.SeekByte(0)) return false;
    while (c.Read(pkt) >= 0) {
        if (data_end >= 0 && c.input().Position() > data_end + (1 << 20)) break;
        Grow(tracks, ctx, memory);
        if (size_t(pkt->stream_index) < tracks.size()) {
            Count(tracks[size_t(pkt->stream_index)], *pkt);
        }
        av_packet_unref(pkt);
    }
    for (Track& t : tracks)
        if (t.count) t.count->Finish();
    return true;
}

// Where the container's data ends: a file copied only in part (a camera card's) ends in zeros,
// which hold no packet; the last timestamps lie before them.
int64_t DataEnd(const Source& source, int64_t size) {
    constexpr int64_t kBlock = 4096;
    Input in;
    const bool external = source.settings && source.settings->external_io;
    if (size < 4 * kBlock ||
        !(external ? in.OpenExternal(*source.settings, source.path) : in.OpenPath(source.path)))
        return size;
    uint8_t block[kBlock];
    auto zeros = [&](int64_t at) {
        if (!in.Seek(at)) return false;
        const int64_t n = in.Read(block, kBlock);
        if (n <= 0) return false;
        for (int64_t i = 0; i < n; ++i)
            if (block[i]) return false;
        return true;
    };
    if (!zeros(size - kBlock) || zeros(0)) return size;
    int64_t data = 0, zero = size - kBlock;  // a block with data at `data`, zeros from `zero`
    while (zero - data > kBlock) {
        const int64_t mid = data + (zero - data) / 2;
        (zeros(mid) ? zero : data) = mid;
    }
    return zero;
}

}  // namespace

int32_t RunSurvey(Memory& memory, const Log& log, const Source& source, const Limits& limits,
                  Vec<ProgramEntry>* programs, int64_t* duration) {
    programs->clear();
    *duration = 0;
    Container c;
    int32_t r = c.Open(source, nullptr);
    if (r != MP2DMUX_OK) {
        log.Error("libavformat cannot read the container (%d)", int(r));
        return r;
    }
    AVFormatContext* ctx = c.context();
    const bool ts = source.kind != MP2DMUX_CONTAINER_PS;
    Vec<Track> tracks{Allocator<Track>(&memory)};
    OwnedPacket owned(av_packet_alloc());
    AVPacket* pkt = owned.get();
    if (!pkt) return MP2DMUX_ERR_MEMORY;

    // The start: tables, every stream's first packet and first PTS. A container that fits in
    // the survey is read whole, and its audio frames are counted as they will be served.
    const bool small = source.size <= limits.survey_bytes;
    bool whole = false;
    int64_t lastNew = 0;
    // (the open's own probing has read ahead; its packets are still to come)
    const int64_t opened = c.BytesRead();
    while (c.BytesRead() - opened < limits.survey_bytes) {
        const int rr = c.Read(pkt);
        if (rr < 0) {
            whole = small && rr == AVERROR_EOF;
            break;
        }
        Grow(tracks, ctx, &memory);
        if (size_t(pkt->stream_index) < tracks.size()) {
            Track& t = tracks[size_t(pkt->stream_index)];
            const AVStream* st = ctx->streams[pkt->stream_index];
            if (!t.seen && pkt->size > 0) {
                t.seen = true;
                lastNew = c.BytesRead();
                const size_t n = size_t(pkt->size) < kFirstBytes ? size_t(pkt->size) : kFirstBytes;
                t.first.assign(pkt->data, pkt->data + n);
                t.code = ClassifyStream(st->codecpar->codec_id, st->codecpar->codec_type,
                                        st->codecpar->codec_tag, t.first.data(), t.first.size());
                t.start.walker = FrameWalker(t.code.syntax);
                t.end.walker = FrameWalker(t.code.syntax);
                t.opening = StartTimes(t.code.syntax, t.code.kind == MP2DMUX_KIND_AUDIO);
                if (small && IsFramedAudio(t.code.kind, t.code.syntax))
                    t.count.emplace(&memory, t.code.syntax);
            }
            if (pkt->size > 0) {
                if (t.first_pos < 0) t.first_pos = pkt->pos;
                t.last_pos = pkt->pos;
            }
            Count(t, *pkt);
            if (t.seen && t.first_pts == AV_NOPTS_VALUE) t.opening.Take(*pkt);
            if (t.first_pts == AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE)
                t.first_pts = PtsOf(*pkt);
            if (t.seen) Observe(t.start, t, *pkt, t.code.kind == MP2DMUX_KIND_AUDIO);
        }
        av_packet_unref(pkt);
        if (!small && StartScanDone(ctx, tracks, ts, c.BytesRead(), lastNew)) break;
    }
    for (Track& t : tracks)
        if (t.count) t.count->Finish();
    Grow(tracks, ctx, &memory);
    for (unsigned i = 0; i < ctx->nb_streams && i < tracks.size(); ++i) {
        Track& t = tracks[i];
        t.id = ctx->streams[i]->id;
        if (t.seen) continue;
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        t.code = ClassifyStream(par->codec_id, par->codec_type, par->codec_tag, nullptr, 0);
    }

    // The end: the last PTS of each stream, reading more of the end until every stream that
    // has a first PTS shows up there.
    const int64_t full = c.input().Size();
    const int64_t size = whole ? full : DataEnd(source, full);
    if (size < full)
        log.Info("the last %lld bytes of the container are zeros",
                 static_cast<long long>(full - size));
    for (int64_t window = limits.tail_bytes; window > 0 && !whole; window *= 4) {
        const int64_t from = size > window ? size - window : 0;
        if (!c.SeekByte(from)) break;
        for (Track& t : tracks) {
            t.end = EndState();
            t.end.walker = FrameWalker(t.code.syntax);
        }
        while (c.Read(pkt) >= 0) {
            // (the input is read ahead in blocks of up to 128 KiB)
            if (size < full && c.input().Position() > size + window + (1 << 20)) {
                av_packet_unref(pkt);
                break;  // nothing but zeros from here
            }
            Grow(tracks, ctx, &memory);
            if (size_t(pkt->stream_index) < tracks.size()) {
                const size_t index = size_t(pkt->stream_index);
                Track& t = tracks[index];
                if (t.seen) {
                    Observe(t.end, t, *pkt, t.code.kind == MP2DMUX_KIND_AUDIO);
                } else if (t.predecessor >= 0 ||
                           (t.predecessor = PredecessorOf(ctx, tracks, index)) >= 0) {
                    // Measured on the clock and with the frames of the stream it may continue.
                    const Track& a = tracks[size_t(t.predecessor)];
                    if (t.end.since().frames == 0 && t.end.max_d < 0)
                        t.end.walker = FrameWalker(a.code.syntax);
                    Observe(t.end, a, *pkt, true);
                }
            }
            av_packet_unref(pkt);
        }
        // Audio that the end shows only under a new PID ends there.
        for (size_t b = 0; b < tracks.size(); ++b) {
            Track& tb = tracks[b];
            if (tb.predecessor < 0 || (tb.end.max_d < 0 && tb.end.last_d() < 0)) continue;
            Track& ta = tracks[size_t(tb.predecessor)];
            if (ta.end.max_d >= 0 || ta.end.last_d() >= 0 || ta.successor >= 0) continue;
            ta.end = tb.end;
            ta.successor = int(b);
        }
        bool complete = true;
        for (const Track& t : tracks)
            if (t.first_pts != AV_NOPTS_VALUE && t.end.max_d < 0) complete = false;
        if (complete || from == 0 || window >= limits.survey_bytes) break;
    }

    // Audio whose timestamps say nothing (none at all, or none past the first) is counted over
    // the whole container after all: a slow open of a broken file beats a wrong length.
    if (!whole && CountWhereTimestampsFail(c, ctx, tracks, size < full ? size : -1, &memory)) {
        log.Info("the audio timestamps say nothing of its length: its frames were counted");
        whole = true;
    }
    if (whole && ts) FindSuccessors(ctx, tracks);

    // Programs: the PAT's that carry streams, or the one program of a PS.
    auto addStream = [&](ProgramEntry& p, unsigned index) {
        if (index >= ctx->nb_streams || index >= tracks.size()) return;
        if (p.streams.size() >= size_t(kMaxStreams)) return;
        StreamEntry e;
        FillFormat(ctx->streams[index], tracks[index], tracks, ts, whole, &e);
        p.streams.push_back(e);
        // What each stream was taken for, so that a refusal of the file can be followed.
        log.Info("program %u: stream 0x%x, stream type 0x%x, %s, format %u", p.info.program_number,
                 e.format.stream_id, e.format.stream_type, KindName(e.format.kind),
                 e.format.format);
        if (e.format.duration > p.info.duration) p.info.duration = e.format.duration;
        if (e.format.duration > *duration) *duration = e.format.duration;
    };
    if (ts && ctx->nb_programs > 0) {
        for (unsigned i = 0; i < ctx->nb_programs && programs->size() < size_t(kMaxPrograms); ++i) {
            const AVProgram* prg = ctx->programs[i];
            bool listed = false;
            for (const Track& t : tracks) listed = listed || t.program == prg->id;
            if (!listed) continue;
            programs->emplace_back(&memory);
            ProgramEntry& p = programs->back();
            p.info.program_number = uint32_t(prg->id);
            p.info.pmt_pid = uint32_t(prg->pmt_pid);
            p.info.pcr_pid = uint32_t(prg->pcr_pid);
            for (unsigned j = 0; j < ctx->nb_streams && j < tracks.size(); ++j)
                if (tracks[j].program == prg->id) addStream(p, j);
            p.info.stream_count = int32_t(p.streams.size());
        }
    } else if (ctx->nb_streams > 0) {
        programs->emplace_back(&memory);
        ProgramEntry& p = programs->back();
        p.info.program_number = 1;
        for (unsigned j = 0; j < ctx->nb_streams; ++j) addStream(p, j);
        p.info.stream_count = int32_t(p.streams.size());
    }
    // A stream that takes another's place after a PMT change is no stream of its own.
    for (ProgramEntry& p : *programs)
        for (const StreamEntry& e : p.streams)
            for (StreamEntry& next : p.streams)
                if (e.successor != 0 && &next != &e && next.av_id() == e.successor)
                    next.format.continues = e.format.stream_id;
    if (programs->empty()) {
        log.Error("no program with streams found");
        return MP2DMUX_ERR_DATA;
    }
    log.Info("%d program(s), %u stream(s), %lld bytes read to survey", int(programs->size()),
             ctx->nb_streams, static_cast<long long>(c.BytesRead()));
    return MP2DMUX_OK;
}

}  // namespace mcdemux

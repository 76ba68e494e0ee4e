/*
 * Demultiplexes the container in passes and hands each requested stream to its output buffer. Push
 * first writes what earlier calls left over, then reads packets, finds their output through Route
 * and sends framed audio through its Timeline and the rest on unchanged. It returns MP2DMUX_MORE
 * when an output is full or its share of input is used up, and picks up there on the next call.
 * For transport streams watch_ reports damage ahead of the packets, so losses wait in losses_
 * until the packet they precede arrives. Seek drops everything queued before it moves.
 */
#include "Parser.h"

#include <cstring>

#include "Codes.h"

namespace mcdemux {

namespace {
constexpr size_t kMaxOutputs = 16;
constexpr int64_t kInputPerPush = 4 * 1024 * 1024;  // keeps one push short on video-heavy input
}  // namespace

Parser::Parser(Memory& memory, const Log& log, const Source& source, const Limits& limits,
               uint32_t id)
    : memory_(memory),
      log_(log),
      source_(source),
      limits_(limits),
      id_(id),
      outputs_(Allocator<Output>(&memory)),
      losses_(Allocator<Loss>(&memory)),
      routes_(Allocator<int8_t>(&memory)) {
    const bool ts = source.kind != MP2DMUX_CONTAINER_PS;
    // Program streams have no fixed packet size, so the watch gets 0 for them.
    watch_.Configure(ts ? source.packet_size : 0, source.first_sync);
}

Parser::~Parser() {
    ClosePass();
    // Outputs are copied by value into the vector, so their packets and timelines are freed by
    // hand here; the bufstreams stay with the caller.
    for (Output& o : outputs_) {
        av_packet_free(&o.pending);
        memory_.Delete(o.timeline);
    }
    av_packet_free(&packet_);
}

// An output takes its own stream and also the ones named as its successors, so it can continue
// when the id changes.
bool Parser::Serves(const Output& o, int id) {
    if (o.av_id == id) return true;
    for (int i = 0; i < o.successor_count; ++i)
        if (o.successors[i] == id) return true;
    return false;
}

int32_t Parser::Add(const StreamEntry& stream, bufstream* output, const int* successors,
                    int successor_count) {
    // An output must report its free space and offer at least one way in: copy, or request
    // together with confirm.
    if (!output || !output->free_space || (!output->copy && !(output->request && output->confirm)))
        return MP2DMUX_ERR_ARGUMENT;
    for (const Output& o : outputs_)
        if (o.av_id == stream.av_id()) return MP2DMUX_ERR_STATE;
    if (outputs_.size() >= kMaxOutputs) return MP2DMUX_ERR_STATE;
    outputs_.reserve(outputs_.size() + 1);  // so nothing below can throw with the packet held
    Output o;
    o.av_id = stream.av_id();
    o.bs = output;
    const Syntax syntax = SyntaxOf(stream.format.format);
    // Only framed audio gets a timeline; for other streams the null pointer makes Push and Flush
    // use pending instead.
    if (IsFramedAudio(stream.format.kind, syntax))
        o.timeline = memory_.New<Timeline>(&memory_, syntax);
    o.pending = av_packet_alloc();
    if (!o.pending) {
        memory_.Delete(o.timeline);
        return MP2DMUX_ERR_MEMORY;
    }
    const bool ts = source_.kind != MP2DMUX_CONTAINER_PS;
    // Watching is all or nothing for an output: if the watch turns down its PID or one successor,
    // DamageOf relies on libavformat's flag alone.
    o.ts_watch = ts && watch_.AddPid(stream.av_id());
    for (int i = 0; successors && i < successor_count && i < kMaxSuccessors; ++i) {
        o.successors[o.successor_count++] = successors[i];
        o.ts_watch = o.ts_watch && watch_.AddPid(successors[i]);
    }
    outputs_.push_back(o);
    // A pass already under way starts delivering the stream from where it is.
    if (pass_) {
        AVFormatContext* ctx = pass_->context();
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            if (Serves(o, ctx->streams[i]->id)) ctx->streams[i]->discard = AVDISCARD_DEFAULT;
        // Routes resolved earlier may say that nobody wants this stream, so all of them are worked
        // out again on demand.
        routes_.clear();
    }
    return MP2DMUX_OK;
}

void Parser::ClosePass() {
    memory_.Delete(pass_);
    pass_ = nullptr;
    routes_.clear();
}

int32_t Parser::OpenPass() {
    ClosePass();
    pass_ = memory_.New<Container>();
    const bool ts = source_.kind != MP2DMUX_CONTAINER_PS;
    const int32_t r = pass_->Open(source_, ts ? &watch_ : nullptr);
    if (r != MP2DMUX_OK) {
        ClosePass();
        log_.Error("could not open the container for demultiplexing (%d)", int(r));
        return r;
    }
    // The warning allowance applies to each pass separately.
    warnings_ = 0;
    AVFormatContext* ctx = pass_->context();
    // Resolves routes before the first read, so unwanted streams are discarded from the start.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) Route(int(i));
    return MP2DMUX_OK;
}

int Parser::Route(int index) {
    AVFormatContext* ctx = pass_->context();
    if (index < 0 || unsigned(index) >= ctx->nb_streams) return kIgnored;
    // libavformat can add streams while it reads, so the table grows with them and new entries
    // begin as unknown.
    if (routes_.size() < ctx->nb_streams) routes_.resize(ctx->nb_streams, kUnknown);
    int8_t& route = routes_[size_t(index)];
    if (route == kUnknown) {
        AVStream* st = ctx->streams[index];
        route = kIgnored;
        // Stores the index plus one, as Push takes values above zero for outputs: outputs_[0] is
        // route 1. If several outputs serve one id, the last wins.
        for (size_t i = 0; i < outputs_.size(); ++i)
            if (Serves(outputs_[i], st->id)) route = int8_t(i + 1);
        // Streams nobody asked for are not even assembled.
        if (route == kIgnored) st->discard = AVDISCARD_ALL;
    }
    return route;
}

// True while warnings may still go out in this pass; the last one says the rest are dropped.
bool Parser::Counted() {
    if (warnings_ == limits_.max_warnings)
        log_.Warning("further damage in this pass goes without a warning");
    // Each call uses up one warning, so callers test their condition first. With a limit of 3, the
    // first three calls return true and the fourth logs the closing message and returns false.
    return warnings_++ < limits_.max_warnings;
}

void Parser::Warn(const char* what, int pid, const AVPacket& packet) {
    if (Counted())
        log_.Warning("%s: PES packet of stream 0x%x at byte %lld dropped", what, pid,
                     static_cast<long long>(packet.pos));
}

void Parser::WarnNotices() {
    int pid = 0, lost = 0;
    int64_t position = 0;
    TsWatch::Damage what = TsWatch::kNone;
    while (watch_.TakeNotice(&pid, &position, &what, &lost)) {
        const auto at = static_cast<long long>(position);
        if (what == TsWatch::kDuplicate) {
            // Nothing lost: the standard allows one repeat, and libavformat never saw it.
            log_.Info("duplicate packet on PID 0x%x at byte %lld passed over", pid, at);
            continue;
        }
        // The watch reads ahead of the packets: the loss is applied when they reach it.
        if (losses_.size() < 64) losses_.push_back(Loss{pid, position});
        // Comes after the loss is recorded, so an exhausted warning allowance does not change what
        // the timeline is told.
        if (!Counted()) continue;
        // The continuity counter has four bits, so a repeated value looks like 15 lost packets:
        // after 7 comes 8, and another 7 is 15 steps further on.
        if (what == TsWatch::kContinuity)
            log_.Warning("%s on PID 0x%x at byte %lld: %d packet%s lost%s", TsWatch::Describe(what),
                         pid, at, lost, lost == 1 ? "" : "s",
                         lost == 15 ? " (or a repeat whose bytes differ)" : "");
        else
            log_.Warning("%s on PID 0x%x at byte %lld", TsWatch::Describe(what), pid, at);
    }
}

const char* Parser::DamageOf(const Output& o, const AVPacket& packet, int pid) {
    // The watch is asked first because it can name the kind of damage; libavformat's corrupt flag
    // is the fallback. Null means no damage is known.
    const TsWatch::Damage d = o.ts_watch ? watch_.Take(pid, packet.pos) : TsWatch::kNone;
    if (d != TsWatch::kNone) return TsWatch::Describe(d);
    if (packet.flags & AV_PKT_FLAG_CORRUPT) return "incomplete or damaged";
    return nullptr;
}

// Writes up to count bytes as the output has room; false when it took nothing more.
bool Parser::Write(Output& o, const uint8_t* from, uint32_t count, uint32_t* written) {
    *written = 0;
    // Goes round again after a partial write, so *written is exact even when the result is false
    // and callers can resume from it.
    while (*written < count) {
        const uint32_t room = o.bs->free_space(o.bs);
        if (room == 0) return false;
        const uint32_t left = count - *written;
        uint32_t n = room < left ? room : left;
        // Writing straight into the output's own memory is preferred; copy serves only when the
        // pair is incomplete.
        if (o.bs->request && o.bs->confirm) {
            uint8_t* to = o.bs->request(o.bs, n);
            if (!to) return false;
            std::memcpy(to, from + *written, n);
            o.bs->confirm(o.bs, n);
        } else {
            const uint32_t taken = o.bs->copy(o.bs, from + *written, n);
            if (taken == 0) return false;
            // copy may take less than offered, and only what it took is counted.
            if (taken < n) n = taken;
        }
        *written += n;
    }
    return true;
}

// True once nothing is left to write. On false the unwritten rest stays with the output and the
// next call continues there.
bool Parser::Flush(Output& o) {
    if (o.timeline) {
        while (o.timeline->ready_size() > 0) {
            const size_t left = o.timeline->ready_size();
            const uint32_t count = left > (1u << 30) ? (1u << 30) : uint32_t(left);
            uint32_t n = 0;
            const bool all = Write(o, o.timeline->ready(), count, &n);
            // Consumes before looking at the result, or the bytes that did go out would be sent
            // twice.
            o.timeline->Consume(n);
            if (!all) return false;
        }
        return true;
    }
    AVPacket* p = o.pending;
    if (o.offset < p->size) {
        uint32_t n = 0;
        const bool all = Write(o, p->data + o.offset, uint32_t(p->size - o.offset), &n);
        // With 5000 bytes pending and room for 2000, offset becomes 2000 and the next flush sends
        // the remaining 3000.
        o.offset += int(n);
        if (!all) return false;
    }
    av_packet_unref(p);
    o.offset = 0;
    return true;
}

// One PES packet of an output's stream into its timeline, with what its damage cost.
void Parser::Deliver(Output& o, const AVPacket& packet, int pid) {
    const char* damage = DamageOf(o, packet, pid);
    // Applies the losses that lie at or before this packet on its PID, ahead of its data, so the
    // timeline knows of the break first. Later losses and other PIDs stay queued.
    for (size_t i = 0; i < losses_.size();) {
        if (losses_[i].pid == pid && losses_[i].position <= packet.pos) {
            o.timeline->Lost();
            losses_.erase(losses_.begin() + long(i));
        } else {
            ++i;
        }
    }
    // Damaged data is still handed over with the flag set; the report then says how much of it was
    // kept.
    o.timeline->Take(packet.data, size_t(packet.size), PtsOf(packet), damage != nullptr);
    const Timeline::Report& r = o.timeline->report();
    if (damage && Counted())
        log_.Warning(
            "%s: PES packet of stream 0x%x at byte %lld: %u whole frames kept, %llu bytes "
            "dropped",
            damage, pid, static_cast<long long>(packet.pos), unsigned(r.kept),
            static_cast<unsigned long long>(r.dropped));
    if (r.silent && Counted())
        log_.Warning("%llu silent frames fill %lld ms lost on stream 0x%x before byte %lld",
                     static_cast<unsigned long long>(r.silent), static_cast<long long>(r.gap_ms),
                     pid, static_cast<long long>(packet.pos));
    if (r.unfilled && Counted())
        log_.Warning("a gap of %lld ms on stream 0x%x before byte %lld is left as it is",
                     static_cast<long long>(r.gap_ms), pid, static_cast<long long>(packet.pos));
}

int32_t Parser::Push() {
    if (outputs_.empty()) return MP2DMUX_ERR_STATE;
    // Leftovers go first to keep each stream in order. This comes before the exhausted_ test
    // because data can still be waiting after the last read.
    for (Output& o : outputs_)
        if ((o.pending->size > 0 || (o.timeline && o.timeline->ready_size() > 0)) && !Flush(o))
            return MP2DMUX_MORE;
    if (exhausted_) return MP2DMUX_OK;
    if (!pass_) {
        const int32_t r = OpenPass();
        if (r != MP2DMUX_OK) return r;
    }
    if (!packet_ && !(packet_ = av_packet_alloc())) return MP2DMUX_ERR_MEMORY;
    // Bounds the input of one call, since a long stretch of unrequested streams would fill no
    // output and so never stop the loop.
    const int64_t stopAt = pass_->BytesRead() + kInputPerPush;
    for (;;) {
        av_packet_unref(packet_);
        const int r = pass_->Read(packet_);
        // Must run before the packet is handled, as Deliver looks up the losses it records.
        WarnNotices();
        if (r < 0) {
            if (r != AVERROR_EOF) {
                log_.Error("reading the container failed at byte %lld",
                           static_cast<long long>(pass_->input().Position()));
                return MP2DMUX_ERR_IO;
            }
            log_.Info("end of the container after %lld bytes",
                      static_cast<long long>(pass_->BytesRead()));
            exhausted_ = true;
            ClosePass();
            bool all = true;
            for (Output& o : outputs_) {
                if (!o.timeline) continue;
                // Finishing lets the timeline release what it still holds, and the flush below
                // then sends it.
                o.timeline->Finish();
                // Flush stands on the left so that it runs for every output, even after an earlier
                // one was full.
                all = Flush(o) && all;
            }
            return all ? MP2DMUX_OK : MP2DMUX_MORE;
        }
        const int route = Route(packet_->stream_index);
        if (route > 0) {
            Output& o = outputs_[size_t(route - 1)];
            const char* damage = nullptr;
            const int pid = pass_->context()->streams[packet_->stream_index]->id;
            if (o.timeline && packet_->pos >= 0 && packet_->pos < o.last_pos) {
                // A PES left incomplete where its PID ended, which libavformat hands on only at
                // the end of the input: its time has passed.
                Warn("out of place", pid, *packet_);
                av_packet_unref(packet_);
            } else if (o.timeline && packet_->size > 0) {
                o.last_pos = packet_->pos;
                Deliver(o, *packet_, pid);
                av_packet_unref(packet_);
                // Also stops when the packet fitted exactly, because the next one would find no
                // room.
                if (!Flush(o) || o.bs->free_space(o.bs) == 0) return MP2DMUX_MORE;
            } else if ((damage = DamageOf(o, *packet_, pid)) != nullptr) {
                Warn(damage, pid, *packet_);
                av_packet_unref(packet_);
            } else if (packet_->size <= 0) {
                Warn("empty payload", pid, *packet_);
                av_packet_unref(packet_);
            } else {
                // pending is empty here: Push flushed every output at the start and returns as
                // soon as a flush falls short. The move leaves packet_ blank for the next read.
                av_packet_move_ref(o.pending, packet_);
                o.offset = 0;
                if (!Flush(o) || o.bs->free_space(o.bs) == 0) return MP2DMUX_MORE;
            }
        } else {
            av_packet_unref(packet_);
        }
        if (pass_->BytesRead() >= stopAt) return MP2DMUX_MORE;
    }
}

int32_t Parser::Seek(int64_t position) {
    if (position < 0) return MP2DMUX_ERR_ARGUMENT;
    // Data queued from the old position must not reach the outputs, and last_pos goes back to -1
    // or packets after a backward seek would count as out of place.
    for (Output& o : outputs_) {
        av_packet_unref(o.pending);
        o.offset = 0;
        o.last_pos = -1;
        if (o.timeline) o.timeline->Reset();
    }
    watch_.Reset();
    losses_.clear();
    if (position >= source_.size) {
        ClosePass();
        // With no pass and this flag set, the next Push returns MP2DMUX_OK without reading.
        exhausted_ = true;
        return MP2DMUX_AT_END;
    }
    exhausted_ = false;
    if (position == 0) {
        ClosePass();  // the next push starts a fresh pass from the first byte
        return MP2DMUX_OK;
    }
    if (!pass_) {
        const int32_t r = OpenPass();
        if (r != MP2DMUX_OK) return r;
    }
    if (!pass_->SeekByte(position)) return MP2DMUX_ERR_IO;
    // Opening a pass hands it the watch, which may have noted packets from the old position since
    // the first reset.
    watch_.Reset();
    return MP2DMUX_OK;
}

}  // namespace mcdemux

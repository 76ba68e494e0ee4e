#include "Parser.h"

#include <cstring>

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
      routes_(Allocator<int8_t>(&memory)) {
    const bool ts = source.kind != MP2DMUX_CONTAINER_PS;
    watch_.Configure(ts ? source.packet_size : 0, source.first_sync);
}

Parser::~Parser() {
    ClosePass();
    for (Output& o : outputs_) av_packet_free(&o.pending);
    av_packet_free(&packet_);
}

int32_t Parser::Add(const StreamEntry& stream, bufstream* output) {
    if (!output || !output->free_space || (!output->copy && !(output->request && output->confirm)))
        return MP2DMUX_ERR_ARGUMENT;
    for (const Output& o : outputs_)
        if (o.av_id == stream.av_id) return MP2DMUX_ERR_STATE;
    if (outputs_.size() >= kMaxOutputs) return MP2DMUX_ERR_STATE;
    outputs_.reserve(outputs_.size() + 1);  // so nothing below can throw with the packet held
    Output o;
    o.av_id = stream.av_id;
    o.bs = output;
    o.pending = av_packet_alloc();
    if (!o.pending) return MP2DMUX_ERR_MEMORY;
    const bool ts = source_.kind != MP2DMUX_CONTAINER_PS;
    o.ts_watch = ts && watch_.AddPid(stream.av_id);
    outputs_.push_back(o);
    // A pass already under way starts delivering the stream from where it is.
    if (pass_) {
        AVFormatContext* ctx = pass_->context();
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            if (ctx->streams[i]->id == stream.av_id) ctx->streams[i]->discard = AVDISCARD_DEFAULT;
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
    warnings_ = 0;
    AVFormatContext* ctx = pass_->context();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) Route(int(i));
    return MP2DMUX_OK;
}

int Parser::Route(int index) {
    AVFormatContext* ctx = pass_->context();
    if (index < 0 || unsigned(index) >= ctx->nb_streams) return kIgnored;
    if (routes_.size() < ctx->nb_streams) routes_.resize(ctx->nb_streams, kUnknown);
    int8_t& route = routes_[size_t(index)];
    if (route == kUnknown) {
        AVStream* st = ctx->streams[index];
        route = kIgnored;
        for (size_t i = 0; i < outputs_.size(); ++i)
            if (outputs_[i].av_id == st->id) route = int8_t(i + 1);
        // Streams nobody asked for are not even assembled.
        if (route == kIgnored) st->discard = AVDISCARD_ALL;
    }
    return route;
}

// True while warnings may still go out in this pass; the last one says the rest are dropped.
bool Parser::Counted() {
    if (warnings_ == limits_.max_warnings)
        log_.Warning("further damage in this pass goes without a warning");
    return warnings_++ < limits_.max_warnings;
}

void Parser::Warn(const char* what, const Output& o, const AVPacket& packet) {
    if (Counted())
        log_.Warning("%s: PES packet of stream 0x%x at byte %lld dropped", what, o.av_id,
                     static_cast<long long>(packet.pos));
}

void Parser::WarnNotices() {
    int pid = 0;
    int64_t position = 0;
    TsWatch::Damage what = TsWatch::kNone;
    while (watch_.TakeNotice(&pid, &position, &what))
        if (Counted())
            log_.Warning("%s on PID 0x%x at byte %lld", TsWatch::Describe(what), pid,
                         static_cast<long long>(position));
}

bool Parser::Damaged(const Output& o, const AVPacket& packet) {
    TsWatch::Damage d = o.ts_watch ? watch_.Take(o.av_id, packet.pos) : TsWatch::kNone;
    if (d != TsWatch::kNone) {
        Warn(TsWatch::Describe(d), o, packet);
        return true;
    }
    if (packet.flags & AV_PKT_FLAG_CORRUPT) {
        Warn("incomplete or damaged", o, packet);
        return true;
    }
    return false;
}

bool Parser::Flush(Output& o) {
    AVPacket* p = o.pending;
    while (o.offset < p->size) {
        const uint32_t room = o.bs->free_space(o.bs);
        if (room == 0) return false;
        const uint32_t left = uint32_t(p->size - o.offset);
        uint32_t n = room < left ? room : left;
        const uint8_t* from = p->data + o.offset;
        if (o.bs->request && o.bs->confirm) {
            uint8_t* to = o.bs->request(o.bs, n);
            if (!to) return false;
            std::memcpy(to, from, n);
            o.bs->confirm(o.bs, n);
        } else {
            const uint32_t taken = o.bs->copy(o.bs, from, n);
            if (taken == 0) return false;
            if (taken < n) n = taken;
        }
        o.offset += int(n);
    }
    av_packet_unref(p);
    o.offset = 0;
    return true;
}

int32_t Parser::Push() {
    if (outputs_.empty()) return MP2DMUX_ERR_STATE;
    for (Output& o : outputs_)
        if (o.pending->size > 0 && !Flush(o)) return MP2DMUX_MORE;
    if (exhausted_) return MP2DMUX_OK;
    if (!pass_) {
        const int32_t r = OpenPass();
        if (r != MP2DMUX_OK) return r;
    }
    if (!packet_ && !(packet_ = av_packet_alloc())) return MP2DMUX_ERR_MEMORY;
    const int64_t stopAt = pass_->BytesRead() + kInputPerPush;
    for (;;) {
        av_packet_unref(packet_);
        const int r = pass_->Read(packet_);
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
            return MP2DMUX_OK;
        }
        const int route = Route(packet_->stream_index);
        if (route > 0) {
            Output& o = outputs_[size_t(route - 1)];
            if (Damaged(o, *packet_)) {
                av_packet_unref(packet_);
            } else if (packet_->size <= 0) {
                Warn("empty payload", o, *packet_);
                av_packet_unref(packet_);
            } else {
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
    for (Output& o : outputs_) {
        av_packet_unref(o.pending);
        o.offset = 0;
    }
    watch_.Reset();
    if (position >= source_.size) {
        ClosePass();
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
    watch_.Reset();
    return MP2DMUX_OK;
}

}  // namespace mcdemux

// One pass over the container: the added streams' PES payloads, written into their bufstream
// records as far as each has room.
#pragma once

#include <cstdint>

#include "Container.h"
#include "Memory.h"
#include "Survey.h"
#include "Timeline.h"
#include "TsWatch.h"

namespace mcdemux {

class Parser {
public:
    Parser(Memory& memory, const Log& log, const Source& source, const Limits& limits, uint32_t id);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    uint32_t id() const { return id_; }
    // successors: the ids of the streams that take this one's place in turn (may be null).
    int32_t Add(const StreamEntry& stream, bufstream* output, const int* successors = nullptr,
                int successor_count = 0);
    int32_t Push();
    int32_t Seek(int64_t position);

private:
    struct Output {
        int av_id = 0;
        int successors[kMaxSuccessors] = {};
        int successor_count = 0;
        bool ts_watch = false;
        bufstream* bs = nullptr;
        AVPacket* pending = nullptr;   // the packet whose bytes are being written
        int offset = 0;                // bytes of it already written
        Timeline* timeline = nullptr;  // audio whose frames we follow; else packets as they come
        int64_t last_pos = -1;         // of the latest PES packet of the stream
    };
    enum : int8_t { kUnknown = 0, kIgnored = -1 };

    int32_t OpenPass();
    void ClosePass();
    // Writes what fits of the pending packet; true when it is all written.
    bool Flush(Output& o);
    bool Write(Output& o, const uint8_t* from, uint32_t count, uint32_t* written);
    void Deliver(Output& o, const AVPacket& packet, int pid);
    // The damage of a packet of stream pid, or null.
    const char* DamageOf(const Output& o, const AVPacket& packet, int pid);
    static bool Serves(const Output& o, int id);
    int Route(int stream_index);
    void Warn(const char* what, int pid, const AVPacket& packet);
    void WarnNotices();
    bool Counted();

    Memory& memory_;
    const Log& log_;
    const Source& source_;
    const Limits& limits_;
    uint32_t id_;
    Vec<Output> outputs_;
    struct Loss {
        int pid;
        int64_t position;
    };
    Vec<Loss> losses_;    // continuity errors not yet reached by the packets delivered
    Vec<int8_t> routes_;  // per libavformat stream index: output + 1, or kIgnored
    Container* pass_ = nullptr;
    TsWatch watch_;
    AVPacket* packet_ = nullptr;
    bool exhausted_ = false;
    int warnings_ = 0;
};

}  // namespace mcdemux

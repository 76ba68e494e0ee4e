// The programs and streams of a container: read from its start (tables, first frames, first
// timestamps) and its end (last timestamps), never the whole of it.
#pragma once

#include <cstdint>

#include <mcdemux/mcdemux.h>

#include "Container.h"
#include "Memory.h"

namespace mcdemux {

// The streams that may take one's place in turn, after PMT changes, that are followed.
constexpr int kMaxSuccessors = 8;

struct StreamEntry {
    mp2dmux_stream_format format{};
    // The stream that takes this one's place after a PMT change (a new PID, same codec), or 0.
    int successor = 0;
    // libavformat's stream id, which the record gives as the stream id: the PID (TS), or the
    // start code or substream id (PS).
    int av_id() const { return int(format.stream_id); }
};

struct ProgramEntry {
    explicit ProgramEntry(Memory* m) : streams(Allocator<StreamEntry>(m)) {}
    mp2dmux_program_info info{};
    Vec<StreamEntry> streams;
};

struct Limits {
    int64_t probe_bytes = 256 * 1024;
    int64_t survey_bytes = 16 * 1024 * 1024;
    int64_t tail_bytes = 1024 * 1024;
    int max_warnings = 50;
};

// Fills programs (in PAT order, or one for a PS). Returns 0 or a negative MP2DMUX_ERR_*.
int32_t RunSurvey(Memory& memory, const Log& log, const Source& source, const Limits& limits,
                  Vec<ProgramEntry>* programs, int64_t* duration);

}  // namespace mcdemux

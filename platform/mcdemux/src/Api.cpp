// The mp2Demux calls: argument checks, the handle's state, and no exception past this file.
#include <mcdemux/mcdemux.h>

#include <cstring>
#include <new>
#include <string>

#include "avloader/AvLoader.h"

#include "Container.h"
#include "Detect.h"
#include "Input.h"
#include "Memory.h"
#include "Parser.h"
#include "Survey.h"

// Holds everything behind a handle. The two vectors' allocators point at memory, and after a
// successful probe source points at path and perhaps at settings, so an instance must stay at the
// address where it was built and must not be copied.
struct mp2dmux_instance {
    mp2dmux_instance(const mp2dmux_callbacks* callbacks, const mp2dmux_limits* limits,
                     const mp2dmux_settings* s)
        : memory(callbacks),
          log(callbacks, s ? s->message_level : 0),
          programs(mcdemux::Allocator<mcdemux::ProgramEntry>(&memory)),
          parsers(mcdemux::Allocator<mcdemux::Parser*>(&memory)) {
        if (s) settings = *s;
        // A zero field, like a null limits pointer, keeps the default from mcdemux::Limits.
        if (limits) {
            if (limits->probe_bytes) this->limits.probe_bytes = limits->probe_bytes;
            if (limits->survey_bytes) this->limits.survey_bytes = limits->survey_bytes;
            if (limits->tail_bytes) this->limits.tail_bytes = limits->tail_bytes;
            if (limits->max_warnings) this->limits.max_warnings = int(limits->max_warnings);
        }
    }

    // Declared first so that it is built before, and destroyed after, the vectors that allocate
    // through it.
    mcdemux::Memory memory;
    mcdemux::Log log;
    mp2dmux_settings settings{};
    mcdemux::Limits limits;
    // The handle's own copy of the caller's path, allocated from memory. source.path borrows it,
    // so the two are reset together.
    char* path = nullptr;
    mcdemux::Source source;
    bool open = false;
    int64_t duration = 0;
    mcdemux::Vec<mcdemux::ProgramEntry> programs;
    mcdemux::Vec<mcdemux::Parser*> parsers;
    // Zero is mp2DemuxNewParser's failure value, so ids start at 1. Closing does not reset the
    // count, so an id from before a reopen does not match a newer parser.
    uint32_t next_parser = 1;
};

namespace {

using mcdemux::Parser;

constexpr int32_t kSuggestedChunk = 256 * 1024;

// Brings the handle back to its unopened state and may be called repeatedly, since the lists are
// emptied and path is nulled. The parsers are raw pointers that clear() would not delete, so they
// go first, while the path and source they were built from still exist.
void CloseInstance(mp2dmux_instance* h) noexcept {
    for (Parser* p : h->parsers) h->memory.Delete(p);
    h->parsers.clear();
    h->programs.clear();
    h->memory.Free(h->path);
    h->path = nullptr;
    h->source = mcdemux::Source();
    h->open = false;
    h->duration = 0;
}

Parser* FindParser(mp2dmux_instance* h, uint32_t id) {
    for (Parser* p : h->parsers)
        if (p->id() == id) return p;
    return nullptr;
}

// Negative indexes are refused before the cast to size_t. The result points into the programs list
// and is good until CloseInstance clears it.
const mcdemux::StreamEntry* FindStream(const mp2dmux_instance* h, int32_t program, int32_t stream) {
    if (program < 0 || size_t(program) >= h->programs.size()) return nullptr;
    const auto& streams = h->programs[size_t(program)].streams;
    if (stream < 0 || size_t(stream) >= streams.size()) return nullptr;
    return &streams[size_t(stream)];
}

const char* Why(int32_t r) {
    switch (r) {
        case MP2DMUX_ERR_NOT_MPEG:
            return "neither a program nor a transport stream";
        case MP2DMUX_ERR_IO:
            return "it cannot be read (missing, unreadable, or not a regular file)";
        case MP2DMUX_ERR_MEMORY:
            return "out of memory";
        case MP2DMUX_ERR_DATA:
            return "no usable program in it";
        case MP2DMUX_ERR_LIBRARY:
            return "the library that reads it cannot be loaded";
        default:
            return "bad arguments or state";
    }
}

// Reads the first bytes and decides whether this is a PS or TS at all.
int32_t Recognise(mp2dmux_instance* h) {
    mcdemux::Input in;
    const bool external = h->settings.external_io != 0;
    if (!(external ? in.OpenExternal(h->settings, h->path) : in.OpenPath(h->path)))
        return MP2DMUX_ERR_IO;
    // An empty input, or one whose size is not positive, is refused here, so the size passed to
    // Alloc below depends on a positive count.
    if (in.Size() <= 0) return MP2DMUX_ERR_NOT_MPEG;
    // The smaller of file and probe limit: a 1000-byte file with a limit of 4096 gives 1000.
    const int64_t want = in.Size() < h->limits.probe_bytes ? in.Size() : h->limits.probe_bytes;
    auto* head = static_cast<uint8_t*>(h->memory.Alloc(size_t(want)));
    if (!head) return MP2DMUX_ERR_MEMORY;
    const int64_t got = in.Read(head, want);
    mcdemux::ContainerShape shape;
    if (got > 0) shape = mcdemux::DetectContainer(head, size_t(got));
    // Released before the results are judged, so neither error return below has to free it.
    h->memory.Free(head);
    if (got < 0) return MP2DMUX_ERR_IO;
    if (shape.kind == 0) return MP2DMUX_ERR_NOT_MPEG;
    h->source.path = h->path;
    // A null settings pointer is what makes Container::Open take the plain path instead of the
    // external callbacks.
    h->source.settings = external ? &h->settings : nullptr;
    h->source.kind = shape.kind;
    h->source.packet_size = shape.packet_size;
    h->source.first_sync = shape.first_sync;
    h->source.size = in.Size();
    return MP2DMUX_OK;
}

// Closes first, so reopening a handle drops its earlier parsers and programs even if the new open
// then fails. The steps run from cheap to costly: copy the path, probe the first bytes, load the
// library, survey the programs.
int32_t OpenInstance(mp2dmux_instance* h, const char* path) {
    CloseInstance(h);
    const bool external = h->settings.external_io != 0;
    if (!external && (!path || !*path)) return MP2DMUX_ERR_ARGUMENT;
    // With external I/O the path may be null; an empty string then stands in for it, so that
    // strlen, memcpy and the log messages have something to read.
    const char* p = path ? path : "";
    const size_t n = std::strlen(p) + 1;
    h->path = static_cast<char*>(h->memory.Alloc(n));
    if (!h->path) return MP2DMUX_ERR_MEMORY;
    std::memcpy(h->path, p, n);
    int32_t r = Recognise(h);
    // Only a container we would read needs the library: other files are refused as before.
    if (std::string why; r == MP2DMUX_OK && !ddav::Require(ddav::Library::kFormat, &why)) {
        h->log.Error("cannot open %s: %s: %s", p, Why(MP2DMUX_ERR_LIBRARY), why.c_str());
        CloseInstance(h);
        return MP2DMUX_ERR_LIBRARY;
    }
    if (r == MP2DMUX_OK)
        r = RunSurvey(h->memory, h->log, h->source, h->limits, &h->programs, &h->duration);
    // Shared by a failed probe and a failed survey, as the survey is skipped when the probe fails.
    // The log uses the caller's p, not h->path, which CloseInstance frees.
    if (r != MP2DMUX_OK) {
        h->log.Error("cannot open %s: %s", p, Why(r));
        CloseInstance(h);
        return r;
    }
    // Set last, because the other calls take this flag as proof that source, programs and duration
    // are filled in.
    h->open = true;
    return MP2DMUX_OK;
}

// Turns whatever f throws into a return code, since an exception must not cross the C interface.
// Variables that f captured by reference keep what they held at the throw.
template <class F>
int32_t Guard(F&& f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return MP2DMUX_ERR_MEMORY;
    } catch (...) {
        return MP2DMUX_ERR_STATE;
    }
}

}  // namespace

extern "C" {

// The handle's own block comes from the caller's allocator too. This local Memory makes it, and
// the instance builds another from the same callbacks, which mp2DemuxFree uses to release the
// block.
mp2dmux_handle mp2DemuxNew(const mp2dmux_callbacks* callbacks, const mp2dmux_limits* limits,
                           const mp2dmux_settings* settings) {
    mcdemux::Memory memory(callbacks);
    void* block = memory.Alloc(sizeof(mp2dmux_instance));
    if (!block) return nullptr;
    return new (block) mp2dmux_instance(callbacks, limits, settings);
}

int32_t mp2DemuxOpen(mp2dmux_handle h, int32_t /*flags*/, const char* path) {
    if (!h) return MP2DMUX_ERR_ARGUMENT;
    return Guard([&] { return OpenInstance(h, path); });
}

int32_t mp2DemuxGetFileInfo(mp2dmux_handle h, mp2dmux_file_info* info) {
    if (!h || !info) return MP2DMUX_ERR_ARGUMENT;
    if (!h->open) return MP2DMUX_ERR_STATE;
    // Clears the whole record, so a field not assigned below reads as zero.
    std::memset(info, 0, sizeof *info);
    info->program_count = int32_t(h->programs.size());
    info->container_kind = h->source.kind;
    info->container_size = h->source.size;
    info->packet_size = h->source.kind == MP2DMUX_CONTAINER_PS ? 0 : h->source.packet_size;
    info->buffer_size = kSuggestedChunk;
    info->duration = h->duration;
    return MP2DMUX_OK;
}

int32_t mp2DemuxGetProgramInfo(mp2dmux_handle h, mp2dmux_program_info* info,
                               int32_t program_index) {
    if (!h || !info) return MP2DMUX_ERR_ARGUMENT;
    if (!h->open) return MP2DMUX_ERR_STATE;
    if (program_index < 0 || size_t(program_index) >= h->programs.size())
        return MP2DMUX_ERR_ARGUMENT;
    *info = h->programs[size_t(program_index)].info;
    return MP2DMUX_OK;
}

int32_t mp2DemuxGetStreamFormat(mp2dmux_handle h, mp2dmux_stream_format* format,
                                int32_t program_index, int32_t stream_index) {
    if (!h || !format) return MP2DMUX_ERR_ARGUMENT;
    if (!h->open) return MP2DMUX_ERR_STATE;
    const mcdemux::StreamEntry* s = FindStream(h, program_index, stream_index);
    if (!s) return MP2DMUX_ERR_ARGUMENT;
    *format = s->format;
    return MP2DMUX_OK;
}

// Returns the new parser's id, or 0 on failure. Guard's code is dropped because id stays 0 unless
// the lambda reaches its end.
uint32_t mp2DemuxNewParser(mp2dmux_handle h, const mp2dmux_parser_settings* /*settings*/) {
    if (!h || !h->open) return 0;
    uint32_t id = 0;
    Guard([&] {
        // A handle has at most eight parsers. Should the 32-bit count wrap to 0, further requests
        // are refused, as 0 would read as failure.
        if (h->parsers.size() >= 8 || h->next_parser == 0) return MP2DMUX_ERR_STATE;
        // Room is made before the parser exists, so push_back cannot throw and leave it without an
        // owner.
        h->parsers.reserve(h->parsers.size() + 1);
        Parser* p = h->memory.New<Parser>(h->memory, h->log, h->source, h->limits, h->next_parser);
        h->parsers.push_back(p);
        id = h->next_parser++;
        return MP2DMUX_OK;
    });
    return id;
}

int32_t mp2DemuxAddStream(mp2dmux_handle h, uint32_t parser, const mp2dmux_add_stream* add) {
    if (!h || !add) return MP2DMUX_ERR_ARGUMENT;
    if (!h->open) return MP2DMUX_ERR_STATE;
    Parser* p = FindParser(h, parser);
    const mcdemux::StreamEntry* s = FindStream(h, add->program_index, add->stream_index);
    // An unknown index is a state error here, whereas mp2DemuxGetStreamFormat answers the same
    // index with an argument error.
    if (!p || !s) {
        h->log.Error("no parser %u or no stream %d of program %d to add", parser,
                     int(add->stream_index), int(add->program_index));
        return MP2DMUX_ERR_STATE;
    }
    // The streams that continue this one after PMT changes, in turn.
    int chain[mcdemux::kMaxSuccessors];
    int n = 0;
    // Follows successor ids until 0. If stream 0x100 names 0x101, which names 0x102, which names
    // none, chain is {0x101, 0x102} and n is 2. An id without an entry is still stored, then ends
    // the walk. The bound protects the array and also stops ids that form a loop.
    for (int next = s->successor; next && n < mcdemux::kMaxSuccessors;) {
        chain[n++] = next;
        int following = 0;
        for (const mcdemux::StreamEntry& e : h->programs[size_t(add->program_index)].streams)
            if (e.av_id() == next) following = e.successor;
        next = following;
    }
    const int32_t r = Guard([&] { return p->Add(*s, add->output, chain, n); });
    if (r != MP2DMUX_OK)
        h->log.Error("stream 0x%x cannot be added (%d): %s", unsigned(s->av_id()), int(r),
                     r == MP2DMUX_ERR_ARGUMENT ? "the output record lacks its entries"
                                               : "already added, or too many streams");
    return r;
}

int32_t mp2DemuxPush(mp2dmux_handle h, uint32_t parser) {
    if (!h) return MP2DMUX_ERR_ARGUMENT;
    if (!h->open) return MP2DMUX_ERR_STATE;
    Parser* p = FindParser(h, parser);
    if (!p) return MP2DMUX_ERR_STATE;
    return Guard([&] { return p->Push(); });
}

int32_t mp2DemuxSeekPos(mp2dmux_handle h, uint32_t parser, int64_t position) {
    if (!h) return MP2DMUX_ERR_ARGUMENT;
    if (!h->open) return MP2DMUX_ERR_STATE;
    Parser* p = FindParser(h, parser);
    if (!p) return MP2DMUX_ERR_STATE;
    return Guard([&] { return p->Seek(position); });
}

// The handle itself survives and can be opened again; its parser ids no longer match anything.
void mp2DemuxClose(mp2dmux_handle h) {
    if (h) CloseInstance(h);
}

void mp2DemuxFree(mp2dmux_handle h) {
    if (!h) return;
    CloseInstance(h);
    // Copied out because h->memory lies inside the block being released and is destroyed with the
    // instance.
    mcdemux::Memory memory = h->memory;
    h->~mp2dmux_instance();
    memory.Free(h);
}

}  // extern "C"

/*
 * Plays the host's part towards the demultiplexer, so that tests can run it and watch how it
 * behaves. The library gets C records of function pointers for output, memory, messages and, if
 * wanted, file I/O; a state or context pointer in each leads back to the object behind it.
 * Demux::Open lists the programs and streams, List or ChooseAudio picks from them, and Drain
 * pushes a parser and moves the staged bytes into the caller's vector. The objects behind the
 * records must outlive the library handle, which Release closes. Counts of live blocks, overruns,
 * opens and bytes read are kept along the way for the tests.
 */
#include "McDemuxDriver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace demuxfixtures {

namespace {

// What bs->state points to. It owns chunk, and used stays at or below capacity, even when more is
// confirmed than fits.
struct StagingState {
    uint8_t* chunk = nullptr;
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint64_t overruns = 0;
};

StagingState* State(bufstream* bs) {
    return static_cast<StagingState*>(bs->state);
}

uint32_t FreeSpace(bufstream* bs) {
    return State(bs)->capacity - State(bs)->used;
}

// Hands out the place for n bytes without reserving it; only Confirm moves used. The sum is made
// in 64 bits because it could wrap in 32: 10 used and 4294967290 asked for would give 4 and seem
// to fit.
uint8_t* Request(bufstream* bs, uint32_t n) {
    StagingState* s = State(bs);
    return uint64_t(s->used) + n <= s->capacity ? s->chunk + s->used : nullptr;
}

uint32_t Confirm(bufstream* bs, uint32_t n) {
    StagingState* s = State(bs);
    // More was confirmed than the chunk holds. With a capacity of 4096, 4000 used and n = 200,
    // overruns grows by 104 and used stops at 4096. n is still returned, so the run goes on and
    // the test finds the count.
    if (uint64_t(s->used) + n > s->capacity) {
        s->overruns += uint64_t(s->used) + n - s->capacity;
        s->used = s->capacity;
        return n;
    }
    s->used += n;
    return n;
}

uint32_t Copy(bufstream* bs, const uint8_t* bytes, uint32_t n) {
    uint8_t* to = Request(bs, n);
    if (!to) {
        State(bs)->used = 0;
        return 0;
    }
    std::memcpy(to, bytes, n);
    return Confirm(bs, n);
}

uint32_t ChunkSize(bufstream* bs) {
    return State(bs)->capacity;
}

// Answers one question, whether the chunk is empty, by writing a zero. Otherwise the answer is
// left as it was, and the return value is 0 either way, so the caller has to preset it to tell the
// two apart.
uint32_t Info(bufstream* bs, uint32_t id, void* answer, uint32_t size) {
    if (id == MP2DMUX_INFO_EMPTY && size == 4 && State(bs)->used == 0) {
        const uint32_t zero = 0;
        std::memcpy(answer, &zero, 4);
    }
    return 0;
}

uint32_t Split(bufstream*) {
    return 0;
}

// Frees the state and clears the pointer, so a second Done, or the Destroy from the destructor,
// finds nothing left to free. The other functions use the state unchecked and must not be called
// after this.
void Done(bufstream* bs, int32_t) {
    StagingState* s = State(bs);
    if (!s) return;
    std::free(s->chunk);
    delete s;
    bs->state = nullptr;
}

void Destroy(bufstream* bs) {
    if (bs->state) Done(bs, 0);
}

// Text beyond 2047 characters is cut off.
std::string Format(const char* format, va_list args) {
    char text[2048];
    vsnprintf(text, sizeof text, format, args);
    return text;
}

}  // namespace

Staging::Staging(uint32_t capacity) {
    auto* s = new StagingState;
    s->capacity = capacity;
    // malloc(0) may return null, so a capacity of 0 still gets one byte; as capacity itself stays
    // 0, no byte can be staged there.
    s->chunk = static_cast<uint8_t*>(std::malloc(capacity ? capacity : 1));
    bs_.free_space = FreeSpace;
    bs_.request = Request;
    bs_.confirm = Confirm;
    bs_.copy = Copy;
    bs_.chunk_size = ChunkSize;
    bs_.info = Info;
    bs_.split = Split;
    bs_.done = Done;
    bs_.destroy = Destroy;
    bs_.state = s;
    bs_.version = 1;
}

Staging::~Staging() {
    bs_.destroy(&bs_);
}

uint32_t Staging::used() const {
    return static_cast<StagingState*>(bs_.state)->used;
}

uint64_t Staging::overruns() const {
    return static_cast<StagingState*>(bs_.state)->overruns;
}

// Appends to out, then starts the chunk over: the next Request gives out the same memory again.
void Staging::Take(std::vector<uint8_t>* out) {
    auto* s = static_cast<StagingState*>(bs_.state);
    out->insert(out->end(), s->chunk, s->chunk + s->used);
    s->used = 0;
}

Callbacks::Callbacks() {
    // The record points back at this object, which therefore must not move while the library holds
    // the record.
    record_.context = this;
    record_.alloc = Alloc;
    record_.release = Release;
    record_.err_printf = Error;
    record_.wrn_printf = Warning;
    record_.inf_printf = Info;
}

// Blocks carry a 16-byte header, as the host's allocator bridge gives them.
void* Callbacks::Alloc(void* context, size_t size) {
    auto* self = static_cast<Callbacks*>(context);
    // total_ counts blocks granted and does not go down on release. With fail_after at 3, three
    // allocations succeed and later ones get null; a negative value sets no limit.
    if (self->fail_after >= 0 && self->total_ >= self->fail_after) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size + 16));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    ++self->live_;
    ++self->total_;
    return block + 16;
}

void Callbacks::Release(void* context, void* block) {
    auto* self = static_cast<Callbacks*>(context);
    // Null is ignored before the count changes, so live_ stays the number of blocks still out.
    if (!block) return;
    --self->live_;
    std::free(static_cast<uint8_t*>(block) - 16);
}

void Callbacks::Error(void* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    static_cast<Callbacks*>(context)->messages.errors.push_back(Format(format, args));
    va_end(args);
}

void Callbacks::Warning(void* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    static_cast<Callbacks*>(context)->messages.warnings.push_back(Format(format, args));
    va_end(args);
}

void Callbacks::Info(void* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    static_cast<Callbacks*>(context)->messages.infos.push_back(Format(format, args));
    va_end(args);
}

// Reads the parts into memory whole. One that can't be opened counts as empty and adds nothing to
// size_.
ConcatFiles::ConcatFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {
    for (const std::string& p : paths_) {
        std::ifstream in(p, std::ios::binary);
        data_.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_ += int64_t(data_.back().size());
    }
}

void ConcatFiles::Install(mp2dmux_settings* s) {
    s->external_io = 1;
    s->io_open = Open;
    s->io_seek = Seek;
    s->io_read = Read;
    s->io_close = Close;
    s->io_context = this;
    s->container_size = size_;
}

int64_t ConcatFiles::Open(void* context, const char*) {
    auto* self = static_cast<ConcatFiles*>(context);
    ++self->opens_;
    const int64_t h = self->next_++;
    // Each handle has its own position, so several can be open at once without disturbing each
    // other.
    self->positions_.push_back({h, 0});
    return h;
}

int32_t ConcatFiles::Seek(void* context, int64_t handle, int64_t position) {
    auto* self = static_cast<ConcatFiles*>(context);
    for (auto& hp : self->positions_)
        if (hp.first == handle) hp.second = position;
    return 0;
}

uint32_t ConcatFiles::Read(void* context, int64_t handle, void* buffer, uint32_t count) {
    auto* self = static_cast<ConcatFiles*>(context);
    for (auto& hp : self->positions_) {
        if (hp.first != handle) continue;
        // Like a spanned reader: one file per pass, the caller asks again for the rest.
        uint32_t done = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        // A pass copies from one part and the loop goes on in the next, so a read falls short only
        // at the end of the last part. With parts of 1000 and 500 bytes, 300 bytes from position
        // 900 come as 100 and then 200.
        while (done < count) {
            int64_t at = hp.second, base = 0;
            size_t f = 0;
            // A position on a boundary belongs to the next part, and empty parts are stepped over.
            // So n is at least 1 and the loop moves on.
            while (f < self->data_.size() && at >= base + int64_t(self->data_[f].size()))
                base += int64_t(self->data_[f++].size());
            if (f >= self->data_.size()) break;
            const int64_t local = at - base;
            const uint32_t n =
                uint32_t(std::min<int64_t>(count - done, int64_t(self->data_[f].size()) - local));
            std::memcpy(out + done, self->data_[f].data() + local, n);
            done += n;
            hp.second += n;
        }
        self->bytes_read_ += done;
        return done;
    }
    return 0;
}

void ConcatFiles::Close(void* context, int64_t handle) {
    auto* self = static_cast<ConcatFiles*>(context);
    for (size_t i = 0; i < self->positions_.size(); ++i) {
        if (self->positions_[i].first == handle) {
            self->positions_.erase(self->positions_.begin() + long(i));
            return;
        }
    }
}

Demux::Demux(ConcatFiles* external, const mp2dmux_limits* limits) : external_(external) {
    settings_.message_level = 2;
    if (external_) external_->Install(&settings_);
    // The limits are copied, so the caller's record may go; external is kept as a pointer and has
    // to stay.
    if (limits) {
        limits_ = *limits;
        have_limits_ = true;
    }
}

Demux::~Demux() {
    Release();
}

void Demux::Release() {
    if (handle_) {
        mp2DemuxClose(handle_);
        mp2DemuxFree(handle_);
    }
    handle_ = nullptr;
}

// Meant for one call per object, as the lists are appended to and handle_ is overwritten. It stops
// at the first failure but keeps the handle for Release; -100 is the driver's own code for getting
// no handle.
int32_t Demux::Open(const std::string& path) {
    handle_ = mp2DemuxNew(callbacks.record(), have_limits_ ? &limits_ : nullptr, &settings_);
    if (!handle_) return -100;
    int32_t r = mp2DemuxOpen(handle_, 0, path.c_str());
    if (r != 0) return r;
    r = mp2DemuxGetFileInfo(handle_, &info_);
    if (r != 0) return r;
    for (int p = 0; p < info_.program_count; ++p) {
        mp2dmux_program_info pi{};
        r = mp2DemuxGetProgramInfo(handle_, &pi, p);
        if (r != 0) return r;
        programs_.push_back(pi);
        streams_.emplace_back();
        for (int s = 0; s < pi.stream_count; ++s) {
            mp2dmux_stream_format f{};
            r = mp2DemuxGetStreamFormat(handle_, &f, p, s);
            if (r != 0) return r;
            streams_.back().push_back(f);
        }
    }
    return 0;
}

std::vector<StreamRef> Demux::List(bool audioOnly) const {
    std::vector<StreamRef> all;
    for (size_t p = 0; p < streams_.size(); ++p)
        for (size_t s = 0; s < streams_[p].size(); ++s)
            if (!audioOnly || streams_[p][s].kind == MP2DMUX_KIND_AUDIO)
                all.push_back({int(p), int(s), streams_[p][s]});
    return all;
}

// Goes by the format number, not by kind, and takes the first match in program and stream order.
// Without a match *chosen is left alone.
bool Demux::ChooseAudio(StreamRef* chosen) const {
    for (const StreamRef& s : List(false)) {
        const uint32_t c = s.format.format;
        if ((c >= 131 && c <= 198) || (c >= 201 && c <= 258)) {
            *chosen = s;
            return true;
        }
    }
    return false;
}

// Returns the last push's result: 0 at the end, negative on an error, positive if maxPushes
// stopped it; -101 means no parser was made. pushes is a member that adds up over calls, so
// maxPushes bounds the total, though each call that gets this far pushes at least once.
int32_t Demux::Drain(const StreamRef& s, uint32_t capacity, std::vector<uint8_t>* out,
                     int pushesPerTake, uint64_t maxPushes) {
    const uint32_t parser = mp2DemuxNewParser(handle_, nullptr);
    if (parser == 0) return -101;
    Staging staging(capacity);
    mp2dmux_add_stream add{};
    add.program_index = s.program;
    add.stream_index = s.stream;
    add.output = staging.stream();
    int32_t r = mp2DemuxAddStream(handle_, parser, &add);
    if (r != 0) return r;
    r = mp2DemuxSeekPos(handle_, parser, 0);
    if (r != 0) return r;
    int sinceTake = 0;
    do {
        r = mp2DemuxPush(handle_, parser);
        ++pushes;
        // The last push also forces a take, or the rest would be lost. With pushesPerTake at 3 and
        // the end at push 7, bytes are taken after pushes 3, 6 and 7.
        if (++sinceTake >= pushesPerTake || r <= 0) {
            staging.Take(out);
            sinceTake = 0;
        }
    } while (r > 0 && pushes < maxPushes);
    overruns += staging.overruns();
    return r;
}

}  // namespace demuxfixtures

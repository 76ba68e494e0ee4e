// mcdemux_demux FILE [-o OUT] [-c CHUNK]: writes the first audio stream's elementary bytes to
// OUT (default: nowhere) with a staging chunk of CHUNK bytes (default: the suggested size),
// and prints the byte count.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <mcdemux/mcdemux.h>

namespace {

// Pulls one audio stream out of a container by repeatedly pushing the demuxer and emptying a fixed
// staging buffer. The demuxer reaches that buffer through the bufstream callbacks: Request hands
// out room at the fill mark and Confirm moves the mark on. After each push main writes out and
// counts the staged bytes, then sets the mark back to zero.
struct Chunk {
    std::vector<uint8_t> bytes;
    uint32_t used = 0;
};

// Relies on main having stored the Chunk's address in state before the stream is added.
Chunk* Of(bufstream* bs) {
    return static_cast<Chunk*>(bs->state);
}
uint32_t FreeSpace(bufstream* bs) {
    return uint32_t(Of(bs)->bytes.size()) - Of(bs)->used;
}
// The sum is taken in 64 bits so that a huge n cannot wrap: 10 + 4294967290 would be 4 in 32 bits
// and seem to fit. A request that does not fit gets null, and nothing is reserved until Confirm.
uint8_t* Request(bufstream* bs, uint32_t n) {
    Chunk* c = Of(bs);
    return c->used + uint64_t(n) <= c->bytes.size() ? c->bytes.data() + c->used : nullptr;
}
uint32_t Confirm(bufstream* bs, uint32_t n) {
    Of(bs)->used += n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    const char* out = nullptr;
    long chunk = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "-c") && i + 1 < argc)
            chunk = std::atol(argv[++i]);
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: mcdemux_demux FILE [-o OUT] [-c CHUNK]\n");
        return 2;
    }
    mp2dmux_settings settings{};
    settings.message_level = 0;
    mp2dmux_handle h = mp2DemuxNew(nullptr, nullptr, &settings);
    if (!h || mp2DemuxOpen(h, 0, path) != 0) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    mp2dmux_file_info info{};
    mp2DemuxGetFileInfo(h, &info);
    int program = -1, stream = -1;
    // The break on a match leaves only the inner loop; the test on program ends this one.
    for (int p = 0; p < info.program_count && program < 0; ++p) {
        mp2dmux_program_info pi{};
        // A failure here ends the whole search, whereas a failed format query below only moves on
        // to the next program.
        if (mp2DemuxGetProgramInfo(h, &pi, p) != 0) break;
        for (int s = 0; s < pi.stream_count; ++s) {
            mp2dmux_stream_format f{};
            if (mp2DemuxGetStreamFormat(h, &f, p, s) != 0) break;
            const uint32_t code = f.format;
            // Both ranges include their ends, so 199 and 200 are not taken.
            if ((code >= 131 && code <= 198) || (code >= 201 && code <= 258)) {
                program = p;
                stream = s;
                break;
            }
        }
    }
    if (program < 0) {
        std::fprintf(stderr, "no audio stream in %s\n", path);
        return 1;
    }
    Chunk c;
    // A missing, zero, negative or non-numeric -c falls back to the demuxer's size. The vector is
    // not resized afterwards, so pointers from Request stay valid.
    c.bytes.resize(size_t(chunk > 0 ? chunk : info.buffer_size));
    bufstream bs{};
    bs.free_space = FreeSpace;
    bs.request = Request;
    bs.confirm = Confirm;
    bs.state = &c;
    bs.version = 1;
    const uint32_t parser = mp2DemuxNewParser(h, nullptr);
    mp2dmux_add_stream add{program, stream, &bs};
    if (!parser || mp2DemuxAddStream(h, parser, &add) != 0 || mp2DemuxSeekPos(h, parser, 0) != 0)
        return 1;
    FILE* sink = out ? std::fopen(out, "wb") : nullptr;
    uint64_t total = 0;
    int32_t r;
    // The body drains the buffer before r is tested, so bytes staged by the final push are still
    // written and counted.
    do {
        r = mp2DemuxPush(h, parser);
        if (sink) std::fwrite(c.bytes.data(), 1, c.used, sink);
        total += c.used;
        c.used = 0;
    } while (r > 0);
    if (sink) std::fclose(sink);
    mp2DemuxClose(h);
    mp2DemuxFree(h);
    std::printf("%llu bytes\n", static_cast<unsigned long long>(total));
    // The loop ends on zero or a negative value; only zero counts as success.
    return r == 0 ? 0 : 1;
}

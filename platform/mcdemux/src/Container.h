// libavformat's MPEG-PS or MPEG-TS demuxer over our Input, packets as the demuxer cuts them
// (no parsers: a packet is one PES payload).
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Clock.h"
#include "Input.h"
#include "TsWatch.h"

namespace mcdemux {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using OwnedPacket = std::unique_ptr<AVPacket, PacketFree>;

// A packet's presentation time on the 33-bit clock, or -1 without one.
inline int64_t PtsOf(const AVPacket& p) {
    return p.pts == AV_NOPTS_VALUE ? -1 : p.pts & kPtsMask;
}

// Where the container's bytes come from; shared by every pass over it.
struct Source {
    const char* path = nullptr;
    const mp2dmux_settings* settings = nullptr;  // external I/O when settings->external_io
    uint32_t kind = 0;                           // MP2DMUX_CONTAINER_*
    int packet_size = 0;
    int64_t first_sync = 0;
    int64_t size = 0;  // of the container, in bytes
};

class Container {
public:
    Container() = default;
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Opens a pass from the start. watch may be null.
    int32_t Open(const Source& source, TsWatch* watch);
    AVFormatContext* context() const { return context_; }
    Input& input() { return input_; }
    // av_read_frame; 0, AVERROR_EOF at the end, another negative value when reading failed.
    int Read(AVPacket* packet);
    bool SeekByte(int64_t position);
    // Bytes taken from the input so far.
    int64_t BytesRead() const { return bytes_read_; }

private:
    static int ReadPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekPacket(void* opaque, int64_t offset, int whence);
    void Close();

    Input input_;
    TsWatch* watch_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVFormatContext* context_ = nullptr;
    int64_t bytes_read_ = 0;
};

}  // namespace mcdemux

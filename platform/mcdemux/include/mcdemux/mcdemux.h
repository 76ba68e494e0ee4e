// MPEG-2 program and transport stream demultiplexer.
//
// A handle opens one container (a path, or the caller's file I/O entries), lists its programs
// and streams, and writes the elementary bytes of the streams added to a parser into the
// caller's bufstream records, one mp2DemuxPush at a time. Handles share nothing; one handle is
// used by one thread at a time. The records are byte-packed; offsets are fixed (see asserts).
#pragma once

#include <cstddef>
#include <cstdint>

#include <mcdemux/bufstream.h>

extern "C" {

typedef struct mp2dmux_instance* mp2dmux_handle;

// Results. Calls return 0 for success and a negative value for failure.
enum : int32_t {
    MP2DMUX_OK = 0,
    MP2DMUX_MORE = 1,    // mp2DemuxPush: more input remains
    MP2DMUX_AT_END = 2,  // mp2DemuxSeekPos: done, the container holds nothing more
    MP2DMUX_ERR_ARGUMENT = -1,
    MP2DMUX_ERR_STATE = -2,     // not open, or no such parser or stream
    MP2DMUX_ERR_NOT_MPEG = -3,  // neither a program nor a transport stream
    MP2DMUX_ERR_IO = -4,        // the input could not be opened or read
    MP2DMUX_ERR_MEMORY = -5,
    MP2DMUX_ERR_DATA = -6,  // the container is unreadable (no usable programs)
    // This implementation's own: the container is one, but the library that reads it
    // (libavformat, with the libavcodec and libavutil it needs) cannot be loaded on this
    // machine; the error message names the library and the dynamic loader's reason.
    MP2DMUX_ERR_LIBRARY = -7,
};

// Stream-format codes (mp2dmux_stream_format.format). Audio lies in 131..199.
enum : uint32_t {
    MP2DMUX_FORMAT_UNKNOWN = 0,
    MP2DMUX_FORMAT_MPEG1_VIDEO = 1,
    MP2DMUX_FORMAT_MPEG2_VIDEO = 2,
    MP2DMUX_FORMAT_MPEG4_VIDEO = 3,
    MP2DMUX_FORMAT_H264 = 4,
    MP2DMUX_FORMAT_HEVC = 5,
    MP2DMUX_FORMAT_VC1 = 6,
    MP2DMUX_FORMAT_AVS = 7,
    MP2DMUX_FORMAT_OTHER_VIDEO = 127,
    MP2DMUX_FORMAT_MPEG_LAYER1 = 131,
    MP2DMUX_FORMAT_MPEG_LAYER2 = 132,
    MP2DMUX_FORMAT_MPEG_LAYER3 = 133,
    MP2DMUX_FORMAT_AAC_ADTS = 140,
    MP2DMUX_FORMAT_AAC_LATM = 141,
    MP2DMUX_FORMAT_AC3 = 150,
    MP2DMUX_FORMAT_EAC3 = 151,
    MP2DMUX_FORMAT_AMR = 160,
    MP2DMUX_FORMAT_DVD_LPCM = 170,
    MP2DMUX_FORMAT_BLURAY_LPCM = 171,
    MP2DMUX_FORMAT_DTS = 180,
    MP2DMUX_FORMAT_DTS_HD = 181,
    MP2DMUX_FORMAT_TRUEHD = 190,
    MP2DMUX_FORMAT_OTHER_AUDIO = 199,  // audio we cannot hand on (for example Opus, SMPTE 302M)
    MP2DMUX_FORMAT_DVD_SUBPICTURE = 300,
    MP2DMUX_FORMAT_DVB_SUBTITLE = 301,
    MP2DMUX_FORMAT_PGS_SUBTITLE = 302,
    MP2DMUX_FORMAT_TELETEXT = 303,
    MP2DMUX_FORMAT_OTHER_SUBTITLE = 310,
    MP2DMUX_FORMAT_DATA = 320,
};

// Stream kinds (mp2dmux_stream_format.kind).
enum : uint8_t {
    MP2DMUX_KIND_UNKNOWN = 0,
    MP2DMUX_KIND_VIDEO = 1,
    MP2DMUX_KIND_AUDIO = 2,
    MP2DMUX_KIND_SUBTITLE = 3,
    MP2DMUX_KIND_DATA = 4,
};

// Container kinds (mp2dmux_file_info.container_kind).
enum : uint32_t {
    MP2DMUX_CONTAINER_PS = 1,
    MP2DMUX_CONTAINER_TS = 2,     // 188-byte packets
    MP2DMUX_CONTAINER_M2TS = 3,   // 192-byte packets (4-byte time code first)
    MP2DMUX_CONTAINER_TS204 = 4,  // 204-byte packets (16 check bytes last)
};

// The caller's memory and message entries; context goes first to each. The library takes all
// of its own memory through alloc/release (the first pair; the second when the first is null;
// the C library when both are null). Messages are printf-style.
struct mp2dmux_callbacks {
    void* context;                                               // 0
    void* (*alloc)(void* context, size_t size);                  // 8
    void (*release)(void* context, void* block);                 // 16
    void* reserved0[3];                                          // 24..47, null
    void (*err_printf)(void* context, const char* format, ...);  // 48
    void* reserved1;                                             // 56, null
    void (*wrn_printf)(void* context, const char* format, ...);  // 64
    void (*inf_printf)(void* context, const char* format, ...);  // 72
    void* reserved2[19];                                         // 80..231, null
    void* (*alloc2)(void* context, size_t size);                 // 232
    void (*release2)(void* context, void* block);                // 240
};

static_assert(offsetof(mp2dmux_callbacks, alloc) == 8);
static_assert(offsetof(mp2dmux_callbacks, release) == 16);
static_assert(offsetof(mp2dmux_callbacks, err_printf) == 48);
static_assert(offsetof(mp2dmux_callbacks, wrn_printf) == 64);
static_assert(offsetof(mp2dmux_callbacks, inf_printf) == 72);
static_assert(offsetof(mp2dmux_callbacks, alloc2) == 232);
static_assert(offsetof(mp2dmux_callbacks, release2) == 240);
static_assert(sizeof(mp2dmux_callbacks) == 248);

#pragma pack(push, 1)

// Optional tuning, the second record of mp2DemuxNew (null or zero fields: defaults).
struct mp2dmux_limits {
    uint32_t probe_bytes;   // 0: how far mp2DemuxOpen looks for the container (256 KiB)
    uint32_t survey_bytes;  // 4: how far it reads to list streams (16 MiB)
    uint32_t tail_bytes;    // 8: how much of the end it reads first for durations (1 MiB)
    uint32_t max_warnings;  // 12: warnings per pass over the input (50)
    uint8_t reserved[16];   // 16
};
static_assert(sizeof(mp2dmux_limits) == 32);

// The demuxer settings, copied by mp2DemuxNew. With external_io set, every read of the
// container goes through the io_ entries with io_context, and container_size is its size.
struct mp2dmux_settings {
    uint32_t reserved0;      // 0
    uint32_t message_level;  // 4: 0 errors, 1 and warnings, 2 (and above) and information
    uint32_t external_io;    // 8
    // 12: returns a handle >= 0, or -1. Given the path of mp2DemuxOpen.
    int64_t (*io_open)(void* context, const char* path);
    // 20: used when io_open is null; the same path in UTF-16.
    int64_t (*io_open_utf16)(void* context, const uint16_t* path);
    // 28: absolute position; returns 0 when done.
    int32_t (*io_seek)(void* context, int64_t handle, int64_t position);
    // 36: returns the bytes read; 0 at the end or on failure.
    uint32_t (*io_read)(void* context, int64_t handle, void* buffer, uint32_t count);
    // 44
    void (*io_close)(void* context, int64_t handle);
    void* io_context;        // 52
    int64_t container_size;  // 60
};
static_assert(offsetof(mp2dmux_settings, message_level) == 4);
static_assert(offsetof(mp2dmux_settings, external_io) == 8);
static_assert(offsetof(mp2dmux_settings, io_open) == 12);
static_assert(offsetof(mp2dmux_settings, io_open_utf16) == 20);
static_assert(offsetof(mp2dmux_settings, io_seek) == 28);
static_assert(offsetof(mp2dmux_settings, io_read) == 36);
static_assert(offsetof(mp2dmux_settings, io_close) == 44);
static_assert(offsetof(mp2dmux_settings, io_context) == 52);
static_assert(offsetof(mp2dmux_settings, container_size) == 60);
static_assert(sizeof(mp2dmux_settings) == 68);

struct mp2dmux_file_info {
    int32_t program_count;    // 0: TS: programs of the PAT that carry streams; PS: 1
    uint32_t container_kind;  // 4: MP2DMUX_CONTAINER_*
    int64_t container_size;   // 8: bytes
    int32_t packet_size;      // 16: 188, 192 or 204; 0 for PS
    int32_t buffer_size;      // 20: suggested bufstream chunk (at least 65536)
    int64_t duration;         // 24: longest stream, 27 MHz ticks
    uint8_t reserved[32];     // 32
};
static_assert(offsetof(mp2dmux_file_info, container_size) == 8);
static_assert(offsetof(mp2dmux_file_info, buffer_size) == 20);
static_assert(sizeof(mp2dmux_file_info) == 64);

struct mp2dmux_program_info {
    uint32_t program_number;  // 0: TS program number; PS: 1
    uint32_t pmt_pid;         // 4: TS only
    uint32_t pcr_pid;         // 8: TS only
    int32_t stream_count;     // 12
    int64_t duration;         // 16: longest stream of the program, 27 MHz ticks
    uint8_t reserved[40];     // 24
};
static_assert(offsetof(mp2dmux_program_info, stream_count) == 12);
static_assert(sizeof(mp2dmux_program_info) == 64);

struct mp2dmux_stream_format {
    uint32_t stream_id;        // 0: TS: PID. PS: the substream id for private stream 1,
                               //    else 0x100 + the PES stream id
    uint32_t pes_id;           // 4: PES stream id (PS; 0 when unknown)
    uint32_t substream_id;     // 8: private stream 1 substream (PS), else 0
    uint32_t stream_type;      // 12: TS: PMT stream type; PS: 0
    uint32_t bit_rate;         // 16: from the first frame, bits per second (0 unknown)
    uint32_t sample_rate;      // 20: audio, from the first frame (0 unknown)
    uint8_t kind;              // 24: MP2DMUX_KIND_*
    uint32_t format;           // 25: MP2DMUX_FORMAT_*
    uint16_t channels;         // 29: audio (0 unknown)
    uint16_t bits_per_sample;  // 31: LPCM (0 otherwise)
    uint32_t frame_samples;    // 33: samples per audio frame (0 unknown)
    char language[4];          // 37: ISO 639-2 code, or empty
    int64_t start_pts;         // 41: first PTS, 90 kHz (-1 unknown)
    // 49: audio: the PTS of the first frame the stream's bufstream receives (its first PTS
    // less the frames that come before the frame it belongs to), 90 kHz; -1 unknown
    int64_t first_frame_pts;
    uint32_t continues;     // 57: the stream id this one takes over after a PMT change, or 0
    uint8_t reserved0[32];  // 61
    int64_t duration;       // 93: first PTS to last PTS plus the last frame, 27 MHz ticks
    uint8_t reserved1[27];  // 101
};
static_assert(offsetof(mp2dmux_stream_format, format) == 25);
static_assert(offsetof(mp2dmux_stream_format, first_frame_pts) == 49);
static_assert(offsetof(mp2dmux_stream_format, duration) == 93);
static_assert(sizeof(mp2dmux_stream_format) == 128);

struct mp2dmux_parser_settings {
    uint8_t reserved[64];  // zero
};

struct mp2dmux_add_stream {
    int32_t program_index;  // 0
    int32_t stream_index;   // 4
    bufstream* output;      // 8: receives the stream's elementary bytes
};
static_assert(offsetof(mp2dmux_add_stream, output) == 8);
static_assert(sizeof(mp2dmux_add_stream) == 16);

#pragma pack(pop)

// A new handle; null on failure. callbacks may be null (C library, no messages); limits may be
// null; settings may be null (path I/O, no messages beyond errors).
mp2dmux_handle mp2DemuxNew(const mp2dmux_callbacks* callbacks, const mp2dmux_limits* limits,
                           const mp2dmux_settings* settings);
// Opens the container at path (UTF-8), or through the external I/O entries. flags: 0.
int32_t mp2DemuxOpen(mp2dmux_handle handle, int32_t flags, const char* path);
int32_t mp2DemuxGetFileInfo(mp2dmux_handle handle, mp2dmux_file_info* info);
int32_t mp2DemuxGetProgramInfo(mp2dmux_handle handle, mp2dmux_program_info* info,
                               int32_t program_index);
int32_t mp2DemuxGetStreamFormat(mp2dmux_handle handle, mp2dmux_stream_format* format,
                                int32_t program_index, int32_t stream_index);
// A parser: one pass over the container with its own position. Returns its id; 0 on failure.
uint32_t mp2DemuxNewParser(mp2dmux_handle handle, const mp2dmux_parser_settings* settings);
// From the next push on, the stream's elementary bytes go to the record's bufstream: the PES
// payloads (DVD private-stream-1 AC-3/DTS without their substream header; DVD LPCM with its
// 3-byte LPCM header, Blu-ray LPCM with its 4-byte header, per PES packet). Audio of framed
// codecs (MPEG audio, AAC in ADTS or LOAS, AC-3, E-AC-3, DTS) goes as whole frames on the
// container's timeline: a damaged PES keeps its whole frames, an incomplete last frame is left
// out, and time lost to damage or to missing packets comes back as silent frames of the
// stream's own parameters (MPEG audio, ADTS, AC-3, E-AC-3). Other streams drop a damaged PES.
int32_t mp2DemuxAddStream(mp2dmux_handle handle, uint32_t parser, const mp2dmux_add_stream* add);
// Demultiplexes a further piece of the input. Writes no more than each bufstream's free space;
// the rest waits for the next push. Returns 1 while input or undelivered bytes remain, 0 once
// the input is exhausted and every byte has been written, negative on failure.
int32_t mp2DemuxPush(mp2dmux_handle handle, uint32_t parser);
// Moves the parser to a container byte position and drops its pending bytes. 0 rewinds.
// Returns 0, or 2 when the position is at or beyond the end of the container.
int32_t mp2DemuxSeekPos(mp2dmux_handle handle, uint32_t parser, int64_t position);
// Releases the container and the parsers; the handle may be opened again.
void mp2DemuxClose(mp2dmux_handle handle);
void mp2DemuxFree(mp2dmux_handle handle);

}  // extern "C"

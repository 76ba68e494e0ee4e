// Drives the mp2Demux library the way the MPEG-2 audio demuxer of the system does: a callback
// record, a settings record (path or external I/O), the open sequence, and a staging stream
// of one chunk that the test empties between pushes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mcdemux/mcdemux.h>

namespace demuxfixtures {

// The staging stream: entries 0..8 over one chunk of capacity bytes.
class Staging {
public:
    explicit Staging(uint32_t capacity);
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    bufstream* stream() { return &bs_; }
    uint32_t used() const;
    // Moves every staged byte to out and empties the chunk.
    void Take(std::vector<uint8_t>* out);
    // Bytes the library wrote beyond what the free space allowed (must stay 0).
    uint64_t overruns() const;

private:
    bufstream bs_{};
};

// Everything the library said through the message entries.
struct Messages {
    std::vector<std::string> errors, warnings, infos;
};

// The memory and message entries; counts live blocks so a test can see nothing leaks.
class Callbacks {
public:
    Callbacks();
    const mp2dmux_callbacks* record() const { return &record_; }
    long live_blocks() const { return live_; }
    long total_blocks() const { return total_; }
    // From this many allocations on, every further one fails (negative: never).
    long fail_after = -1;
    Messages messages;

private:
    static void* Alloc(void* context, size_t size);
    static void Release(void* context, void* block);
    static void Error(void* context, const char* format, ...);
    static void Warning(void* context, const char* format, ...);
    static void Info(void* context, const char* format, ...);
    mp2dmux_callbacks record_{};
    long live_ = 0;
    long total_ = 0;
};

// External file I/O over the concatenation of several files (like a clip spanning files).
class ConcatFiles {
public:
    explicit ConcatFiles(std::vector<std::string> paths);
    void Install(mp2dmux_settings* settings);
    int64_t size() const { return size_; }
    uint64_t bytes_read() const { return bytes_read_; }
    int opens() const { return opens_; }
    int open_handles() const { return int(positions_.size()); }

private:
    static int64_t Open(void* context, const char* path);
    static int32_t Seek(void* context, int64_t handle, int64_t position);
    static uint32_t Read(void* context, int64_t handle, void* buffer, uint32_t count);
    static void Close(void* context, int64_t handle);
    std::vector<std::string> paths_;
    std::vector<std::vector<uint8_t>> data_;
    std::vector<std::pair<int64_t, int64_t>> positions_;  // handle, position
    int64_t size_ = 0;
    int64_t next_ = 1;
    uint64_t bytes_read_ = 0;
    int opens_ = 0;
};

struct StreamRef {
    int program = 0;
    int stream = 0;
    mp2dmux_stream_format format{};
};

class Demux {
public:
    // external null: path I/O.
    explicit Demux(ConcatFiles* external = nullptr, const mp2dmux_limits* limits = nullptr);
    ~Demux();
    Demux(const Demux&) = delete;
    Demux& operator=(const Demux&) = delete;

    // New, Open, GetFileInfo and every program's and stream's record. Returns the first
    // failing call's result.
    int32_t Open(const std::string& path);
    mp2dmux_handle handle() const { return handle_; }
    // Close and Free now.
    void Release();
    const mp2dmux_file_info& info() const { return info_; }
    const std::vector<mp2dmux_program_info>& programs() const { return programs_; }
    const std::vector<std::vector<mp2dmux_stream_format>>& streams() const { return streams_; }
    // Every stream, in program order; audio streams only when audioOnly.
    std::vector<StreamRef> List(bool audioOnly) const;
    // The first stream with a code in 131..198 or 201..258, as the system chooses; false if none.
    bool ChooseAudio(StreamRef* chosen) const;

    // NewParser, AddStream, SeekPos(0), then pushes until 0, taking the staged bytes every
    // pushesPerTake pushes. Returns the last push result (0 = every byte delivered).
    int32_t Drain(const StreamRef& s, uint32_t capacity, std::vector<uint8_t>* out,
                  int pushesPerTake = 1, uint64_t maxPushes = 100000000);

    Callbacks callbacks;
    uint64_t overruns = 0;
    uint64_t pushes = 0;

private:
    ConcatFiles* external_;
    mp2dmux_settings settings_{};
    mp2dmux_limits limits_{};
    bool have_limits_ = false;
    mp2dmux_handle handle_ = nullptr;
    mp2dmux_file_info info_{};
    std::vector<mp2dmux_program_info> programs_;
    std::vector<std::vector<mp2dmux_stream_format>> streams_;
};

}  // namespace demuxfixtures

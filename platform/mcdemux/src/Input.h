// The container's bytes: a file opened by path, or the caller's external I/O entries.
#pragma once

#include <cstdint>

#include <mcdemux/mcdemux.h>

namespace mcdemux {

class Input {
public:
    // Opens the source; on failure returns false and the object stays closed.
    bool OpenPath(const char* path);
    bool OpenExternal(const mp2dmux_settings& settings, const char* path);
    ~Input();
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    int64_t Size() const { return size_; }
    int64_t Position() const { return position_; }
    // Bytes read (0 at the end), or -1 when reading failed.
    int64_t Read(uint8_t* buffer, int64_t count);
    bool Seek(int64_t position);
    bool Failed() const { return failed_; }

private:
    void Close();

    int fd_ = -1;
    const mp2dmux_settings* external_ = nullptr;
    int64_t handle_ = -1;
    int64_t size_ = 0;
    int64_t position_ = 0;
    bool failed_ = false;
};

}  // namespace mcdemux

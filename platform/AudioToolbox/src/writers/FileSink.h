// The file a writer fills: created at a path, appended to in whole units, its header patched in
// place. A failed append leaves the file as it was before it, so what was written stays a valid
// prefix; after a failure every further append fails with the same status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <AudioToolbox/CoreAudioTypes.h>

namespace ddat {

// A file of this name exists and the caller did not ask to replace it.
constexpr OSStatus kFileExistsError = -48;

class FileSink {
public:
    // erase: replace an existing file; otherwise an existing file is refused. Statuses: -43 for
    // a missing folder, 'prm?' for one we may not write in, -48 for an existing file.
    static OSStatus Create(const char* path, bool erase, std::unique_ptr<FileSink>* out);
    ~FileSink();

    OSStatus Append(const void* data, size_t size);
    OSStatus WriteAt(uint64_t offset, const void* data, size_t size);
    uint64_t Size() const { return size_; }
    OSStatus Failure() const { return failure_; }
    // Closes the file; the status of the close.
    OSStatus Close();
    // Closes the file and deletes it if it is a plain file (a create that failed after the
    // file was made).
    void Discard();

private:
    FileSink(int fd, const char* path);

    int fd_;
    std::unique_ptr<char[]> path_;
    uint64_t size_ = 0;
    OSStatus failure_ = noErr;
};

// The status for an errno value of a failed file operation.
OSStatus StatusForErrno(int error);

}  // namespace ddat

// Where `encode` puts its bytes without harming what OUT names until the encoding succeeded: a
// new file beside OUT's regular file that replaces it at the end (keeping its permissions),
// devices and pipes written in place, or standard output.
#pragma once

#include <cstdio>
#include <string>

namespace divarado {

class EncodedOutput {
public:
    explicit EncodedOutput(std::string path) : mPath(std::move(path)) {}
    ~EncodedOutput();
    EncodedOutput(const EncodedOutput&) = delete;
    EncodedOutput& operator=(const EncodedOutput&) = delete;

    // Finds what OUT names; false (errno set) when it cannot be resolved.
    bool Prepare();
    // A regular file for the Encoder's path form to write; Commit puts it where OUT says.
    const std::string& EncoderPath() const { return mTemp; }
    // For the bytes the temporary-file form returns.
    bool OpenStream();
    bool Write(const void* data, std::size_t size);
    bool Commit();

private:
    std::string mPath;
    std::string mTarget;  // the regular file OUT names, or OUT itself when written in place
    std::string mTemp;    // what is written before Commit
    bool mInPlace = false;
    bool mHasMode = false;
    unsigned mMode = 0;
    std::FILE* mStream = nullptr;
    bool mCommitted = false;
};

}  // namespace divarado

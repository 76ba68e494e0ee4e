// A stream served through the caller's read and get-size procedures.
#include <algorithm>
#include <cstring>

#include "core/ByteSource.h"

namespace ddat {
namespace {

// Works in two phases. While opening_ is true, Read answers out of prefix_, so a parser may jump
// back and forth. EndOpen drops the prefix and restarts at byte 0, after which position_ only
// grows. Both phases go through Call, the one place that runs the read procedure and sets ended_.
class CallbackByteSource final : public ByteSource {
public:
    CallbackByteSource(void* client, AudioFile_ReadProc read, AudioFile_GetSizeProc getSize)
        : client_(client), read_(read), getSize_(getSize) {}

    OSStatus Read(int64_t offset, uint32_t size, void* buffer, uint32_t* got) override {
        *got = 0;
        if (offset < 0) return kAudioFilePositionError;
        if (opening_) return ReadFromPrefix(offset, size, buffer, got);
        if (offset < position_) return kAudioFilePositionError;
        if (OSStatus st = SkipTo(offset); st != noErr) return st;
        // The stream ended before this read. Zero bytes with noErr report the end of the data, and
        // the producer is not called again.
        if (ended_ || position_ != offset) return noErr;
        uint32_t n = 0;
        OSStatus st = Call(position_, size, buffer, &n);
        // After a failed call n is 0, so position_ stays put and the same offset can be asked for
        // again.
        position_ += n;
        *got = n;
        return st;
    }

    int64_t Size() const override {
        if (!getSize_) return -1;
        SInt64 size = getSize_(client_);
        // A result of zero or less counts as unknown, not as an empty stream.
        return size > 0 ? size : -1;
    }

    bool IsSequential() const override { return true; }

    void EndOpen() override {
        opening_ = false;
        prefix_.clear();
        prefix_.shrink_to_fit();
        position_ = 0;
        // Loading a stream shorter than the prefix set ended_; left set, it would make later reads
        // return nothing.
        ended_ = false;
    }

private:
    // One call of the read procedure; a short count or -39 marks the end of the stream.
    OSStatus Call(int64_t position, uint32_t size, void* buffer, uint32_t* got) {
        *got = 0;
        if (size == 0) return noErr;
        UInt32 actual = 0;
        OSStatus st = read_(client_, position, size, buffer, &actual);
        // Caps the reported count, so that position_ and the prefix length never pass what was
        // asked for.
        actual = std::min<UInt32>(actual, size);
        if (st == kAudioFileEndOfFileError) {
            ended_ = true;
            *got = actual;
            return noErr;
        }
        if (st != noErr) return st;
        if (actual < size) ended_ = true;
        *got = actual;
        return noErr;
    }

    OSStatus ReadFromPrefix(int64_t offset, uint32_t size, void* buffer, uint32_t* got) {
        if (!prefixLoaded_) {
            // Set before the call, so a failed load is not retried: later reads during the open
            // get the stored status.
            prefixLoaded_ = true;
            prefix_.resize(kOpenPrefixBytes);
            uint32_t n = 0;
            prefixStatus_ = Call(0, kOpenPrefixBytes, prefix_.data(), &n);
            prefix_.resize(prefixStatus_ == noErr ? n : 0);
        }
        if (prefixStatus_ != noErr) return prefixStatus_;
        if (offset >= int64_t(prefix_.size())) return noErr;
        // With a 65536-byte prefix, 24 bytes asked for at 65530 yield 6.
        uint32_t n = uint32_t(std::min<int64_t>(size, int64_t(prefix_.size()) - offset));
        if (n) std::memcpy(buffer, prefix_.data() + offset, n);  // an empty chunk has no buffer
        *got = n;
        return noErr;
    }

    // Moves forward to offset by reading and discarding the bytes in between.
    OSStatus SkipTo(int64_t offset) {
        if (position_ >= offset || ended_) return noErr;
        if (scratch_.empty()) scratch_.resize(16 * 1024);
        // Going from 0 to 40000 takes reads of 16384, 16384 and 7232 bytes. A short one sets
        // ended_ and stops the loop.
        while (position_ < offset && !ended_) {
            uint32_t want =
                uint32_t(std::min<int64_t>(offset - position_, int64_t(scratch_.size())));
            uint32_t n = 0;
            OSStatus st = Call(position_, want, scratch_.data(), &n);
            position_ += n;
            if (st != noErr) return st;
        }
        return noErr;
    }

    void* client_;
    AudioFile_ReadProc read_;
    AudioFile_GetSizeProc getSize_;
    bool opening_ = true;
    bool prefixLoaded_ = false;
    OSStatus prefixStatus_ = noErr;
    std::vector<uint8_t> prefix_;
    std::vector<uint8_t> scratch_;
    int64_t position_ = 0;  // the next byte the producer delivers
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> MakeCallbackSource(void* clientData, AudioFile_ReadProc readProc,
                                               AudioFile_GetSizeProc getSizeProc) {
    return std::make_unique<CallbackByteSource>(clientData, readProc, getSizeProc);
}

}  // namespace ddat

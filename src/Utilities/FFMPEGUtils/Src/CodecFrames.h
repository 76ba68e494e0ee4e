// The codec frames in an AVI's audio payloads, counted by their own headers. AVI writers that
// interleave audio by video frame put several frames, or parts of frames, in each chunk, so a
// chunk's count is no frame count.
#pragma once

#include <cstddef>
#include <cstdint>

class CodecFrameCounter {
public:
    enum class Syntax { kAc3, kMpegAudio, kAdts };

    explicit CodecFrameCounter(Syntax syntax) : mSyntax(syntax) {}

    // The next bytes of the stream, in order. A frame counts once its last byte has come; bytes
    // that begin no frame of the stream are passed over.
    void Feed(const std::uint8_t* data, std::size_t size);

    std::int64_t Frames() const { return mFrames; }
    // Samples per channel of the frames counted, at Rate().
    std::int64_t Samples() const { return mSamples; }
    // The rate of the first frame; 0 before one.
    std::uint32_t Rate() const { return mRate; }

    struct Header {
        std::uint32_t bytes = 0;
        std::uint32_t samples = 0;  // 0: a frame that adds no time (a dependent substream)
        std::uint32_t rate = 0;
        std::uint32_t signature = 0;  // the fields every frame of one stream shares
    };
    // Bytes a header of the syntax takes to parse.
    static std::size_t HeaderBytes(Syntax syntax);
    // The header at p (HeaderBytes bytes); false when there is none of that syntax.
    static bool Parse(Syntax syntax, const std::uint8_t* p, Header* header);

private:
    void Count();

    Syntax mSyntax;
    std::uint8_t mHead[8] = {};
    std::size_t mHeadSize = 0;
    std::uint64_t mRemaining = 0;  // bytes of the current frame still to come
    std::uint32_t mPending = 0;    // its samples
    bool mSynced = false;
    std::uint32_t mSignature = 0;
    std::int64_t mFrames = 0;
    std::int64_t mSamples = 0;
    std::uint32_t mRate = 0;
};

// The stream callbacks with the decoding engine as client data, and the real reader opened
// through them on a demuxer's stream.
#include <gtest/gtest.h>

#include <cmath>

#include "DemuxTestSupport.h"
#include "DivaradoDudurIzudod/Engine/DecoderEngine.h"
#include "MainConceptSupport/MainConceptAudioDemuxer.h"
#include "MainConceptSupport/StreamBridge.h"
#include "TestSupport.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGAudioDemuxer.h"

namespace {

using DivaradoDudurIzudod::DecoderEngine;
using MainConceptSupport::ExternalDemuxerGetSizeProc;
using MainConceptSupport::ExternalDemuxerReadProc;

// Both entries get their client data from whoever opens the reader, so an open with this table
// must pass a DecoderEngine, through which they reach the demuxer.
const appleaudiotoolbox::ATReaderCallbacks kBridge = {ExternalDemuxerReadProc,
                                                      ExternalDemuxerGetSizeProc};

// A whole file served as the stream; notes what is asked of it.
class FileDemuxer : public ExternalAudioDemuxer {
public:
    // The counter belongs to the caller and must outlive the demuxer; null means that nobody
    // counts the closes.
    explicit FileDemuxer(std::vector<std::uint8_t> bytes, int* closes = nullptr)
        : mBytes(std::move(bytes)), mCloses(closes) {}
    boost::rational<long long> GetDuration() override { return 0; }
    std::int64_t GetStreamSize() override { return std::int64_t(mBytes.size()); }
    std::uint32_t GetStreamType() override { return 0; }
    bool ReadBytes(std::int64_t position, std::uint8_t* buffer, std::uint64_t count,
                   std::uint64_t* bytesRead) override {
        *bytesRead = 0;
        // Counted before any check, so a refused read counts as well.
        ++reads;
        if (position < 0) return false;
        // The comma expression notes the end and still yields false. A negative position fails
        // without noting it, and this difference is what lets the callback answer eofErr for one
        // and posErr for the other.
        if (std::uint64_t(position) >= mBytes.size()) return (mEnd = true, false);
        // A read that runs over the end is cut, not refused: of 100 bytes, 64 asked for at 90 give
        // min(64, 10) = 10.
        const std::uint64_t n = std::min<std::uint64_t>(count, mBytes.size() - position);
        std::copy_n(mBytes.begin() + long(position), n, buffer);
        *bytesRead = n;
        return true;
    }
    bool Open(const moxcore::UTF16String&) override { return true; }
    void Close() override {
        if (mCloses) ++*mCloses;
    }
    // The position is ignored, since ReadBytes() is given its own; the assignment yields false, so
    // the negation both clears the end and reports success.
    bool Seek(std::int64_t) override { return !(mEnd = false); }
    bool IsEndOfStream() override { return mEnd; }
    int reads = 0;

private:
    std::vector<std::uint8_t> mBytes;
    int* mCloses;
    bool mEnd = false;
};

TEST(EngineCallbacks, FindTheDemuxerThroughTheEngine) {
    std::uint8_t b[64];
    UInt32 actual = 9;
    // Null client data has a status of its own, apart from the fnOpnErr of an engine that holds no
    // demuxer.
    EXPECT_EQ(ExternalDemuxerReadProc(nullptr, 0, 64, b, &actual), OSStatus(0x7768743F));
    EXPECT_EQ(ExternalDemuxerGetSizeProc(nullptr), 0);

    DecoderEngine engine;
    // The reader has to lie at the very start of the engine, so that one address stands for both;
    // a member put in front of it would break this.
    EXPECT_EQ(static_cast<void*>(&engine), static_cast<void*>(&engine.reader));
    EXPECT_TRUE(engine.channelLayout.empty());
    EXPECT_EQ(ExternalDemuxerReadProc(&engine, 0, 64, b, &actual), fnOpnErr);
    EXPECT_EQ(ExternalDemuxerGetSizeProc(&engine), 0);
    // Still the 9 from above: neither failed read wrote a count.
    EXPECT_EQ(actual, 9u);

    auto file = std::make_shared<FileDemuxer>(std::vector<std::uint8_t>(100, 7));
    engine.demuxer = file;
    EXPECT_EQ(ExternalDemuxerGetSizeProc(&engine), 100);
    EXPECT_EQ(ExternalDemuxerReadProc(&engine, 90, 64, b, &actual), noErr);
    EXPECT_EQ(actual, 10u);
    EXPECT_EQ(ExternalDemuxerReadProc(&engine, -1, 64, b, &actual), posErr);
    // A read at the very end fails as end of file, and the missing count pointer must do no harm
    // on that path.
    EXPECT_EQ(ExternalDemuxerReadProc(&engine, 100, 64, b, nullptr), eofErr);
    // Asking for nothing inside the stream is a success with a count of 0, not an end.
    EXPECT_EQ(ExternalDemuxerReadProc(&engine, 0, 0, b, &actual), noErr);
    EXPECT_EQ(actual, 0u);
}

TEST(EngineCallbacks, EngineClosesItsDemuxerWhenItGoes) {
    int closes = 0;
    {
        DecoderEngine engine;
        engine.demuxer = std::make_shared<FileDemuxer>(std::vector<std::uint8_t>(10), &closes);
    }
    // FileDemuxer counts in Close() alone and has no destructor that calls it, so this one close
    // can only come from the engine's going.
    EXPECT_EQ(closes, 1);
    {
        DecoderEngine engine;  // none held: nothing to close
    }
    EXPECT_EQ(closes, 1);
}

TEST(ReaderThroughTheBridge, PcmFileServedByADemuxer) {
    const std::string wav = ddtest::Fixture(
        "bridge_stereo.wav", "sox -n -r 44100 -c 2 -b 16 {out} synth 1 sine 440 sine 660");
    ASSERT_FALSE(wav.empty());
    DecoderEngine engine;
    auto file = std::make_shared<FileDemuxer>(ddtest::ReadFile(wav));
    // Set before the open, which already reads through the callbacks and finds the demuxer by way
    // of the engine.
    engine.demuxer = file;
    appleaudiotoolbox::ATError err;
    ASSERT_TRUE(engine.reader.OpenWithCallbacks(&engine, kBridge, kAudioFileWAVEType, err, false))
        << err.kind << " " << err.status;
    EXPECT_GT(file->reads, 0);
    // Opening has read from the stream, so the demuxer is put back to its start and its end flag
    // cleared before the samples are read.
    ASSERT_TRUE(engine.demuxer->Seek(0));
    EXPECT_EQ(engine.reader.GetChannelCount(), 2u);
    EXPECT_EQ(engine.reader.GetSampleRate(), 44100.0);
    const std::vector<float> reference = ddtest::FfmpegDecodeF32(wav);
    std::vector<std::int16_t> left(44100), right(44100);
    void* buffers[] = {left.data(), right.data()};
    std::uint32_t frames = 44100;
    // The 2 is the size in bytes of one sample in the caller's buffers, here 16-bit integers;
    // frames goes in as the number wanted and comes back as the number delivered.
    ASSERT_TRUE(engine.reader.ReadDeinterleaved(0, frames, buffers, 2, err));
    ASSERT_EQ(frames, 44100u);
    ASSERT_EQ(reference.size(), 2u * 44100u);
    for (std::uint32_t f = 0; f < frames; ++f) {
        // Exact equality is right here: a 16-bit value divided by 32768 has an exact float, as
        // -16384 gives -0.5. The reference is interleaved, so frame f has its left sample at 2f
        // and its right at 2f + 1.
        ASSERT_EQ(left[f] / 32768.0f, reference[2 * f]) << f;
        ASSERT_EQ(right[f] / 32768.0f, reference[2 * f + 1]) << f;
    }
}

struct Compressed {
    std::string name, path;
    bool mpeg;  // the MPEG-2 demuxer, else the AVI one
    std::uint32_t hint;
};

// The parameter is a plain index, so the list of containers is built when a test runs and not
// while the suite is being registered.
class CompressedThroughTheBridge : public ::testing::TestWithParam<int> {};

std::vector<Compressed> CompressedCases() {
    // The indices below rely on the order of the containers in DemuxTestSupport; a container
    // inserted there shifts them, and the hint would no longer fit the stream.
    const std::vector<demuxtest::Container> mpeg = demuxtest::MpegContainers();
    return {
        {"TS AC-3", mpeg[0].path, true, 0x61632D33},    // 'ac-3'
        {"TS MP2", mpeg[1].path, true, 0x2E6D7032},     // '.mp2'
        {"TS AAC", mpeg[2].path, true, 0x61616320},     // 'aac '
        {"TS E-AC-3", mpeg[3].path, true, 0x65632D33},  // 'ec-3'
        {"PS MP2", mpeg[6].path, true, 0x2E6D7032},
        {"AVI AC-3", demuxtest::AviContainers()[0].path, false, 0x61632D33},
        {"AVI AAC", demuxtest::AviContainers()[1].path, false, 0x61616320},
    };
}

// Decodes the whole stream through the reader and compares it with ffmpeg's decode; skips
// while the platform does not read the elementary format through callbacks.
TEST_P(CompressedThroughTheBridge, DecodesAsFfmpegDoes) {
    const Compressed c = CompressedCases()[std::size_t(GetParam())];
    SCOPED_TRACE(c.name);
    DecoderEngine engine;
    if (c.mpeg)
        engine.demuxer = std::make_shared<MainConceptSupport::MainConceptAudioDemuxer>();
    else
        engine.demuxer = std::make_shared<FFMPEGAudioDemuxer>();
    ASSERT_TRUE(engine.demuxer->Open(demuxtest::U16(c.path)));
    appleaudiotoolbox::ATError err;
    if (!engine.reader.OpenWithCallbacks(&engine, kBridge, c.hint, err, false)) {
        // This one status means that the platform lacks the format and skips the case; any other
        // failure to open is a failure of the test.
        if (err.status == kAudioFileUnsupportedFileTypeError)
            GTEST_SKIP() << "the platform's AudioFile does not read this elementary stream yet";
        FAIL() << "open failed: kind " << err.kind << " status " << err.status;
    }
    // The open has consumed bytes, and the MPEG-2 demuxer does not serve again what it has
    // dropped, so decoding from frame 0 needs the stream rewound first.
    ASSERT_TRUE(engine.demuxer->Seek(0));
    const std::uint32_t channels = engine.reader.GetChannelCount();
    ASSERT_GT(channels, 0u);
    // The planes below are float vectors handed over as bare pointers, so a sample of another size
    // would be misread or overrun them.
    ASSERT_EQ(engine.reader.GetClientBytesPerSample(), 4u);  // float for compressed sources
    std::vector<float> decoded;
    std::vector<std::vector<float>> planes(channels, std::vector<float>(4096));
    std::vector<void*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    // A short read is not taken for the end: the position moves on by the frames delivered, and
    // the loop stops when a read delivers none.
    for (std::int64_t at = 0;;) {
        std::uint32_t frames = 4096;
        ASSERT_TRUE(engine.reader.ReadDeinterleaved(at, frames, pointers.data(), 4, err))
            << err.kind << " " << err.status;
        // Interleaves the planes, frame by frame, into the layout of ffmpeg's output.
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::uint32_t ch = 0; ch < channels; ++ch) decoded.push_back(planes[ch][f]);
        at += frames;
        if (frames == 0) break;
    }
    const std::vector<float> reference = ddtest::FfmpegDecodeF32(c.path, "-map 0:a:0");
    ASSERT_FALSE(reference.empty());
    // Not an ASSERT, so that after a difference in length the common part is still compared and
    // the worst deviation reported.
    EXPECT_EQ(decoded.size(), reference.size());
    const std::size_t common = std::min(decoded.size(), reference.size());
    double worst = 0;
    for (std::size_t i = 0; i < common; ++i)
        worst = std::max(worst, double(std::fabs(decoded[i] - reference[i])));
    // AC-3 and AAC decode bit for bit alike; MP2 within rounding of the decoders' arithmetic.
    EXPECT_LT(worst, 1e-4);
}

// Runs parallel to CompressedCases(): a case added there needs its name at the same index here and
// a larger Range below.
const char* const kCompressedNames[] = {"TsAc3", "TsMp2",  "TsAac", "TsEac3",
                                        "PsMp2", "AviAc3", "AviAac"};

std::string CompressedName(const ::testing::TestParamInfo<int>& info) {
    return kCompressedNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Streams, CompressedThroughTheBridge, ::testing::Range(0, 7),
                         CompressedName);

}  // namespace

// AVI audio whose chunks hold several codec frames, or pieces of frames, as writers that
// interleave audio by video frame store it: the length is what the frames hold, whatever the
// chunks and the stream header say, and the stream served is the frames as they were.
#include <unistd.h>

#include <gtest/gtest.h>

#include "AviBuilder.h"
#include "DemuxTestSupport.h"
#include "TestSupport.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGAudioDemuxer.h"

namespace {

using avitest::Bytes;
using avitest::StreamHeader;

struct Source {
    const char* name;
    const char* encode;  // ffmpeg's arguments after the input, for the elementary stream
    const char* tag;     // for the fixtures' names
    avitest::AudioFormat format;
};

const Source kSources[] = {
    {"AC-3", "-ac 2 -c:a ac3 -b:a 192k -f ac3", "ac3", {0x2000, 2, 48000, 24000}},
    // MPEG-1 layer II at 44.1 kHz: frames of 417 and 418 bytes.
    {"MP2", "-ar 44100 -ac 2 -c:a mp2 -b:a 128k -f mp2", "mp2", {0x50, 2, 44100, 16000}},
    // MPEG-2 layer III: 576 samples a frame.
    {"MP3",
     "-ar 22050 -ac 1 -c:a libmp3lame -b:a 32k -write_xing 0 -f mp3",
     "mp3",
     {0x55, 1, 22050, 4000}},
};

struct Chunking {
    const char* name;
    std::vector<Bytes> (*make)(const std::vector<Bytes>& frames);
};

const Chunking kChunkings[] = {
    {"1 frame a chunk", [](const std::vector<Bytes>& f) { return avitest::Grouped(f, 1); }},
    {"2 frames a chunk", [](const std::vector<Bytes>& f) { return avitest::Grouped(f, 2); }},
    {"3 frames a chunk", [](const std::vector<Bytes>& f) { return avitest::Grouped(f, 3); }},
    // Frames, and now and then a header, split across chunk boundaries.
    {"chunks of 1000 bytes", [](const std::vector<Bytes>& f) { return avitest::Cut(f, 1000); }},
    {"chunks of 333 bytes", [](const std::vector<Bytes>& f) { return avitest::Cut(f, 333); }},
    {"chunks of 5000 bytes", [](const std::vector<Bytes>& f) { return avitest::Cut(f, 5000); }},
};

// The stream header's forms; a file without an index is indexed by reading it.
struct Form {
    const char* name;
    StreamHeader header;
    bool indexed;
};

const Form kForms[] = {
    {"constant header", StreamHeader::kConstant, true},
    {"variable header", StreamHeader::kVariable, true},
    {"variable header, no index", StreamHeader::kVariable, false},
};

std::string SourceFile(const Source& s) {
    return ddtest::Fixture(std::string("avichunks_") + s.tag,
                           "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:"
                           "sample_rate=48000:duration=4 " +
                               std::string(s.encode) + " {out}");
}

Bytes Concatenated(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
    return all;
}

TEST(AviChunks, TheLengthIsWhatTheFramesHoldHoweverTheyAreChunked) {
    for (const Source& s : kSources) {
        const std::string source = SourceFile(s);
        const std::vector<Bytes> frames = avitest::FramesOf(source);
        ASSERT_GT(frames.size(), 50u) << s.name;
        // The source's true length: every frame of it, as ffmpeg decodes the stream (and the
        // AVI made of it, which the Decoder's tests compare sample by sample).
        const auto decoded =
            std::int64_t(ddtest::FfmpegDecodeF32(source).size() / s.format.channels);
        ASSERT_GT(decoded, 3 * std::int64_t(s.format.rate));
        for (const Chunking& c : kChunkings) {
            for (const Form& f : kForms) {
                SCOPED_TRACE(std::string(s.name) + ", " + c.name + ", " + f.name);
                const Bytes avi = avitest::AudioAvi(c.make(frames), s.format, f.header, f.indexed);
                const std::string path = ddtest::FixtureBytes(
                    std::string("avichunks_") + s.tag + "_" + std::to_string(&c - kChunkings) +
                        "_" + std::to_string(&f - kForms) + ".avi",
                    avi);
                FFMPEGAudioDemuxer d;
                ASSERT_TRUE(d.Open(demuxtest::U16(path)));
                const boost::rational<long long> seconds = d.GetDuration();
                EXPECT_EQ(seconds * static_cast<long long>(s.format.rate),
                          boost::rational<long long>(decoded))
                    << double(seconds.numerator()) / double(seconds.denominator()) << " s";
                // The elementary stream ffmpeg wrote, served as it was.
                EXPECT_TRUE(demuxtest::ReadAll(d, 4096) == Concatenated(frames));
            }
        }
    }
}

// Bytes that begin no frame (a writer's padding, a damaged stretch) are passed over, and the
// frames around them still count: as long as ffmpeg's decode of the stream without them.
// (ffmpeg's decode of the AVI itself loses frames beside the junk.)
TEST(AviChunks, BytesBetweenFramesAreNoFrames) {
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.name);
        const std::string source = SourceFile(s);
        std::vector<Bytes> chunks = avitest::Grouped(avitest::FramesOf(source), 2);
        for (std::size_t i = 0; i < chunks.size(); i += 5)
            chunks[i].insert(chunks[i].end(), 37 + i, std::uint8_t(i % 3 ? 0 : 0xFF));
        const std::string path =
            ddtest::FixtureBytes(std::string("avichunks_") + s.tag + "_junk.avi",
                                 avitest::AudioAvi(chunks, s.format, StreamHeader::kConstant));
        const auto decoded =
            std::int64_t(ddtest::FfmpegDecodeF32(source).size() / s.format.channels);
        ASSERT_GT(decoded, 3 * std::int64_t(s.format.rate));
        FFMPEGAudioDemuxer d;
        ASSERT_TRUE(d.Open(demuxtest::U16(path)));
        EXPECT_EQ(d.GetDuration() * static_cast<long long>(s.format.rate),
                  boost::rational<long long>(decoded));
    }
}

// An index whose entries name the same chunks over and over claims more audio than the file
// holds: the count reads no more than the file, and the open ends at once.
TEST(AviChunks, AnIndexThatNamesItsChunksAgainAndAgainIsReadOnce) {
    const Source& s = kSources[0];
    Bytes payload = Concatenated(avitest::FramesOf(SourceFile(s)));
    for (int i = 0; i < 3; ++i) payload.insert(payload.end(), payload.begin(), payload.end());
    Bytes avi = avitest::AudioAvi({payload, payload}, s.format, StreamHeader::kConstant);
    // The index is the last chunk: its two entries, 100000 times (75 GB of payloads).
    const std::size_t index = avi.size() - 8 - 32;
    ASSERT_TRUE(std::equal(avi.begin() + long(index), avi.begin() + long(index) + 4, "idx1"));
    const Bytes entries(avi.begin() + long(index) + 8, avi.end());
    avi.resize(index + 8);
    for (int i = 0; i < 100000; ++i) avi.insert(avi.end(), entries.begin(), entries.end());
    const auto put32 = [&](std::size_t at, std::size_t v) {
        for (int b = 0; b < 4; ++b) avi[at + std::size_t(b)] = std::uint8_t(v >> (8 * b));
    };
    put32(index + 4, avi.size() - index - 8);
    put32(4, avi.size() - 8);
    const std::string path = ddtest::FixtureBytes("avichunks_overlapping_index.avi", avi);
    EXPECT_EXIT(
        {
            alarm(5);
            FFMPEGAudioDemuxer d;
            std::exit(d.Open(demuxtest::U16(path)) && d.GetStreamType() == 86019 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

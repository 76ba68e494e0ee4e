// Eight threads each open and read their own Decoders, on files of different kinds, while
// other threads run the encoder's capability queries and so build the process's catalogue for
// the first time. Every thread sees what a single thread sees. Run under ThreadSanitizer by
// scripts/test.sh --tsan.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Decoder.h"
#include "DivaradoDudurIzudod/Encoder.h"
#include "TestSupport.h"
#include "WholeReads.h"
#include "appleaudiotoolbox/WritableFormatCatalogue.h"

namespace {

using DivaradoDudurIzudod::Decoder;
using DivaradoDudurIzudod::Encoder;

#define TONES(rate)                                                                           \
    "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t)" \
    ":s=" #rate ":d=0.4\" "
#define WITH_VIDEO " -f lavfi -i testsrc=d=0.4:s=64x48:r=25 "

struct File {
    const char* name;
    const char* recipe;
};

// Each through another reader: PCM, compressed files, and both demuxers twice (their
// process-wide set-up is made by whichever thread comes first).
const File kFiles[] = {
    {"rel_threads.wav", "sox -n -r 44100 -c 2 -b 16 {out} synth 0.4 sine 440 sine 660"},
    {"rel_threads.flac", TONES(44100) "-c:a flac {out}"},
    {"rel_threads.mp3", TONES(44100) "-c:a libmp3lame -b:a 128k {out}"},
    {"rel_threads.m4a", TONES(44100) "-c:a aac -b:a 96k {out}"},
    {"rel_threads.ts", TONES(48000) WITH_VIDEO "-c:v mpeg2video -c:a mp2 {out}"},
    {"rel_threads.m2ts",
     TONES(48000) WITH_VIDEO "-c:v mpeg2video -c:a ac3 -f mpegts -mpegts_m2ts_mode 1 {out}"},
    {"rel_threads.avi", TONES(48000) WITH_VIDEO "-c:v mjpeg -c:a ac3 {out}"},
    {"rel_threads_aac.avi", TONES(48000) WITH_VIDEO "-c:v mjpeg -c:a aac {out}"},
};
constexpr int kDecoderThreads = 8;
constexpr int kQueryThreads = 4;
constexpr int kRounds = 3;

// Opens the file and reads it all; the interleaved samples (empty when the open fails).
std::vector<float> DecodeAll(const std::string& path) {
    Decoder decoder;
    if (decoder.Open(moxcore::string::UTF8to16(path), nullptr) != 0) return {};
    return reliability::ReadWhole(decoder, 2048);
}

// What the capability queries answer, as one comparable list of numbers.
std::vector<std::int64_t> QueryAll() {
    std::vector<std::int64_t> answers;
    for (int format : {Encoder::kFormat_AAC, Encoder::kFormat_AAC_HE, Encoder::kFormat_AAC_HEv2}) {
        answers.push_back(std::int64_t(Encoder::GetSupportedExtensions(format).size()));
        for (int channels = 1; channels <= 8; ++channels)
            answers.push_back(
                std::int64_t(Encoder::GetSupportedChannelLayout(format, channels).size()));
        for (int rate : Encoder::GetSupportedSampleRates(format)) {
            answers.push_back(rate);
            for (int mode = 0; mode <= 2; ++mode)
                for (int bitRate : Encoder::GetSupportedBitRates(format, mode, rate, 2))
                    answers.push_back(bitRate);
        }
    }
    appleaudiotoolbox::FileTypeMap catalogue;
    appleaudiotoolbox::CopyWritableFormatCatalogue(catalogue);
    for (const auto& [type, entry] : catalogue) {
        answers.push_back(type);
        answers.push_back(std::int64_t(entry.formats.size()));
    }
    return answers;
}

TEST(Concurrency, DecodersAndCapabilityQueriesWhileTheCatalogueIsBuilt) {
    std::vector<std::string> paths;
    for (const File& f : kFiles) {
        paths.push_back(ddtest::Fixture(f.name, f.recipe));
        ASSERT_FALSE(paths.back().empty());
    }
    // Nothing so far has asked for it: the threads below build it.
    ASSERT_FALSE(appleaudiotoolbox::ProcessCatalogue().IsBuilt());

    std::atomic<int> waiting{kDecoderThreads + kQueryThreads};
    auto startTogether = [&] {
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
    };
    std::vector<std::vector<std::vector<float>>> decoded(kDecoderThreads);
    std::vector<std::vector<std::vector<std::int64_t>>> answered(kQueryThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kDecoderThreads; ++t)
        threads.emplace_back([&, t] {
            startTogether();
            for (int round = 0; round < kRounds; ++round)
                decoded[t].push_back(DecodeAll(paths[std::size_t(t) % paths.size()]));
        });
    for (int t = 0; t < kQueryThreads; ++t)
        threads.emplace_back([&, t] {
            startTogether();
            for (int round = 0; round < kRounds; ++round) answered[t].push_back(QueryAll());
        });
    for (std::thread& t : threads) t.join();

    EXPECT_TRUE(appleaudiotoolbox::ProcessCatalogue().IsBuilt());
    const std::vector<std::int64_t> answers = QueryAll();
    EXPECT_GT(answers.size(), 10u);
    for (int t = 0; t < kQueryThreads; ++t)
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(answered[t][round], answers) << "query thread " << t << " round " << round;
    for (int t = 0; t < kDecoderThreads; ++t) {
        const std::string& path = paths[std::size_t(t) % paths.size()];
        const std::vector<float> alone = DecodeAll(path);
        EXPECT_GT(alone.size(), 10000u) << path;
        for (int round = 0; round < kRounds; ++round)
            EXPECT_TRUE(decoded[t][round] == alone) << path << " round " << round;
    }
}

}  // namespace

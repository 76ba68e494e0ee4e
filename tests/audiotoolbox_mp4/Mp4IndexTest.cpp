// The MP4 packet index: chunks whose samples share one 'stts' run go in whole; the index must
// be the one the same table gives sample by sample (its 'stts' written one entry a sample),
// whatever the chunk layout, timescale, codec, or a file cut short in the middle.
#include <gtest/gtest.h>

#include <random>

#include "containers/mp4/Mp4Track.h"
#include "core/PacketIndex.h"

using namespace ddat;

namespace {

struct Layout {
    uint32_t timescale;
    double rate;
    AudioFormatID format;
    uint32_t framesPerPacket;
    uint32_t delta;  // of most samples
};

Mp4SampleTable RandomTable(const Layout& l, std::mt19937& random) {
    Mp4SampleTable t;
    uint64_t offset = 48;
    uint32_t chunk = 1;
    while (t.sizes.size() < 5000) {
        const uint32_t perChunk = 1 + random() % 90;
        if (t.chunkRuns.empty() || random() % 4 == 0) t.chunkRuns.push_back({chunk, perChunk});
        const uint32_t samples = t.chunkRuns.back().samplesPerChunk;
        t.chunkOffsets.push_back(offset);
        for (uint32_t i = 0; i < samples; ++i) {
            // Now and then a packet too large for a compact entry.
            const uint32_t size =
                random() % 50 == 0 ? 70000 + random() % 1000 : 200 + random() % 600;
            t.sizes.push_back(size);
            offset += size;
        }
        // Other tracks' data between chunks, or none.
        if (random() % 3 == 0) offset += random() % 5000;
        ++chunk;
    }
    // Runs of the common delta, broken by odd ones; the last sample is short.
    for (size_t n = 0; n + 1 < t.sizes.size();) {
        const uint32_t run =
            std::min<uint32_t>(1 + random() % 700, uint32_t(t.sizes.size() - 1 - n));
        t.durations.push_back({run, l.delta});
        n += run;
        if (random() % 3 == 0 && n + 1 < t.sizes.size()) {
            t.durations.push_back({1, l.delta / 2 + 1});
            ++n;
        }
    }
    t.durations.push_back({1, l.delta / 3});
    return t;
}

PacketIndex Build(const Mp4SampleTable& t, const Layout& l, int64_t fileSize) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = l.rate;
    f.mFormatID = l.format;
    f.mFramesPerPacket = l.framesPerPacket;
    f.mChannelsPerFrame = 2;
    PacketIndex index;
    EXPECT_EQ(BuildMp4Index(t, l.timescale, f, fileSize, &index), noErr);
    return index;
}

TEST(Mp4Index, ChunksInWholeGiveTheIndexOfSampleBySample) {
    const Layout layouts[] = {
        {44100, 44100, kAudioFormatMPEG4AAC, 1024, 1024},  // ticks are frames
        {48000, 24000, kAudioFormatMPEG4AAC, 1024, 2048},  // twice the rate (HE-AAC's core)
        {48000, 44100, kAudioFormatMPEG4AAC, 1024, 1024},  // ticks that are no whole frames
        {90000, 48000, kAudioFormatFLAC, 4608, 8640},      // a video timescale
        {44100, 44100, kAudioFormatAppleLossless, 4096, 4096},
        {600, 8000, kAudioFormatLinearPCM, 0, 15},
    };
    std::mt19937 random(11);
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.timescale);
        SCOPED_TRACE(l.format);
        const Mp4SampleTable whole = RandomTable(l, random);
        Mp4SampleTable single = whole;
        single.durations.clear();
        for (const auto& d : whole.durations)
            for (uint32_t i = 0; i < d.count; ++i) single.durations.push_back({1, d.delta});
        const int64_t end = int64_t(whole.chunkOffsets.back()) + 10000000;
        // The whole file, and files cut short at random bytes.
        for (const int64_t fileSize : {int64_t(-1), end, int64_t(random() % end),
                                       int64_t(random() % end), int64_t(whole.chunkOffsets[3])}) {
            SCOPED_TRACE(fileSize);
            const PacketIndex a = Build(whole, l, fileSize);
            const PacketIndex b = Build(single, l, fileSize);
            ASSERT_EQ(a.Count(), b.Count());
            EXPECT_EQ(a.TotalFrames(), b.TotalFrames());
            EXPECT_EQ(a.TotalBytes(), b.TotalBytes());
            EXPECT_EQ(a.MaxPacketSize(), b.MaxPacketSize());
            for (int64_t n = 0; n < a.Count(); ++n) {
                const PacketLocation x = a.At(n), y = b.At(n);
                ASSERT_EQ(x.offset, y.offset) << n;
                ASSERT_EQ(x.size, y.size) << n;
                ASSERT_EQ(x.frames, y.frames) << n;
                ASSERT_EQ(x.firstFrame, y.firstFrame) << n;
            }
        }
    }
}

// What the index says of a plain AAC table, known without it: 1024 frames a packet, the
// last one its ticks; a file cut inside a packet ends with the packet before.
TEST(Mp4Index, AacTableCountsItsFrames) {
    Mp4SampleTable t;
    t.chunkRuns.push_back({1, 10});
    for (uint64_t c = 0; c < 30; ++c) t.chunkOffsets.push_back(1000 + c * 4000);
    t.sizes.assign(300, 400);
    t.durations = {{299, 1024}, {1, 500}};
    const Layout l{44100, 44100, kAudioFormatMPEG4AAC, 1024, 1024};
    PacketIndex index = Build(t, l, -1);
    EXPECT_EQ(index.Count(), 300);
    EXPECT_EQ(index.TotalFrames(), 299 * 1024 + 500);
    EXPECT_EQ(index.At(25).offset, 1000 + 2 * 4000 + 5 * 400);
    // Cut 10 bytes into chunk 7's fourth packet: 73 whole packets remain.
    index = Build(t, l, 1000 + 7 * 4000 + 3 * 400 + 10);
    EXPECT_EQ(index.Count(), 73);
    EXPECT_EQ(index.TotalFrames(), 73 * 1024);
}

}  // namespace

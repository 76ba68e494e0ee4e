// The container internals on bytes written out here: the cursor and the chunk walker, at the
// edges where faults were once found.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audiofile/ContainerRegistry.h"
#include "core/ByteCursor.h"
#include "core/ChunkWalker.h"
#include "core/TrackReader.h"
#include "MemoryByteSource.h"

namespace {

using ddat::ByteCursor;
using ddat::ChunkHeader;
using ddat::ChunkWalker;
using ddat::Fcc;

using MemoryBytes = ddtest::MemoryByteSource;

std::vector<ChunkHeader> Walk(ChunkWalker& walker, OSStatus* status) {
    std::vector<ChunkHeader> chunks;
    ChunkHeader h;
    while (walker.Next(&h, status)) chunks.push_back(h);
    return chunks;
}

TEST(ByteCursor, AReadThatDoesNotFitReadsNothing) {
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78, 0x9A};
    ByteCursor c(bytes);
    uint32_t v32 = 7;
    uint16_t v16 = 0;
    ASSERT_TRUE(c.BE16(&v16));
    EXPECT_EQ(v16, 0x1234);
    // Three bytes left: a 32-bit read fails, leaves the value and the position alone.
    EXPECT_FALSE(c.LE32(&v32));
    EXPECT_EQ(v32, 7u);
    EXPECT_EQ(c.Position(), 2u);
    ASSERT_TRUE(c.LE24(&v32));
    EXPECT_EQ(v32, 0x9A7856u);
    EXPECT_EQ(c.Remaining(), 0u);
    uint8_t b = 0;
    EXPECT_FALSE(c.U8(&b));
    EXPECT_FALSE(c.Skip(1));
    EXPECT_TRUE(c.Skip(0));
    // A sub-range past the end is refused whole, one inside it is bounded by itself.
    ByteCursor whole(bytes), sub;
    EXPECT_FALSE(whole.Sub(6, &sub));
    ASSERT_TRUE(whole.Sub(2, &sub));
    EXPECT_FALSE(sub.BE24(&v32));
    ASSERT_TRUE(whole.BE24(&v32));
    EXPECT_EQ(v32, 0x56789Au);
}

TEST(ByteCursor, FloatsAndTheExtendedRate) {
    // 44100 as a big-endian double, then as an 80-bit extended (AIFF), then an infinity.
    const std::vector<uint8_t> bytes = {0x40, 0xE5, 0x88, 0x80, 0, 0, 0, 0,        // f64
                                        0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0,  // f80
                                        0x7F, 0xFF, 0x80, 0,    0, 0, 0, 0, 0, 0};
    ByteCursor c(bytes);
    double d = 0, x = 0, inf = 0;
    ASSERT_TRUE(c.BEFloat64(&d));
    ASSERT_TRUE(c.BEExtended80(&x));
    ASSERT_TRUE(c.BEExtended80(&inf));
    EXPECT_EQ(d, 44100.0);
    EXPECT_EQ(x, 44100.0);
    EXPECT_TRUE(std::isnan(inf));  // not a rate anyone can use
    EXPECT_FALSE(c.BEExtended80(&x));
}

// RIFF chunks: an odd-sized chunk is followed by a pad byte, which is not the next header.
TEST(ChunkWalker, OddSizesArePadded) {
    const std::vector<uint8_t> bytes = {
        'a', 'b', 'c', 'd', 3, 0, 0, 0, 1, 2, 3, 0,  // 3 bytes and a pad
        'e', 'f', 'g', 'h', 2, 0, 0, 0, 4, 5,        // 2 bytes, no pad
        'i', 'j', 'k', 'l', 0, 0, 0, 0,              // empty
    };
    MemoryBytes source(bytes);
    ChunkWalker walker(source, ddat::kRiffChunks, 0, source.Size());
    OSStatus st = -1;
    const auto chunks = Walk(walker, &st);
    EXPECT_EQ(st, noErr);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].id, Fcc("abcd"));
    EXPECT_EQ(chunks[0].size, 3u);
    EXPECT_EQ(chunks[1].id, Fcc("efgh"));
    EXPECT_EQ(chunks[1].offset, 12);
    EXPECT_EQ(chunks[2].id, Fcc("ijkl"));
    EXPECT_EQ(chunks[2].body, 30);
}

// The same bytes as CAF chunks (64-bit sizes, no padding), with sizes read big-endian.
TEST(ChunkWalker, CafSizesAreSixtyFourBitsUnpadded) {
    const std::vector<uint8_t> bytes = {
        'd', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3,  // 3 bytes, next right after
        'k', 'u', 'k', 'i', 0, 0, 0, 0, 0, 0, 0, 0,
    };
    MemoryBytes source(bytes);
    ChunkWalker walker(source, ddat::kCafChunks, 0);
    OSStatus st = -1;
    const auto chunks = Walk(walker, &st);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].id, Fcc("kuki"));
    EXPECT_EQ(chunks[1].offset, 15);
}

// A header cut short ends the walk without a chunk; so does the end the caller set.
TEST(ChunkWalker, TruncatedHeadersEndTheWalk) {
    const std::vector<uint8_t> bytes = {'C', 'O', 'M', 'M', 0,   0,   0, 2,
                                        9,   9,   'S', 'S', 'N', 'D', 0, 0};  // 6 of 8 header bytes
    MemoryBytes source(bytes);
    ChunkWalker walker(source, ddat::kIffChunks, 0);
    OSStatus st = -1;
    EXPECT_EQ(Walk(walker, &st).size(), 1u);
    EXPECT_EQ(st, noErr);
    ChunkWalker bounded(source, ddat::kIffChunks, 0, 7);  // not even one header fits
    EXPECT_EQ(Walk(bounded, &st).size(), 0u);
}

// Wave64 sizes count their 24-byte header and bodies end on 8 bytes; ISO boxes take a 64-bit
// size after the type, a 'uuid' box its extended type, and a size of 0 runs to the end. A
// size smaller than the header itself is damage, and ends the walk there.
TEST(ChunkWalker, Wave64AndIsoHeaders) {
    std::vector<uint8_t> w64(16, 0);
    std::memcpy(w64.data(), "fmt ", 4);
    const uint8_t size30[8] = {30, 0, 0, 0, 0, 0, 0, 0};  // 6 body bytes, then 2 of padding
    w64.insert(w64.end(), size30, size30 + 8);
    w64.resize(w64.size() + 8, 7);
    w64.insert(w64.end(), 16, 0);
    std::memcpy(w64.data() + 32, "data", 4);
    const uint8_t size20[8] = {20, 0, 0, 0, 0, 0, 0, 0};
    w64.insert(w64.end(), size20, size20 + 8);
    MemoryBytes wave64(w64);
    ChunkWalker walker(wave64, ddat::kW64Chunks, 0, wave64.Size());
    OSStatus st = -1;
    const auto chunks = Walk(walker, &st);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].id, Fcc("fmt "));
    EXPECT_EQ(chunks[0].size, 6u);
    EXPECT_EQ(chunks[1].offset, 32);
    EXPECT_EQ(chunks[1].key[0], 'd');
    EXPECT_TRUE(chunks[1].damaged);

    const std::vector<uint8_t> boxes = {
        0,  0,  0,  1,  'w', 'i', 'd',  'e',  0, 0, 0, 0, 0, 0, 0, 18, 0xAA, 0xBB,  // 64-bit size
        0,  0,  0,  26, 'u', 'u', 'i',  'd',  1, 2, 3, 4, 5, 6, 7, 8,  9,    10,
        11, 12, 13, 14, 15,  16,  0xCC, 0xDD,           // a 'uuid' box
        0,  0,  0,  0,  'm', 'd', 'a',  't',  1, 2, 3,  // to the end
    };
    MemoryBytes iso(boxes);
    ChunkWalker box(iso, ddat::kIsoBoxes, 0, iso.Size());
    const auto found = Walk(box, &st);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].size, 2u);
    EXPECT_EQ(found[0].body, 16);
    EXPECT_EQ(found[1].id, Fcc("uuid"));
    EXPECT_EQ(found[1].key[15], 16);
    EXPECT_EQ(found[1].size, 2u);
    EXPECT_TRUE(found[2].sizeUnknown);
    EXPECT_EQ(found[2].body, 52);
    const std::vector<uint8_t> small = {0, 0, 0, 4, 'f', 'r', 'e', 'e',
                                        0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    MemoryBytes tiny(small);
    ChunkWalker damaged(tiny, ddat::kIsoBoxes, 0, tiny.Size());
    const auto one = Walk(damaged, &st);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].damaged);
}

// A size is only a claim: one past the end is reported and never trusted, and one that
// leads past the 64-bit range ends the walk instead of wrapping around.
TEST(ChunkWalker, SizesPastTheEndAreNotTrusted) {
    const std::vector<uint8_t> bytes = {
        'd', 'a', 't', 'a', 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2,  // INT64_MAX
    };
    MemoryBytes source(bytes);
    ChunkWalker walker(source, ddat::kCafChunks, 0);
    ChunkHeader h;
    OSStatus st = -1;
    ASSERT_TRUE(walker.Next(&h, &st));
    EXPECT_EQ(h.size, 0x7FFFFFFFFFFFFFFFu);
    EXPECT_TRUE(walker.RunsPastEnd(h));
    EXPECT_EQ(walker.NextOffset(), -1);
    EXPECT_FALSE(walker.Next(&h, &st));
    EXPECT_EQ(st, noErr);
}

}  // namespace

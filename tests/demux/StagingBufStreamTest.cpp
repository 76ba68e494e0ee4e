/*
 * Exercises the in-memory stream into which the demux library writes, through its table of
 * function entries. A writer requests room, fills it and confirms the bytes, or copies them in one
 * call; StagedBytes() and StagedData() show the result and EmptyStaging() clears it. The later
 * checks of the first test depend on the bytes staged by the earlier ones.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "MainConceptSupport/StagingBufStream.h"

namespace {

using namespace MainConceptSupport;

TEST(StagingBufStream, EntriesOverOneChunk) {
    boost::shared_ptr<bufstream> s = CreateStagingBufStream(100);
    ASSERT_TRUE(s);
    bufstream* bs = s.get();
    EXPECT_EQ(bs->version, 1u);
    EXPECT_EQ(bs->reserved0, nullptr);
    EXPECT_NE(bs->state, nullptr);
    EXPECT_EQ(bs->chunk_size(bs), 100u);
    EXPECT_EQ(bs->free_space(bs), 100u);

    std::uint32_t answer = 7;
    bs->info(bs, MP2DMUX_INFO_EMPTY, &answer, 4);
    EXPECT_EQ(answer, 0u);  // empty

    std::uint8_t* at = bs->request(bs, 60);
    ASSERT_NE(at, nullptr);
    std::memset(at, 0xAB, 60);
    EXPECT_EQ(bs->confirm(bs, 60), 60u);
    EXPECT_EQ(bs->free_space(bs), 40u);
    EXPECT_EQ(StagedBytes(bs), 60u);
    // With 60 of 100 bytes staged, 41 are refused and 40 granted. A request reserves nothing: the
    // copy of 30 below still brings the count to 90.
    EXPECT_EQ(bs->request(bs, 41), nullptr);  // does not fit
    EXPECT_NE(bs->request(bs, 40), nullptr);

    answer = 7;
    EXPECT_EQ(bs->info(bs, MP2DMUX_INFO_EMPTY, &answer, 4), 0u);
    EXPECT_EQ(answer, 7u);  // not empty: untouched
    EXPECT_EQ(bs->info(bs, 0x1234, &answer, 4), 0u);
    EXPECT_EQ(bs->split(bs), 0u);

    const std::uint8_t bytes[30] = {1, 2, 3};
    EXPECT_EQ(bs->copy(bs, bytes, 30), 30u);
    EXPECT_EQ(StagedBytes(bs), 90u);
    EXPECT_EQ(StagedData(bs)[60], 1);
    EXPECT_EQ(StagedData(bs)[62], 3);
    // A copy that does not fit drops what was staged.
    EXPECT_EQ(bs->copy(bs, bytes, 11), 0u);
    EXPECT_EQ(StagedBytes(bs), 0u);

    // Confirming more than the chunk holds never counts bytes past its end.
    EXPECT_EQ(bs->confirm(bs, 150), 150u);
    EXPECT_EQ(StagedBytes(bs), 100u);
    EXPECT_EQ(bs->free_space(bs), 0u);
    EmptyStaging(bs);
    EXPECT_EQ(StagedBytes(bs), 0u);
}

TEST(StagingBufStream, DoneThenFreeReleasesEverything) {
    // The sanitizer build checks that nothing leaks and nothing is freed twice.
    boost::shared_ptr<bufstream> s = CreateStagingBufStream(64);
    // After done the state is gone, yet the entries must still answer, with no space and no room,
    // until the last reference runs free.
    s->done(s.get(), 0);
    EXPECT_EQ(s->state, nullptr);
    EXPECT_EQ(s->free_space(s.get()), 0u);
    EXPECT_EQ(s->request(s.get(), 1), nullptr);
    s.reset();  // runs the free entry
}

TEST(StagingBufStream, CapacityFromTheSuggestedBufferSize) {
    const struct {
        std::int32_t suggested;
        // The larger of the suggestion and 65536, with zero and negative suggestions taken as
        // none: 65535 is raised, 65537 stays.
        std::uint32_t capacity;
    } cases[] = {{0, 65536},     {-1, 65536},        {-2147483647 - 1, 65536},
                 {1, 65536},     {65535, 65536},     {65536, 65536},
                 {65537, 65537}, {1 << 20, 1 << 20}, {2147483647, 2147483647u}};
    for (const auto& c : cases) EXPECT_EQ(StagingCapacity(c.suggested), c.capacity) << c.suggested;
}

}  // namespace

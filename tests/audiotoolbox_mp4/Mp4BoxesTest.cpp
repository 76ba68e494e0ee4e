// The MP4 box walk on bytes written out here, at the edges where faults were once found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryByteSource.h"
#include "audiofile/ContainerRegistry.h"
#include "containers/mp4/Mp4Boxes.h"
#include "core/Bytes.h"

namespace {

using ddat::Fcc;
using MemoryBytes = ddtest::MemoryByteSource;

// The top-level box that claims a 64-bit size reaching the end of the range (once a file of
// its own among the regressions): the walk over the boxes keeps what is there and stops.
const std::vector<uint8_t> kBoxToTheEndOfTheRange = {
    0x00, 0x00, 0x00, 0x01, 'f',  't',  'y',  'p',   // size 1: a 64-bit size follows
    0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // INT64_MAX
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 22 bytes of body
};

TEST(Mp4Boxes, ABoxToTheEndOfTheRangeIsCutOffAtTheData) {
    const auto boxes = ddat::Mp4Children(kBoxToTheEndOfTheRange);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, Fcc("ftyp"));
    EXPECT_EQ(boxes[0].body.size(), 22u);
}

TEST(Mp4Boxes, AFileOfABoxToTheEndOfTheRangeIsRefusedWithItsReason) {
    MemoryBytes source(kBoxToTheEndOfTheRange);
    OSStatus st = noErr;
    std::string reason;
    EXPECT_EQ(ddat::OpenContainer(source, 0, &st, &reason), nullptr);
    EXPECT_EQ(st, kAudioFileInvalidChunkError);
    EXPECT_EQ(reason, "MPEG-4: no 'moov' box");
}

// Box headers that do not fit: a 64-bit size cut short, a size smaller than its header.
TEST(Mp4Boxes, HeadersThatDoNotFitEndTheList) {
    const std::vector<uint8_t> cut = {0, 0, 0, 8, 'f', 'r', 'e', 'e',  // one empty box
                                      0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0};
    const auto boxes = ddat::Mp4Children(cut);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, Fcc("free"));
    const std::vector<uint8_t> small = {0, 0, 0, 4, 'f', 'r', 'e', 'e'};
    EXPECT_TRUE(ddat::Mp4Children(small).empty());
}

}  // namespace

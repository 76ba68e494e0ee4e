/*
 * Opens the file, takes its length and channel count, and reads all frames from 0. The checks
 * don't stop the test; without length or channels, no samples are returned.
 */
#include "WholeDecode.h"

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"

namespace timelinetest {

Decoded DecodeWhole(const std::string& path) {
    Decoded d;
    dectest::Decoder decoder;
    imFileInfoRec8 info{};
    EXPECT_EQ(dectest::OpenByPath(decoder, path, &info), 0) << path;
    d.duration = decoder.GetDuration();
    d.channels = info.numChannels;
    if (d.duration <= 0 || d.channels == 0) return d;
    int result = 0;
    d.samples = dectest::ReadFrames(decoder, d.channels, 0, d.duration, 4096, &result);
    EXPECT_EQ(result, 0) << path;
    return d;
}

}  // namespace timelinetest

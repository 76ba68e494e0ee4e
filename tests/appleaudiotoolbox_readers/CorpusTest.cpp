// Multichannel files made by others: the channel layouts their headers give, their lengths,
// and reads at positions against ffmpeg.
#include <gtest/gtest.h>

#include "ReaderFiles.h"

namespace {

using namespace readerfiles;
using appleaudiotoolbox::ATError;
using appleaudiotoolbox::ExtAudioFileReader;

TEST(RealCorpus, MultichannelLayoutsLengthsAndReads) {
    DD_REQUIRE_CORPUS();
    struct {
        const char* file;
        const char* ffprobeLayout;  // "" when the file has no channel mask
        int64_t frames;             // from the corpus manifest
        std::vector<uint32_t> labels;
    } cases[] = {
        // Mask 0x107: left, right, centre and the back centre (centre surround).
        {"afsp/wave/4ch.wav", "4.0", 169031, {100, 101, 102, 106}},
        {"afsp/wave/6_Channel_ID.wav", "5.1", 257411, {100, 101, 102, 103, 104, 105}},
        // Plain PCM headers: no positions beyond stereo.
        {"dobson/qwave.wav", "", 43773, {0, 0, 0, 0}},
        {"dobson/sixchan.wav", "", 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = ddtest::CorpusDir() + "/audiofile-test-media/" + c.file;
        if (*c.ffprobeLayout) {
            ASSERT_EQ(ddtest::FfprobeStream(path, "channel_layout"), c.ffprobeLayout);
        }
        ExtAudioFileReader reader;
        ATError err;
        ASSERT_TRUE(reader.OpenURL(moxcore::UTF8String(path.c_str()), err, true));
        std::vector<uint32_t> labels;
        for (const auto& d : reader.GetChannelLayout()) labels.push_back(d.label);
        EXPECT_EQ(labels, c.labels);

        const uint32_t channels = reader.GetChannelCount();
        const std::vector<float> reference = ddtest::FfmpegDecodeF32(path);
        const int64_t frames = c.frames ? c.frames : int64_t(reference.size() / channels);
        EXPECT_EQ(int64_t(reader.GetDuration() * reader.GetSampleRate()), frames);
        for (int64_t start : {int64_t(0), int64_t(4096), int64_t(0), frames - 100}) {
            const FloatRead r = ReadFloat(reader, start, 4096);
            ASSERT_TRUE(r.ok);
            ASSERT_EQ(r.frames, uint32_t(std::min<int64_t>(4096, frames - start)));
            EXPECT_EQ(r.interleaved, Slice(reference, channels, start, r.frames));
        }
        EXPECT_TRUE(reader.IsEndOfStream());
    }
}

}  // namespace

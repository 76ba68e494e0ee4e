// Channel layouts of real files: the stereo default, WAVE_FORMAT_EXTENSIBLE masks, mono.
#include <gtest/gtest.h>

#include "ReaderFiles.h"

namespace {

using namespace readerfiles;
using appleaudiotoolbox::ATError;
using appleaudiotoolbox::ExtAudioFileReader;

std::vector<uint32_t> Labels(const std::string& path) {
    ExtAudioFileReader reader;
    ATError err;
    if (!reader.OpenURL(moxcore::UTF8String(path.c_str()), err, true)) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    std::vector<uint32_t> labels;
    for (const auto& d : reader.GetChannelLayout()) labels.push_back(d.label);
    return labels;
}

TEST(RealLayout, LabelsFromTheFileOrTheDefaults) {
    struct {
        std::string path;
        const char* ffprobeLayout;  // what ffmpeg says the file holds, or "" to skip
        std::vector<uint32_t> labels;
    } cases[] = {
        {Stereo16Wav(), "", {100, 101}},
        {Mono16Wav(), "", {0}},
        {Ext51Wav(), "5.1", {100, 101, 102, 103, 104, 105}},
        // Side surrounds are the "surround direct" positions.
        {Ext51SideWav(), "5.1(side)", {100, 101, 102, 103, 109, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty());
        if (*c.ffprobeLayout) {
            std::string layout = ddtest::FfprobeStream(c.path, "channel_layout");
            ASSERT_EQ(layout, c.ffprobeLayout);
        }
        EXPECT_EQ(Labels(c.path), c.labels);
    }
}

}  // namespace

namespace {

// A reader opened again on another file answers with the new file's layout, though it keeps
// the layout of the stream it has open for reads to route by.
TEST(RealLayout, KeptLayoutFollowsEachOpen) {
    const std::string files[] = {Stereo16Wav(), Ext51SideWav(), Mono16Wav(), Ext51Wav(),
                                 Stereo16Wav()};
    ExtAudioFileReader reader;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        ATError err;
        ASSERT_TRUE(reader.OpenURL(moxcore::UTF8String(path.c_str()), err, true));
        const std::vector<uint32_t> labels = Labels(path);
        std::vector<uint32_t> kept;
        for (const auto& d : reader.StreamChannelLayout()) kept.push_back(d.label);
        EXPECT_EQ(kept, labels);
        // A read does not change it.
        ASSERT_TRUE(ReadFloat(reader, 0, 256).ok);
        EXPECT_EQ(&reader.StreamChannelLayout(), &reader.StreamChannelLayout());
        EXPECT_EQ(reader.StreamChannelLayout().size(), labels.size());
    }
}

}  // namespace

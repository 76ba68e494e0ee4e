// Paths that are no regular file (a FIFO without a writer above all) are refused at once by
// the demuxer and the library under it; an open that blocked would hang here until ctest's
// timeout.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <mcdemux/mcdemux.h>

#include "DemuxTestSupport.h"
#include "MainConceptSupport/MainConceptAudioDemuxer.h"
#include "TestSupport.h"

namespace {

using demuxtest::U16;
using MainConceptSupport::MainConceptAudioDemuxer;

std::string Fifo(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

TEST(NonRegularInput, FifoIsRefusedWithoutBlocking) {
    const std::string dir = ddtest::TempDir("mc-fifo");
    for (const std::string name : {"x.ts", "x.wav", "x.m2ts"}) {
        SCOPED_TRACE(name);
        const std::string path = Fifo(dir, name);
        mp2dmux_handle h = mp2DemuxNew(nullptr, nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(mp2DemuxOpen(h, 0, path.c_str()), MP2DMUX_ERR_IO);
        mp2DemuxFree(h);
        MainConceptAudioDemuxer d;
        EXPECT_FALSE(d.Open(U16(path)));
    }
}

// A recording one of whose clips is a FIFO: the spanned reader refuses that clip without
// blocking, and a clip that is a FIFO itself is refused.
TEST(NonRegularInput, FifoClipOfAnAvchdTreeDoesNotBlock) {
    const std::string root = ddtest::TempDir("mc-fifo-avchd");
    for (const char* sub : {"/BDMV", "/BDMV/STREAM", "/BDMV/CLIPINF", "/BDMV/PLAYLIST"})
        ASSERT_EQ(mkdir((root + sub).c_str(), 0700), 0);
    const std::string clip = Fifo(root + "/BDMV/STREAM", "00001.m2ts");
    MainConceptAudioDemuxer d;
    EXPECT_FALSE(d.Open(U16(clip)));
}

}  // namespace

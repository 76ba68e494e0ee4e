// `divarado caps`, `divarado formats` and the demo's AAC and HE-AAC round trips.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolEncodeSupport.h"

namespace {

using namespace toolencode;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ToolCaps, ListsTheFourAnswers) {
    const ToolRun run = Divarado({"caps", "AAC"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "extensions:    aac, adts")) << run.out;
    EXPECT_TRUE(Has(run.out, "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000"));
    EXPECT_TRUE(Has(run.out, "    2: 100 101 (Stereo)\n"));
    EXPECT_TRUE(Has(run.out, "    6: 102 100 101 104 105 103 (5.1)\n"));
    EXPECT_TRUE(Has(run.out, "bit rates at 44100 Hz, 2 channels (kbit/s):"));
    EXPECT_TRUE(Has(run.out, "    cbr   28, 32, 40, 48, 56, 64, 72, 80, 96, 112, 128"));
    EXPECT_TRUE(Has(run.out, "    vbr   none (driven by quality)"));

    const ToolRun mono =
        Divarado({"caps", "aac", "--sample-rate", "8000", "--channels", "1", "--json"});
    ASSERT_EQ(mono.status, 0) << mono.err;
    EXPECT_TRUE(Has(mono.out, "\"format\":\"AAC\"")) << mono.out;
    EXPECT_TRUE(Has(mono.out, "\"extensions\":[\"aac\",\"adts\"]"));
    EXPECT_TRUE(Has(mono.out, "\"1\":[0],\"2\":[100,101]"));
    EXPECT_TRUE(Has(mono.out, "\"bit_rate_sample_rate\":8000,\"bit_rate_channels\":1"));
    EXPECT_TRUE(Has(mono.out, "\"cbr\":[8,"));
    EXPECT_TRUE(Has(mono.out, "\"vbr\":[]"));

    const ToolRun he = Divarado({"caps", "AAC1", "--json"});
    ASSERT_EQ(he.status, 0);
    EXPECT_TRUE(Has(he.out, "\"sample_rates\":[16000,22050,24000,32000,44100,48000]")) << he.out;
    EXPECT_TRUE(Has(he.out, "\"1\":[0],\"2\":[100,101],\"3\":[]"));
    EXPECT_TRUE(Has(he.out, "\"6\":[102,100,101,104,105,103]"));
    EXPECT_TRUE(Has(he.out, "\"cbr\":[24,"));
    EXPECT_TRUE(Has(he.out, "\"vbr\":[]"));

    const ToolRun v2 = Divarado({"caps", "AAC2", "--json"});
    ASSERT_EQ(v2.status, 0);
    EXPECT_TRUE(Has(v2.out, "\"sample_rates\":[16000,22050,24000,32000,44100,48000]")) << v2.out;
    EXPECT_TRUE(Has(v2.out, "\"1\":[],\"2\":[100,101],\"3\":[]"));
    EXPECT_TRUE(Has(v2.out, "\"cbr\":[16,20,24,28,32]"));
    EXPECT_TRUE(Has(v2.out, "\"vbr\":[]"));
}

TEST(ToolFormats, ListsWritableTypesWithVariantsAndReadableTypes) {
    const ToolRun run = Divarado({"formats"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "Writable file types:\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "  'adts' AAC ADTS (aac, adts)\n    'aac ': 1 variant(s)\n"));
    EXPECT_TRUE(Has(run.out, "  'WAVE' WAVE (wav)\n"));
    EXPECT_TRUE(Has(run.out, "        vbr:           yes\n"));
    EXPECT_TRUE(Has(run.out, "\nReadable file types:\n"));
    const std::size_t readable = run.out.find("Readable file types:");
    EXPECT_TRUE(Has(run.out.substr(readable), "'WAVE' WAVE (wav):"));
    EXPECT_TRUE(Has(run.out.substr(readable), "'adts' AAC ADTS (aac, adts): 'aac '"));

    EXPECT_TRUE(Has(run.out,
                    "\nRead through the demuxers (read-only, in order):\n"
                    "  MPEG-2 transport stream (ts, m2ts, mts)\n"
                    "  MPEG-2 program stream (mpg, mpeg, vob)\n"
                    "  AVCHD recording (spanning several files) (mts, m2ts)\n"
                    "  AVI (avi)\n"));

    const ToolRun json = Divarado({"formats", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"writable\":[", 0), 0u) << json.out.substr(0, 80);
    EXPECT_TRUE(Has(json.out,
                    "{\"type\":\"adts\",\"name\":\"AAC ADTS\",\"extensions\":[\"aac\","
                    "\"adts\"],\"formats\":[{\"format\":\"aac \",\"variants\":[{"));
    EXPECT_TRUE(Has(json.out, "],\"readable\":["));
    EXPECT_TRUE(Has(json.out,
                    "{\"name\":\"AVI\",\"extensions\":[\"avi\"],\"read_only\":true,"
                    "\"in_order\":true}]}"));
    // The JSON is well formed (ffprobe's own parser is not at hand; python's is).
    if (ddtest::HaveTool("python3")) {
        const std::string dir = ddtest::TempDir("tool-formats");
        ddtest::WriteFile(dir + "/f.json", json.out.data(), json.out.size());
        EXPECT_EQ(
            ddtest::Run("python3 -m json.tool " + ddtest::Quote(dir + "/f.json") + " >/dev/null"),
            0);
    }
}

TEST(ToolDemo, RoundTripsTheSignalThroughAAC) {
    const ToolRun run = Divarado({"demo"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "AAC round trip")) << run.out;
    EXPECT_TRUE(Has(run.out, "  ok      encodes to AAC\n"));
    EXPECT_TRUE(Has(run.out, "  ok      decodes 49152 frames: the signal's 48000 and 1152 more"));
    EXPECT_TRUE(Has(run.out, "  ok      agrees with the signal after 1024 frames of delay"));
    EXPECT_TRUE(Has(run.out, "HE-AAC round trip")) << run.out;
    EXPECT_TRUE(Has(run.out, "  ok      encodes to HE-AAC\n"));
    EXPECT_TRUE(Has(run.out, "  ok      decodes 51200 frames: the signal's 48000 and 3200 more"));
    EXPECT_TRUE(Has(run.out, "  ok      agrees with the signal after 3040 frames of delay"));
    EXPECT_TRUE(Has(run.out, "All checks passed."));
}

}  // namespace

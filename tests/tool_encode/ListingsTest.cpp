// `divarado caps`, `divarado formats` and the demo's AAC and HE-AAC round trips.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolEncodeSupport.h"

namespace {

using namespace toolencode;

// The match is exact in case and spacing. Callers put the indentation and a line break into the
// part to pin a whole line, and leave the end open where more may follow.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ToolCaps, ListsTheFourAnswers) {
    // No rate or channel count is given, so the bit rates are those for the defaults, 44100 Hz and
    // 2 channels, as the heading checked below shows.
    const ToolRun run = Divarado({"caps", "AAC"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "extensions:    aac, adts")) << run.out;
    EXPECT_TRUE(Has(run.out, "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000"));
    EXPECT_TRUE(Has(run.out, "    2: 100 101 (Stereo)\n"));
    EXPECT_TRUE(Has(run.out, "    6: 102 100 101 104 105 103 (5.1)\n"));
    EXPECT_TRUE(Has(run.out, "bit rates at 44100 Hz, 2 channels (kbit/s):"));
    // Only the start of the list: the text stops without a line break, so higher rates may follow
    // 128.
    EXPECT_TRUE(Has(run.out, "    cbr   28, 32, 40, 48, 56, 64, 72, 80, 96, 112, 128"));
    EXPECT_TRUE(Has(run.out, "    vbr   none: driven by quality"));
    EXPECT_TRUE(Has(run.out, "  modes:\n    cbr   constant bit rate: "));
    EXPECT_TRUE(Has(run.out, "    vbr   quality-driven: "));

    // The name is given in lower case here and must come back as "AAC". The options narrow the bit
    // rates to 8000 Hz mono, where cbr starts at 8 instead of 28.
    const ToolRun mono =
        Divarado({"caps", "aac", "--sample-rate", "8000", "--channels", "1", "--json"});
    ASSERT_EQ(mono.status, 0) << mono.err;
    EXPECT_TRUE(Has(mono.out, "\"format\":\"AAC\"")) << mono.out;
    EXPECT_TRUE(Has(mono.out, "\"extensions\":[\"aac\",\"adts\"]"));
    EXPECT_TRUE(Has(mono.out, "\"1\":[0],\"2\":[100,101]"));
    EXPECT_TRUE(Has(mono.out, "\"bit_rate_sample_rate\":8000,\"bit_rate_channels\":1"));
    // The comma matters: it shows that the first rate is 8 and not 80, and that another follows.
    EXPECT_TRUE(Has(mono.out, "\"cbr\":[8,"));
    EXPECT_TRUE(Has(mono.out, "\"vbr\":[]"));

    const ToolRun he = Divarado({"caps", "AAC1", "--json"});
    ASSERT_EQ(he.status, 0);
    EXPECT_TRUE(Has(he.out, "\"sample_rates\":[16000,22050,24000,32000,44100,48000]")) << he.out;
    // A channel count the format cannot take keeps its key with an empty list, as 3 does here, so
    // a reader finds the key either way.
    EXPECT_TRUE(Has(he.out, "\"1\":[0],\"2\":[100,101],\"3\":[]"));
    EXPECT_TRUE(Has(he.out, "\"6\":[102,100,101,104,105,103]"));
    EXPECT_TRUE(Has(he.out, "\"cbr\":[24,"));
    // The same empty list as AAC gives, though AAC has the mode and this format does not. The null
    // that ModesAgreeWithFormatsAndEncode looks for is what tells them apart.
    EXPECT_TRUE(Has(he.out, "\"vbr\":[]"));

    const ToolRun v2 = Divarado({"caps", "AAC2", "--json"});
    ASSERT_EQ(v2.status, 0);
    EXPECT_TRUE(Has(v2.out, "\"sample_rates\":[16000,22050,24000,32000,44100,48000]")) << v2.out;
    // Of the first three counts only 2 has a layout: unlike AAC1, this format does not take mono.
    EXPECT_TRUE(Has(v2.out, "\"1\":[],\"2\":[100,101],\"3\":[]"));
    // Both brackets are in the text, so this is the complete list, where the AAC1 check above
    // fixes only its first rate.
    EXPECT_TRUE(Has(v2.out, "\"cbr\":[16,20,24,28,32]"));
    EXPECT_TRUE(Has(v2.out, "\"vbr\":[]"));
}

// A rate or channel count encode refuses has no bit rates to list, and caps says why, as
// encode does; "1 channel" is singular.
TEST(ToolCaps, ListsOnlyWhatEncodeTakes) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The refusals depend on the format as well as the number: 11025 Hz is among the rates AAC
    // lists above, but AAC1 starts at 16000.
    for (const Case& c : {
             Case{{"AAC", "--channels", "7"},
                  "bit rates at 44100 Hz, 7 channels (kbit/s): none: AAC cannot take 7 channels; "
                  "it takes 1, 2, 3, 4, 5, 6 or 8\n"},
             Case{{"AAC", "--channels", "9"}, "(kbit/s): none: AAC cannot take 9 channels"},
             Case{{"AAC", "--sample-rate", "7000"}, "(kbit/s): none: AAC cannot take 7000 Hz"},
             Case{{"AAC1", "--sample-rate", "11025", "--channels", "1"},
                  "bit rates at 11025 Hz, 1 channel (kbit/s): none: AAC1 cannot take 11025 Hz; "
                  "it takes 16000, 22050, 24000, 32000, 44100 or 48000 Hz\n"},
         }) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = {"caps"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Divarado(args);
        // Asking about a combination that cannot be encoded is a valid question with the answer
        // "none", so the status is 0 and not the 2 of bad usage.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(Has(run.out, c.says)) << run.out;
        // The heading ends this way when a list follows it, so a refused combination must not show
        // a heading with nothing under it.
        EXPECT_FALSE(Has(run.out, "(kbit/s):\n")) << run.out;
        args.push_back("--json");
        const ToolRun json = Divarado(args);
        // All four modes keep their keys with empty lists, and the reason goes into a field of its
        // own, checked next to be a string.
        EXPECT_TRUE(Has(json.out, "\"bit_rates\":{\"cbr\":[],\"lta\":[],\"cvbr\":[],\"vbr\":[]}"))
            << json.out;
        EXPECT_TRUE(Has(json.out, "\"bit_rates_refused\":\"")) << json.out;
    }
    // The opposite case: the lowest rate AAC lists, with one channel, is taken, and the bit rates
    // follow straight after the heading.
    const ToolRun mono = Divarado({"caps", "AAC", "--channels", "1", "--sample-rate", "8000"});
    EXPECT_TRUE(Has(mono.out, "bit rates at 8000 Hz, 1 channel (kbit/s):\n    cbr   8,"))
        << mono.out;
}

// caps, formats and encode say the same of each format's quality-driven mode: AAC-LC has it,
// the HE-AACs do not.
TEST(ToolCaps, ModesAgreeWithFormatsAndEncode) {
    const ToolRun formats = Divarado({"formats"});
    ASSERT_EQ(formats.status, 0);
    struct Case {
        const char* format;
        // Four characters, padded with a space where the name is shorter, as formats prints them
        // between quotes.
        const char* fourCC;
        bool vbr;
    };
    for (const Case& c :
         {Case{"AAC", "aac ", true}, Case{"AAC1", "aach", false}, Case{"AAC2", "aacp", false}}) {
        SCOPED_TRACE(c.format);
        const ToolRun caps = Divarado({"caps", c.format});
        // Each wording is checked together with its opposite, so output that held both, or
        // neither, would fail for every format.
        EXPECT_EQ(Has(caps.out, "    vbr   quality-driven: "), c.vbr) << caps.out;
        EXPECT_EQ(Has(caps.out, " has no quality-driven mode (vbr)"), !c.vbr) << caps.out;
        const std::size_t at = formats.out.find(std::string("    '") + c.fourCC + "': ");
        ASSERT_NE(at, std::string::npos) << formats.out;
        // Cuts out this format's entry, up to the next line with four spaces and a quote. The
        // variants' details are indented further and do not end it. For the last entry find
        // returns npos, and substr cuts the oversized length to what is left.
        const std::string variants =
            formats.out.substr(at, formats.out.find("\n    '", at + 1) - at);
        EXPECT_EQ(Has(variants, "vbr:           quality-driven"), c.vbr) << variants;
        EXPECT_EQ(Has(variants, "vbr:           none: no quality-driven mode"), !c.vbr) << variants;
        const ToolRun json = Divarado({"caps", c.format, "--json"});
        EXPECT_EQ(Has(json.out, "\"vbr\":null"), !c.vbr) << json.out;
    }
}

TEST(ToolFormats, ListsWritableTypesWithVariantsAndReadableTypes) {
    const ToolRun run = Divarado({"formats"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "Writable file types:\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "  'adts' AAC ADTS (aac, adts)\n    'aac ': 1 variant(s)\n"));
    EXPECT_TRUE(Has(run.out, "  'WAVE' WAVE (wav)\n"));
    EXPECT_TRUE(Has(run.out, "        vbr:           quality-driven, with no bit rate\n"));
    EXPECT_TRUE(Has(run.out, "\nReadable file types:\n"));
    // WAVE and adts are in both lists, so the readable entries are looked for only from this
    // heading on; there a colon and the formats follow the extensions.
    const std::size_t readable = run.out.find("Readable file types:");
    EXPECT_TRUE(Has(run.out.substr(readable), "'WAVE' WAVE (wav):"));
    EXPECT_TRUE(Has(run.out.substr(readable), "'adts' AAC ADTS (aac, adts): 'aac '"));

    // One string for the whole section, so the order of the demuxers and the blank line before the
    // heading are checked as well.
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
    // The closing brackets are part of the match: AVI has to be the last entry, and nothing may
    // follow it in the document.
    EXPECT_TRUE(Has(json.out,
                    "{\"name\":\"AVI\",\"extensions\":[\"avi\"],\"read_only\":true,"
                    "\"in_order\":true}]}"));
    // The JSON is well formed (ffprobe's own parser is not at hand; python's is).
    if (ddtest::HaveTool("python3")) {
        const std::string dir = ddtest::TempDir("tool-formats");
        ddtest::WriteFile(dir + "/f.json", json.out.data(), json.out.size());
        // Python's parser exits with an error on malformed JSON. Its reprint of the document is
        // thrown away, as only the status counts.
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
    // AAC comes in blocks of 1024 frames: 48000 and the 1024 of delay make 49024, which fills up
    // to 48 blocks, 49152. The 1152 more are thus 1024 of delay and 128 of padding.
    EXPECT_TRUE(Has(run.out, "  ok      decodes 49152 frames: the signal's 48000 and 1152 more"));
    EXPECT_TRUE(Has(run.out, "  ok      agrees with the signal after 1024 frames of delay"));
    EXPECT_TRUE(Has(run.out, "HE-AAC round trip")) << run.out;
    EXPECT_TRUE(Has(run.out, "  ok      encodes to HE-AAC\n"));
    // HE-AAC's blocks decode to 2048 frames: 48000 and 3040 of delay make 51040, which fills up to
    // 25 blocks, 51200, with 160 frames of padding.
    EXPECT_TRUE(Has(run.out, "  ok      decodes 51200 frames: the signal's 48000 and 3200 more"));
    EXPECT_TRUE(Has(run.out, "  ok      agrees with the signal after 3040 frames of delay"));
    EXPECT_TRUE(Has(run.out, "All checks passed."));
}

}  // namespace

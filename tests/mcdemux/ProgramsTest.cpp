// Programs and streams that change or are signalled in more than one way: AC-3 however its
// PMT names it, a first PAT without programs, PMT versions, a PID change and a codec change in
// mid-stream; and every refusal says why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "McDemuxDriver.h"
#include "TestSupport.h"
#include "TsDamage.h"

namespace demuxfixtures {
namespace {

using namespace tsdamage;

struct Result {
    int32_t open = -1;
    uint32_t format = 0;
    int64_t duration = 0;
    std::vector<uint8_t> bytes;
    Messages messages;
};

Result DemuxAll(const std::string& path) {
    Result r;
    Demux d;
    r.open = d.Open(path);
    StreamRef s;
    if (r.open == 0 && d.ChooseAudio(&s)) {
        r.format = s.format.format;
        r.duration = s.format.duration;
        EXPECT_EQ(d.Drain(s, 65536, &r.bytes), 0) << path;
    }
    r.messages = d.callbacks.messages;
    return r;
}

std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ddtest::TempDir("mcd-programs") + "/" + name;
    ddtest::WriteFile(path, bytes.data(), bytes.size());
    return path;
}

const Source& Find(const std::string& name) {
    static const std::vector<Source> sources = Sources();
    for (const Source& s : sources)
        if (s.name == name) return s;
    ADD_FAILURE() << name;
    return sources[0];
}

TEST(Programs, Ac3HoweverThePmtSignalsIt) {
    const Source& s = Find("AC-3 in TS");
    const auto base = ddtest::ReadFile(s.path);
    const Result clean = DemuxAll(s.path);
    ASSERT_EQ(clean.format, MP2DMUX_FORMAT_AC3);
    const struct {
        const char* name;
        uint8_t type;
        std::vector<uint8_t> descriptors;
    } cases[] = {
        {"ATSC stream type 0x81", 0x81, {}},
        {"registration 'AC-3'", 0x06, {0x05, 4, 'A', 'C', '-', '3'}},
        {"DVB AC-3 descriptor", 0x06, {0x6A, 1, 0x00}},
        {"private data only", 0x06, {0x5F, 4, 0, 0, 0, 1}},
        {"private data, no descriptor", 0x06, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> ts = base;
        ASSERT_GT(RewritePmtEntry(ts, s.pid, c.type, c.descriptors), 0) << c.name;
        const Result r = DemuxAll(Write("ac3-signal.ts", ts));
        ASSERT_EQ(r.open, 0) << c.name;
        EXPECT_EQ(r.format, MP2DMUX_FORMAT_AC3) << c.name;
        EXPECT_TRUE(r.bytes == clean.bytes) << c.name;
    }
}

TEST(Programs, TablesThatChangeKeepTheAudioGoing) {
    const Source& s = Find("AC-3 in TS");
    const auto base = ddtest::ReadFile(s.path);
    const Result clean = DemuxAll(s.path);
    const size_t middle = base.size() / 2;
    const double frame = 1536 * 27e6 / 48000;
    const struct {
        const char* name;
        std::function<int(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"first PAT without programs", [](auto& ts) { return RewritePat(ts, true); }},
        {"new PMT version",
         [&](auto& ts) { return RewritePmtFrom(ts, middle, 1, s.pid, s.pid, 0); }},
        {"new audio PID",
         [&](auto& ts) { return RewritePmtFrom(ts, middle, 1, s.pid, s.pid + 1, 0); }},
        // Every one of the moves is followed, as far as the length counts them.
        {"audio PID moved six times",
         [&](auto& ts) {
             std::vector<size_t> starts;
             for (const Packet& p : AudioPackets(base, s))
                 if (p.start) starts.push_back(p.at);
             int moved = 0;
             for (uint32_t k = 1; k <= 6 && starts.size() > 8; ++k)
                 moved += RewritePmtFrom(ts, starts[starts.size() * k / 8], int(k), s.pid + k - 1,
                                         s.pid + k, 0) > 0;
             return moved == 6 ? moved : 0;
         }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> ts = base;
        ASSERT_GT(c.change(ts), 0) << c.name;
        const Result r = DemuxAll(Write("tables.ts", ts));
        ASSERT_EQ(r.open, 0) << c.name;
        EXPECT_EQ(r.format, MP2DMUX_FORMAT_AC3) << c.name;
        EXPECT_TRUE(r.bytes == clean.bytes)
            << c.name << ": " << r.bytes.size() << " bytes of " << clean.bytes.size();
        EXPECT_NEAR(double(r.duration), double(clean.duration), frame) << c.name;
    }
}

// The audio moved to a new PID in the middle of a PES, six times: the PES cut at each move
// is lost (its start on the old PID, the rest on the new one before the PMT names it), and
// silence of its length takes its place. What libavformat hands on of the cut PES at the end
// of the input is no audio of the end.
TEST(Programs, AudioThatMovesInMidPesKeepsItsTime) {
    const Source& s = Find("AC-3 in TS");
    const auto base = ddtest::ReadFile(s.path);
    const Result clean = DemuxAll(s.path);
    std::vector<uint8_t> ts = base;
    for (uint32_t k = 1; k <= 6; ++k)
        ASSERT_GT(RewritePmtFrom(ts, base.size() * k / 8, int(k), s.pid + k - 1, s.pid + k, 0), 0);
    const Result r = DemuxAll(Write("mid-pes-moves.ts", ts));
    ASSERT_EQ(r.open, 0);
    ASSERT_EQ(r.bytes.size(), clean.bytes.size());
    // 768-byte frames: at most the frames of a PES and the one astride, at each move.
    std::size_t differ = 0;
    for (std::size_t at = 0; at + 768 <= r.bytes.size(); at += 768)
        differ += !std::equal(r.bytes.begin() + long(at), r.bytes.begin() + long(at + 768),
                              clean.bytes.begin() + long(at));
    EXPECT_LE(differ, 6u * 4);
}

// AAC, then AC-3 on the same PID under a new PMT version: the AAC is served to its end, and
// the stream ends there.
TEST(Programs, ACodecChangeEndsTheStreamCleanly) {
    const Source& aac = Find("AAC in TS");
    const Source& ac3 = Find("AC-3 in TS");
    std::vector<uint8_t> ts = ddtest::ReadFile(aac.path);
    std::vector<uint8_t> second = ddtest::ReadFile(ac3.path);
    ASSERT_GT(RewritePmtFrom(second, 0, 1, ac3.pid, ac3.pid, 0), 0);
    const Result first = DemuxAll(aac.path);
    ts.insert(ts.end(), second.begin(), second.end());
    const Result r = DemuxAll(Write("aac-then-ac3.ts", ts));
    ASSERT_EQ(r.open, 0);
    EXPECT_EQ(r.format, MP2DMUX_FORMAT_AAC_ADTS);
    EXPECT_TRUE(r.bytes == first.bytes) << r.bytes.size() << " bytes of " << first.bytes.size();
    EXPECT_NEAR(double(r.duration), double(first.duration), 1024 * 27e6 / 48000);
}

TEST(Programs, EveryRefusalSaysWhy) {
    const std::string dir = ddtest::TempDir("mcd-refusals");
    const std::string text = dir + "/notes.ts", zeros = dir + "/zeros.ts";
    ddtest::WriteFile(text, "not a transport stream\n", 23);
    const std::vector<uint8_t> z(200000, 0);
    ddtest::WriteFile(zeros, z.data(), z.size());
    for (const std::string& path : {dir + "/missing.ts", dir, text, zeros}) {
        Demux d;
        EXPECT_NE(d.Open(path), 0) << path;
        ASSERT_FALSE(d.callbacks.messages.errors.empty()) << path;
        EXPECT_NE(d.callbacks.messages.errors.back().find("cannot open"), std::string::npos)
            << d.callbacks.messages.errors.back();
    }
    // An opened file names what it took each stream for.
    const Result r = DemuxAll(Find("AC-3 in TS").path);
    bool named = false;
    for (const std::string& line : r.messages.infos)
        named = named || (line.find("stream 0x101,") != std::string::npos &&
                          line.find("audio, format 150") != std::string::npos);
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace demuxfixtures

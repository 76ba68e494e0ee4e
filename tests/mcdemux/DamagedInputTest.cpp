// Damaged containers: demultiplexing goes on past the damage, keeps the whole frames of a
// damaged PES and stands silence in for what it lost, with a warning; it never writes past the
// staging stream, and always ends.
#include <algorithm>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "McDemuxDriver.h"
#include "McDemuxFixtures.h"
#include "TestSupport.h"

namespace demuxfixtures {
namespace {

constexpr uint32_t kAudioPid = 0x101;  // ffmpeg's PID for the second stream

struct Outcome {
    int32_t open = -1;
    int32_t last = 0;
    std::vector<uint8_t> bytes;
    Messages messages;
    uint64_t overruns = 0;
};

Outcome DemuxFile(const std::string& path, uint32_t capacity = 65536) {
    Outcome r;
    Demux d;
    r.open = d.Open(path);
    StreamRef s;
    if (r.open == 0 && d.ChooseAudio(&s)) r.last = d.Drain(s, capacity, &r.bytes, 1, 200000);
    // However damaged, the input runs out well before this many pushes.
    EXPECT_LT(d.pushes, 200000u) << path;
    r.messages = d.callbacks.messages;
    r.overruns = d.overruns;
    d.Release();
    EXPECT_EQ(d.callbacks.live_blocks(), 0) << path;
    return r;
}

std::vector<uint8_t> Clean(const std::string& path) {
    Outcome r = DemuxFile(path);
    EXPECT_EQ(r.open, 0);
    EXPECT_EQ(r.last, 0);
    return r.bytes;
}

bool IsPrefix(const std::vector<uint8_t>& part, const std::vector<uint8_t>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// out is whole with one stretch of bytes replaced by as many others (silent frames of the same
// size in the place of the lost ones); *stretch is its length.
bool OneStretch(const std::vector<uint8_t>& out, const std::vector<uint8_t>& whole,
                size_t* stretch) {
    if (out.size() != whole.size()) return false;
    size_t a = 0, b = out.size();
    while (a < b && out[a] == whole[a]) ++a;
    while (b > a && out[b - 1] == whole[b - 1]) --b;
    *stretch = b - a;
    return true;
}

bool Mentions(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Offsets of the TS packets of a PID (with the payload-unit-start flag).
std::vector<std::pair<size_t, bool>> PacketsOf(const std::vector<uint8_t>& ts, uint32_t pid) {
    std::vector<std::pair<size_t, bool>> out;
    for (size_t i = 0; i + 188 <= ts.size(); i += 188)
        if (ts[i] == 0x47 && (((ts[i + 1] & 0x1Fu) << 8) | ts[i + 2]) == pid)
            out.push_back({i, (ts[i + 1] & 0x40) != 0});
    return out;
}

std::string Write(const std::string& tag, const std::vector<uint8_t>& bytes) {
    const std::string path = ddtest::TempDir("mcd_damaged") + "/" + tag;
    ddtest::WriteFile(path, bytes.data(), bytes.size());
    return path;
}

TEST(DamagedInputTest, TruncatedFilesGiveAPrefixOfTheStream) {
    for (const std::string& path : {TsAc3Video(), M2tsAc3Video(), VobAc3Lpcm()}) {
        const auto whole = ddtest::ReadFile(path);
        const auto clean = Clean(path);
        for (double cut : {0.0005, 0.01, 0.2, 0.5, 0.77, 0.999}) {
            std::vector<uint8_t> part(whole.begin(), whole.begin() + long(whole.size() * cut));
            const Outcome r = DemuxFile(
                Write("cut" + std::to_string(cut) + "-" + path.substr(path.rfind('/') + 1), part));
            EXPECT_EQ(r.overruns, 0u);
            if (r.open != 0) continue;  // too little left to find an audio stream
            EXPECT_EQ(r.last, 0) << cut;
            EXPECT_TRUE(IsPrefix(r.bytes, clean)) << path << " cut at " << cut;
            if (cut > 0.5) {
                EXPECT_GT(r.bytes.size(), clean.size() / 3) << path << " " << cut;
            }
        }
    }
}

TEST(DamagedInputTest, DamagedPesPacketsKeepTheirWholeFramesWithAWarning) {
    const std::string path = TsAc3Video();
    const auto ts = ddtest::ReadFile(path);
    const auto clean = Clean(path);
    const auto audio = PacketsOf(ts, kAudioPid);
    ASSERT_GT(audio.size(), 40u);
    std::vector<size_t> middle;  // packets inside a PES, not its first
    for (const auto& [offset, start] : audio)
        if (!start) middle.push_back(offset);
    ASSERT_GT(middle.size(), 20u);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* warning;
        bool lost;  // bytes are missing, not only marked
    };
    const size_t at = middle[middle.size() / 2];
    // Three packets in a row of one PES, none its first.
    std::vector<size_t> run;
    for (size_t i = audio.size() / 3; i + 3 < audio.size() && run.empty(); ++i)
        if (!audio[i].second && !audio[i + 1].second && !audio[i + 2].second)
            run = {audio[i].first, audio[i + 1].first, audio[i + 2].first};
    ASSERT_EQ(run.size(), 3u);
    const Case cases[] = {
        {"continuity",
         [&](std::vector<uint8_t>& b) {
             b[at + 3] = uint8_t((b[at + 3] & 0xF0) | ((b[at + 3] + 7) & 0xF));
         },
         "continuity error", false},
        {"transport-error", [&](std::vector<uint8_t>& b) { b[at + 1] |= 0x80; },
         "transport error flag", false},
        {"scrambled", [&](std::vector<uint8_t>& b) { b[at + 3] |= 0x80; }, "scrambled packet",
         false},
        {"lost-packet",
         [&](std::vector<uint8_t>& b) {
             b.erase(b.begin() + long(at), b.begin() + long(at + 188));
         },
         "continuity error on PID 0x101 at byte", true},
        {"three lost packets",
         [&](std::vector<uint8_t>& b) {
             for (size_t k = 3; k-- > 0;)
                 b.erase(b.begin() + long(run[k]), b.begin() + long(run[k] + 188));
         },
         ": 3 packets lost", true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = ts;
        c.damage(bytes);
        const Outcome r = DemuxFile(Write(std::string(c.name) + ".ts", bytes), 4096);
        ASSERT_EQ(r.open, 0) << c.name;
        EXPECT_EQ(r.last, 0) << c.name;
        size_t stretch = 0;
        // The marked packets' bytes are all there: every frame is whole and kept.
        EXPECT_TRUE(OneStretch(r.bytes, clean, &stretch)) << c.name;
        if (c.lost)
            EXPECT_LT(stretch, 8192u) << c.name;  // the frames of one PES packet, not more
        else
            EXPECT_EQ(stretch, 0u) << c.name;
        EXPECT_TRUE(Mentions(r.messages.warnings, c.warning)) << c.name;
        EXPECT_TRUE(Mentions(r.messages.warnings, "whole frames kept")) << c.name;
        EXPECT_EQ(Mentions(r.messages.warnings, "silent frames fill"), c.lost) << c.name;
    }
}

// A packet sent twice, as the standard allows once: the stream is as if it came once, and
// nothing is said to be lost. A repeat whose bytes differ is no duplicate.
TEST(DamagedInputTest, ADuplicatePacketIsPassedOver) {
    const std::string path = TsAc3Video();
    const auto ts = ddtest::ReadFile(path);
    const auto clean = Clean(path);
    const auto audio = PacketsOf(ts, kAudioPid);
    ASSERT_GT(audio.size(), 40u);
    for (bool start : {false, true}) {
        size_t at = 0;
        for (size_t i = audio.size() / 2; i < audio.size() && !at; ++i)
            if (audio[i].second == start) at = audio[i].first;
        ASSERT_GT(at, 0u);
        std::vector<uint8_t> bytes = ts;
        bytes.insert(bytes.begin() + long(at + 188), ts.begin() + long(at),
                     ts.begin() + long(at + 188));
        const Outcome r = DemuxFile(Write("duplicate.ts", bytes), 4096);
        ASSERT_EQ(r.open, 0);
        EXPECT_TRUE(r.bytes == clean) << (start ? "the first of a PES" : "inside a PES");
        EXPECT_FALSE(Mentions(r.messages.warnings, "continuity error"));
        EXPECT_TRUE(Mentions(r.messages.infos, "duplicate packet on PID 0x101"));
        // The same counter on other bytes: a break, which libavformat marks as well.
        bytes[at + 188 + 100] ^= 0xFF;
        const Outcome other = DemuxFile(Write("repeat.ts", bytes), 4096);
        EXPECT_TRUE(Mentions(other.messages.warnings, "continuity error on PID 0x101"));
    }
}

// A PES that announces no length is legal in a TS: it ends where the next one starts.
TEST(DamagedInputTest, PesOfLengthZeroIsReadWhole) {
    const std::string path = TsAc3Video();
    auto ts = ddtest::ReadFile(path);
    const auto clean = Clean(path);
    int changed = 0;
    for (const auto& [offset, start] : PacketsOf(ts, kAudioPid)) {
        if (!start) continue;
        const size_t payload = offset + 4 + ((ts[offset + 3] & 0x20) ? 1 + ts[offset + 4] : 0);
        if (ts[payload] == 0 && ts[payload + 1] == 0 && ts[payload + 2] == 1) {
            ts[payload + 4] = ts[payload + 5] = 0;
            ++changed;
        }
    }
    ASSERT_GT(changed, 5);
    const Outcome r = DemuxFile(Write("pes0.ts", ts));
    ASSERT_EQ(r.open, 0);
    EXPECT_TRUE(r.bytes == clean);
}

TEST(DamagedInputTest, FlippedBytesAndNoiseNeverCrashOrHang) {
    std::mt19937 rng(1234);
    for (const std::string& path : {TsAc3Video(), M2tsAc3Video(), VobAc3Lpcm(), PsMp2Video()}) {
        const auto whole = ddtest::ReadFile(path);
        ASSERT_FALSE(whole.empty()) << "fixture " << path;
        for (int round = 0; round < 4; ++round) {
            std::vector<uint8_t> bytes = whole;
            const size_t flips = bytes.size() / (round == 0 ? 5000 : 300);
            for (size_t i = 0; i < flips; ++i)
                bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
            if (round == 3)  // a stretch of noise in the middle
                for (size_t i = bytes.size() / 3; i < bytes.size() / 2; ++i)
                    bytes[i] = uint8_t(rng());
            const Outcome r = DemuxFile(
                Write("flip" + std::to_string(round) + "-" + path.substr(path.rfind('/') + 1),
                      bytes),
                997);
            EXPECT_EQ(r.overruns, 0u);
            if (r.open == 0) {
                EXPECT_GE(r.last, MP2DMUX_ERR_DATA);
            }
        }
    }
    // Noise behind a valid start.
    const auto ts = ddtest::ReadFile(TsAc3Video());
    ASSERT_GE(ts.size(), 188u * 40);
    std::vector<uint8_t> bytes(ts.begin(), ts.begin() + 188 * 40);
    for (int i = 0; i < 200000; ++i) bytes.push_back(uint8_t(rng()));
    const Outcome r = DemuxFile(Write("tail-noise.ts", bytes));
    EXPECT_EQ(r.overruns, 0u);
}

}  // namespace
}  // namespace demuxfixtures

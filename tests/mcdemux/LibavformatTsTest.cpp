// What the libavformat 59 we link does with damaged transport packets, which the TS watch
// relies on: a PES is marked corrupt for a break in the continuity count (a duplicate packet
// too, whose payload it takes twice, cutting the PES's end) and for the transport-error flag
// on any packet but its first; the flag on its first packet, and scrambling, go unmarked, the
// payload taken as it is.
#include <gtest/gtest.h>

#include <functional>

extern "C" {
#include <libavformat/avformat.h>
}

#include "McDemuxFixtures.h"
#include "TestSupport.h"

namespace {

constexpr uint32_t kAudioPid = 0x101;

struct Pes {
    int64_t pos;
    std::vector<uint8_t> data;
    bool corrupt;
};

// The audio PES packets as libavformat hands them on, without its parsers.
std::vector<Pes> AudioPes(const std::string& path) {
    std::vector<Pes> out;
    AVFormatContext* fc = avformat_alloc_context();
    fc->flags |= AVFMT_FLAG_NOPARSE;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) != 0) return out;
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(fc, p) >= 0) {
        if (fc->streams[p->stream_index]->id == int(kAudioPid))
            out.push_back({p->pos, std::vector<uint8_t>(p->data, p->data + p->size),
                           (p->flags & AV_PKT_FLAG_CORRUPT) != 0});
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&fc);
    return out;
}

TEST(LibavformatTs, WhatItMarksAndWhatItLetsThrough) {
    const std::string path = demuxfixtures::TsAc3Video();
    const std::vector<uint8_t> ts = ddtest::ReadFile(path);
    const std::vector<Pes> clean = AudioPes(path);
    ASSERT_GT(clean.size(), 10u);
    // The first packet of the middle PES, and one inside it.
    const Pes& middle = clean[clean.size() / 2];
    const size_t first = size_t(middle.pos);
    size_t inside = 0;
    for (size_t i = first + 188; i + 188 <= ts.size() && !inside; i += 188)
        if ((((ts[i + 1] & 0x1Fu) << 8) | ts[i + 2]) == kAudioPid) inside = i;
    ASSERT_GT(inside, 0u);
    auto flag = [](std::vector<uint8_t>& b, size_t a) { b[a + 1] |= 0x80; };
    auto scramble = [](std::vector<uint8_t>& b, size_t a) { b[a + 3] |= 0x80; };
    auto miscount = [](std::vector<uint8_t>& b, size_t a) {
        b[a + 3] = uint8_t((b[a + 3] & 0xF0) | ((b[a + 3] + 7) & 0xF));
    };
    auto repeat = [](std::vector<uint8_t>& b, size_t a) {
        const std::vector<uint8_t> copy(b.begin() + long(a), b.begin() + long(a + 188));
        b.insert(b.begin() + long(a + 188), copy.begin(), copy.end());
    };
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&, size_t)> damage;
        size_t at;
        bool corrupt;
        bool same;  // the PES's bytes as they were
    } cases[] = {
        {"transport-error flag inside", flag, inside, true, true},
        {"transport-error flag on the first", flag, first, false, true},
        {"scrambled", scramble, inside, false, true},
        {"counter off by 7", miscount, inside, true, true},
        {"duplicate", repeat, inside, true, false},
    };
    const std::string dir = ddtest::TempDir("lavf-ts");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = ts;
        c.damage(bytes, c.at);
        const std::string damaged = dir + "/" + std::to_string(&c - cases) + ".ts";
        ddtest::WriteFile(damaged, bytes.data(), bytes.size());
        const std::vector<Pes> got = AudioPes(damaged);
        ASSERT_EQ(got.size(), clean.size());
        const Pes& pes = got[clean.size() / 2];
        EXPECT_EQ(pes.corrupt, c.corrupt);
        EXPECT_EQ(pes.data.size(), middle.data.size());
        EXPECT_EQ(pes.data == middle.data, c.same);
    }
}

}  // namespace

// Fragmented MP4: sample tables against ffprobe's packets: the size and position of every
// sample, for the layouts ffmpeg writes (fragments after an empty movie box, with the
// moof as base, Smooth Streaming).
#include <sstream>

#include "Fixtures.h"
#include "containers/mp4/Mp4Boxes.h"
#include "containers/mp4/Mp4Fragments.h"

using namespace ddat;

namespace {

struct Probed {
    uint32_t size;
    uint64_t pos;
};

std::vector<Probed> FfprobePackets(const std::string& path) {
    std::istringstream in(
        ddtest::RunOutput("ffprobe -v error -select_streams a:0 -show_entries packet=size,pos -of "
                          "csv=p=0 " +
                          ddtest::Quote(path)));
    std::vector<Probed> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string s, p;
        std::getline(f, s, ',');
        std::getline(f, p, ',');
        if (!p.empty()) out.push_back({uint32_t(std::stoul(s)), std::stoull(p)});
    }
    return out;
}

const char* const kFragmented[][2] = {
    {"rw-frag.m4a",
     "ffmpeg -nostdin -v error -i {in} -c:a aac -movflags frag_keyframe+empty_moov "
     "-frag_duration 300000 {out}"},
    {"rw-frag-moof.mp4",
     "ffmpeg -nostdin -v error -i {in} -c:a aac -movflags "
     "frag_keyframe+empty_moov+default_base_moof -frag_duration 300000 {out}"},
    {"rw-frag.ismv", "ffmpeg -nostdin -v error -i {in} -c:a aac -f ismv {out}"},
};

// The fixture of a recipe, made from a stereo source of 1.5 s.
std::string MakeFragmented(std::string recipe, const char* name) {
    recipe.replace(recipe.find("{in}"), 4, ddtest::Quote(cxtest::SourceWav(44100, 2, 66150)));
    return ddtest::Fixture(name, recipe);
}

TEST(Mp4Fragments, SampleTableEqualsFfprobes) {
    for (const auto& [name, recipe] : kFragmented) {
        SCOPED_TRACE(name);
        const std::string path = MakeFragmented(recipe, name);
        ASSERT_FALSE(path.empty());
        const std::vector<uint8_t> file = ddtest::ReadFile(path);
        std::span<const uint8_t> moov;
        Mp4SampleTable table;
        Mp4TrackDefaults defaults;
        for (const Mp4Box& b : Mp4Children(file)) {
            if (b.type == Fcc("moov")) {
                moov = b.body;
                const auto trak = Mp4Child(moov, Fcc("trak"));
                const auto mvex = Mp4Child(moov, Fcc("mvex"));
                ASSERT_TRUE(trak && mvex);
                defaults = FindMp4TrackDefaults(mvex->body, Mp4TrackId(trak->body));
                ASSERT_NE(defaults.trackId, 0u);
            } else if (b.type == Fcc("moof")) {
                const int64_t at = b.body.data() - file.data() - 8;
                ASSERT_TRUE(AppendMp4Fragment(b.body, at, defaults, int64_t(file.size()), &table));
            }
        }
        const std::vector<Probed> want = FfprobePackets(path);
        ASSERT_EQ(table.sizes.size(), want.size());
        // Each run is one chunk: walk the chunks as a reader does.
        size_t sample = 0, run = 0;
        uint64_t durations = 0;
        for (const auto& d : table.durations) durations += d.count;
        ASSERT_EQ(durations, want.size());
        for (size_t chunk = 0; chunk < table.chunkOffsets.size(); ++chunk) {
            if (run + 1 < table.chunkRuns.size() &&
                table.chunkRuns[run + 1].firstChunk == chunk + 1)
                ++run;
            uint64_t pos = table.chunkOffsets[chunk];
            for (uint32_t i = 0; i < table.chunkRuns[run].samplesPerChunk; ++i, ++sample) {
                ASSERT_LT(sample, want.size());
                EXPECT_EQ(table.sizes[sample], want[sample].size) << sample;
                EXPECT_EQ(pos, want[sample].pos) << sample;
                pos += table.sizes[sample];
            }
        }
        EXPECT_EQ(sample, want.size());
    }
}

// Fragmented MP4 reads as ffmpeg reads it. The last sample's duration ends the stream where
// the source ends; ffmpeg decodes that packet whole: ours is the start of its decode, the
// encoder's priming and the source's frames.
TEST(Mp4Fragments, DecodeAsFfmpeg) {
    for (const auto& [name, recipe] : kFragmented) {
        SCOPED_TRACE(name);
        const std::string path = MakeFragmented(recipe, name);
        ASSERT_FALSE(path.empty());
        attest::OpenFile f;
        ASSERT_EQ(attest::OpenPath(path, &f.file), noErr);
        EXPECT_EQ(attest::DataFormat(f.file).mFormatID, kAudioFormatMPEG4AAC);
        const std::vector<float> ours = cxtest::DecodeFile(path);
        const std::vector<float> ref = cxtest::FfmpegFloat(path, "");
        EXPECT_EQ(ours.size(), (1024 + 66150) * 2u);
        ASSERT_LE(ours.size(), ref.size());
        EXPECT_TRUE(attest::SameSamples(
            std::vector<float>(ref.begin(), ref.begin() + long(ours.size())), ours));
    }
}

}  // namespace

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
    recipe.replace(recipe.find("{in}"), 4,
                   ddtest::Quote(compressedfiles::SourceWav(44100, 2, 66150)));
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
        audiofiles::OpenFile f;
        ASSERT_EQ(audiofiles::OpenPath(path, &f.file), noErr);
        EXPECT_EQ(audiofiles::DataFormat(f.file).mFormatID, kAudioFormatMPEG4AAC);
        const std::vector<float> ours = compressedfiles::DecodeFile(path);
        const std::vector<float> ref = compressedfiles::FfmpegFloat(path, "");
        EXPECT_EQ(ours.size(), (1024 + 66150) * 2u);
        ASSERT_LE(ours.size(), ref.size());
        EXPECT_TRUE(audiofiles::SameSamples(
            std::vector<float>(ref.begin(), ref.begin() + long(ours.size())), ours));
    }
}

}  // namespace

// A fragment of runs without sample records, each claiming 3,000 one-byte samples, in a file
// of 4,096 bytes: laid end to end, or every run over the same bytes. However many runs there
// are, the table holds no more samples than the file has bytes.
TEST(Mp4Fragments, RunsAreBoundByTheFile) {
    auto be32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int shift : {24, 16, 8, 0}) b.push_back(uint8_t(v >> shift));
    };
    auto box = [&](const char* type, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> b;
        be32(b, uint32_t(8 + body.size()));
        b.insert(b.end(), type, type + 4);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    for (const bool sameBytes : {false, true}) {
        SCOPED_TRACE(sameBytes ? "every run at the fragment's start" : "runs end to end");
        std::vector<uint8_t> tfhd, trun, traf;
        be32(tfhd, 0x020010);           // the base is the 'moof', a default size
        be32(tfhd, 1);                  // track ID
        be32(tfhd, 1);                  // one byte a sample
        be32(trun, sameBytes ? 1 : 0);  // a data offset, or none
        be32(trun, 3000);
        if (sameBytes) be32(trun, 0);
        traf = box("tfhd", tfhd);
        for (int i = 0; i < 1000; ++i) {
            const std::vector<uint8_t> run = box("trun", trun);
            traf.insert(traf.end(), run.begin(), run.end());
        }
        const std::vector<uint8_t> moof = box("traf", traf);
        Mp4SampleTable table;
        ASSERT_TRUE(AppendMp4Fragment(moof, 0, Mp4TrackDefaults{1, 1024, 1}, 4096, &table));
        EXPECT_EQ(table.sizes.size(), 4096u);
        uint64_t timed = 0;
        for (const auto& d : table.durations) timed += d.count;
        EXPECT_EQ(timed, 4096u);
        ASSERT_EQ(table.chunkOffsets.size(), 2u);  // the runs that hold any samples
    }
}

// A fragmented file cut short in its last fragment's data: the samples that are there decode,
// as ffmpeg decodes them.
TEST(Mp4Fragments, CutShortKeepsWhatIsThere) {
    const auto& [name, recipe] = kFragmented[0];
    const std::vector<uint8_t> whole = ddtest::ReadFile(MakeFragmented(recipe, name));
    ASSERT_FALSE(whole.empty());
    const std::string path = ddtest::FixtureBytes(
        "rw-frag-cut.m4a", std::vector<uint8_t>(whole.begin(), whole.end() - 3000));
    const std::vector<float> ours = compressedfiles::DecodeFile(path);
    const std::vector<float> ref = compressedfiles::FfmpegFloat(path, "");
    ASSERT_LE(ours.size(), ref.size());
    EXPECT_GE(ours.size() + 2 * 2048, ref.size());
    EXPECT_TRUE(audiofiles::SameSamples(
        std::vector<float>(ref.begin(), ref.begin() + long(ours.size())), ours));
}

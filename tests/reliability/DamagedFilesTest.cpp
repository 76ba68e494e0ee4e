// Damaged copies of files of every kind the Decoder reads: cut short at many points, bytes
// flipped, ranges zeroed, packets repeated and dropped. Every open gives a host result code,
// every read returns in time, memory stays bounded, and a file cut short claims no more than
// the whole file held.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "AvchdTestSupport.h"
#include "ReliabilitySupport.h"
#include "TestSupport.h"

namespace {

using namespace reliability;

#define TONES(seconds, rate)                                                                  \
    "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t)" \
    ":s=" #rate ":d=" #seconds "\" "
#define WITH_VIDEO " -f lavfi -i testsrc=d=0.5:s=64x48:r=25 "

struct Kind {
    const char* name;
    const char* fixture;  // its extension chooses the reader
    const char* recipe;
    std::size_t unit = 0;  // packet size of a packetised container; 0: ffprobe's packets
    std::size_t firstUnit = 0;
};
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

const Kind kKinds[] = {
    {"Wav", "rel_damage.wav", "sox -n -r 44100 -c 2 -b 16 {out} synth 0.5 sine 440 sine 660"},
    {"Aiff", "rel_damage.aiff", "sox -n -r 44100 -c 2 -b 24 {out} synth 0.5 sine 440 sine 660"},
    {"Caf", "rel_damage.caf", TONES(0.5, 44100) "-c:a alac {out}"},
    {"Mp3", "rel_damage.mp3", TONES(0.5, 44100) "-c:a libmp3lame -b:a 128k {out}"},
    {"Adts", "rel_damage.aac", TONES(0.5, 44100) "-c:a aac -b:a 96k -f adts {out}"},
    {"M4a", "rel_damage.m4a", TONES(0.5, 44100) "-c:a aac -b:a 96k {out}"},
    {"Ac3", "rel_damage.ac3", TONES(0.5, 48000) "-c:a ac3 -b:a 128k {out}"},
    {"Flac", "rel_damage.flac", TONES(0.5, 44100) "-c:a flac {out}"},
    {"Ts", "rel_damage.ts", TONES(0.5, 48000) WITH_VIDEO "-c:v mpeg2video -c:a mp2 {out}", 188},
    {"Ps", "rel_damage.mpg", TONES(0.5, 48000) WITH_VIDEO "-c:v mpeg2video -c:a mp2 -f vob {out}",
     2048},
    {"M2ts", "rel_damage.m2ts",
     TONES(0.5, 48000) WITH_VIDEO "-c:v mpeg2video -c:a ac3 -f mpegts -mpegts_m2ts_mode 1 {out}",
     192},
    {"Avi", "rel_damage.avi", TONES(0.5, 48000) WITH_VIDEO "-c:v mjpeg -c:a ac3 {out}"},
    {"Mxf", "rel_damage.mxf",
     TONES(0.5, 48000) WITH_VIDEO "-map 1:v -map 0:a -c:v mpeg2video -c:a pcm_s16le -f mxf {out}"},
};

struct Damage {
    const char* name;
    std::function<std::vector<Damaged>(const std::vector<std::uint8_t>&, const std::vector<Unit>&)>
        make;
};
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

const Damage kDamages[] = {
    {"Truncated", [](const auto& f, const auto&) { return Truncations(f); }},
    {"Flipped", [](const auto& f, const auto&) { return ByteFlips(f); }},
    {"Zeroed", [](const auto& f, const auto&) { return ZeroedRanges(f); }},
    {"Repeated", [](const auto& f, const auto& u) { return RepeatedPackets(f, u); }},
    {"Dropped", [](const auto& f, const auto& u) { return DroppedPackets(f, u); }},
};

// Far more than any case needs; generous for the sanitizer builds.
constexpr std::chrono::seconds kCaseLimit{60};
// A damaged header must not make the reader take hundreds of megabytes.
long GrowthLimitKb() {
    return UnderSanitizer() ? 768 * 1024 : 256 * 1024;
}

// Opens and reads each damaged copy (written with the intact file's extension).
void RunCases(const std::string& intact, const std::vector<Damaged>& cases,
              const std::string& kindName, bool truncations,
              const std::function<std::string(const Damaged&)>& place) {
    Watchdog watchdog;
    const Outcome whole = OpenAndRead(intact, 1 << 20);
    ASSERT_EQ(whole.openResult, 0) << intact;
    ASSERT_GT(whole.frames, 0);
    const bool peaks = ResetPeakResident();
    int opened = 0;
    for (const Damaged& d : cases) {
        SCOPED_TRACE(kindName + ": " + d.name);
        const std::string path = place(d);
        const long before = ResidentKb();
        if (peaks) ResetPeakResident();
        watchdog.Arm(kindName + " " + d.name, kCaseLimit);
        // Reading goes no further than a few times the whole file's length.
        const Outcome o = OpenAndRead(path, 4 * whole.duration + 100000);
        watchdog.Disarm();
        if (o.openResult == 0) ++opened;
        const long grown = (peaks ? PeakResidentKb() : ResidentKb()) - before;
        EXPECT_LT(grown, GrowthLimitKb()) << "kB more resident memory";
        // What is cut short claims no more than the whole held (a packet of slack).
        if (truncations && o.openResult == 0) {
            EXPECT_LE(o.duration, whole.duration + 2048);
        }
    }
    std::printf("[ %s ] %d of %zu damaged copies opened\n", kindName.c_str(), opened, cases.size());
}

class DamagedFiles : public ::testing::TestWithParam<std::tuple<Kind, Damage>> {};

TEST_P(DamagedFiles, OpenWithAResultCodeAndReadInTime) {
    const Kind& kind = std::get<0>(GetParam());
    const Damage& damage = std::get<1>(GetParam());
    const std::string intact = ddtest::Fixture(kind.fixture, kind.recipe);
    ASSERT_FALSE(intact.empty());
    const std::vector<std::uint8_t> bytes = ddtest::ReadFile(intact);
    const std::vector<Unit> units =
        kind.unit ? FixedUnits(bytes.size(), kind.unit, kind.firstUnit) : FfprobePackets(intact);
    const std::vector<Damaged> cases = damage.make(bytes, units);
    ASSERT_FALSE(cases.empty());
    const std::string dir = ddtest::TempDir(std::string("rel-damage-") + kind.name + damage.name);
    const std::string extension = std::filesystem::path(kind.fixture).extension().string();
    RunCases(intact, cases, std::string(kind.name) + " " + damage.name,
             std::string(damage.name) == "Truncated", [&](const Damaged& d) {
                 const std::string path = dir + "/damaged" + extension;
                 ddtest::WriteFile(path, d.bytes.data(), d.bytes.size());
                 return path;
             });
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFiles,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::ValuesIn(kDamages)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    std::get<1>(p.param).name;
                         });

// An AVCHD recording of three clips: the middle clip or the playlist damaged, the recording
// opened from its first clip.
class DamagedAvchd : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedAvchd, OpenWithAResultCodeAndReadInTime) {
    const std::vector<std::string> clips = avchdtest::RecordingA();
    ASSERT_EQ(clips.size(), 3u);
    const avchdtest::Tree tree = avchdtest::MakeTree(std::string("rel-avchd-") + GetParam().name);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "0000" + std::to_string(i + 1);
        avchdtest::CopyFile(clips[i], tree.stream + "/" + name + ".MTS");
        avchdtest::Touch(tree.clipinf + "/" + name + ".CPI", 64);
    }
    const std::vector<std::uint8_t> playlist =
        avchdtest::MakePlaylist({{"00001", 1}, {"00002", 6}, {"00003", 6}});
    const std::string playlistPath = tree.playlist + "/00001.MPL";
    avchdtest::WriteBytes(playlistPath, playlist);
    const std::string first = tree.stream + "/00001.MTS";

    const std::vector<std::uint8_t> middle = ddtest::ReadFile(clips[1]);
    // Every third of the clip's cases: the recording is three seconds long.
    std::vector<Damaged> clipCases;
    std::vector<Damaged> all = GetParam().make(middle, FixedUnits(middle.size(), 192));
    for (std::size_t i = 0; i < all.size(); i += 3) clipCases.push_back(std::move(all[i]));
    RunCases(first, clipCases, std::string("AVCHD clip ") + GetParam().name, false,
             [&](const Damaged& d) {
                 avchdtest::WriteBytes(tree.stream + "/00002.MTS", d.bytes);
                 return first;
             });
    avchdtest::CopyFile(clips[1], tree.stream + "/00002.MTS");

    std::vector<Unit> items;
    for (std::size_t i = 0; i < 3; ++i)
        items.push_back({avchdtest::kFirstItem + i * avchdtest::kItemSize, avchdtest::kItemSize});
    RunCases(first, GetParam().make(playlist, items),
             std::string("AVCHD playlist ") + GetParam().name, false, [&](const Damaged& d) {
                 avchdtest::WriteBytes(playlistPath, d.bytes);
                 return first;
             });
    std::filesystem::remove_all(tree.root);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedAvchd, ::testing::ValuesIn(kDamages),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

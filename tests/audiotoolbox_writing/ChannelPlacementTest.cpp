// Every channel count and the common layouts of each, one tone a channel (the LFE's low enough
// to pass its narrow band): each tone comes out of ffmpeg and faad in the channel of its
// speaker, the LFE in the LFE and nowhere else; layouts AAC's configurations have no place for
// are refused at creation.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

constexpr AudioChannelLabel L = 1, R = 2, C = 3, LFE = 4, Ls = 5, Rs = 6, Lc = 7, Rc = 8, Cs = 9,
                            Lsd = 10, Rsd = 11, Rls = 33, Rrs = 34, Mono = 42, Vhl = 13, Vhr = 15;
constexpr double kRate = 48000;
constexpr uint32_t kFrames = 24000;

double Hz(AudioChannelLabel label, uint32_t c) {
    return label == LFE ? 70.0 : 400.0 + 300.0 * c;
}

std::vector<float> Signal(const std::vector<AudioChannelLabel>& labels) {
    const size_t ch = labels.size();
    std::vector<float> s(kFrames * ch);
    for (uint32_t i = 0; i < kFrames; ++i)
        for (size_t c = 0; c < ch; ++c)
            s[i * ch + c] =
                0.3f * float(std::sin(2 * M_PI * Hz(labels[c], uint32_t(c)) * i / kRate));
    return s;
}

// For each decoded channel, the client channel whose tone it holds (-1: none stands out).
std::vector<int> Sources(const std::vector<float>& decoded, size_t ch,
                         const std::vector<AudioChannelLabel>& client) {
    std::vector<double> hz;
    for (size_t k = 0; k < client.size(); ++k) hz.push_back(Hz(client[k], uint32_t(k)));
    std::vector<int> out;
    for (size_t c = 0; c < ch; ++c)
        out.push_back(ddtest::DominantFrequency(decoded, int(ch), int(c), hz, int(kRate),
                                                kFrames / 3, kFrames / 3 + 8192));
    return out;
}

// The client channel of each label in a decoder's order.
std::vector<int> Indices(const std::vector<AudioChannelLabel>& client,
                         const std::vector<AudioChannelLabel>& order) {
    std::vector<int> out;
    for (AudioChannelLabel l : order) {
        int at = -1;
        for (size_t i = 0; i < client.size(); ++i)
            if (client[i] == l) at = int(i);
        out.push_back(at);
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<AudioChannelLabel> client;
    // The client labels of the decoders' channels, in their order: ffmpeg labels them (7.1 as
    // L R C LFE, back pair, side pair); faad gives the elements in their order, 5.1 as ffmpeg.
    std::vector<AudioChannelLabel> ffmpeg, faad;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    // faad makes two channels of one (a mono stream might carry parametric stereo).
    {"mono", {Mono}, {Mono}, {Mono, Mono}},
    {"centre alone", {C}, {C}, {C, C}},
    {"stereo", {L, R}, {L, R}, {L, R}},
    {"stereo reversed", {R, L}, {L, R}, {L, R}},
    {"3.0", {L, R, C}, {L, R, C}, {C, L, R}},
    {"4.0", {L, R, C, Cs}, {L, R, C, Cs}, {C, L, R, Cs}},
    {"5.0", {L, R, C, Ls, Rs}, {L, R, C, Ls, Rs}, {C, L, R, Ls, Rs}},
    {"5.0 side", {L, R, C, Lsd, Rsd}, {L, R, C, Lsd, Rsd}, {C, L, R, Lsd, Rsd}},
    {"5.1", {L, R, C, LFE, Ls, Rs}, {L, R, C, LFE, Ls, Rs}, {L, R, C, LFE, Ls, Rs}},
    {"5.1 side", {L, R, C, LFE, Lsd, Rsd}, {L, R, C, LFE, Lsd, Rsd}, {L, R, C, LFE, Lsd, Rsd}},
    {"5.1 rear", {L, R, C, LFE, Rls, Rrs}, {L, R, C, LFE, Rls, Rrs}, {L, R, C, LFE, Rls, Rrs}},
    // CoreAudio's 7.1: Ls Rs beside a rear pair are the sides.
    {"7.1",
     {L, R, C, LFE, Ls, Rs, Rls, Rrs},
     {L, R, C, LFE, Rls, Rrs, Ls, Rs},
     {C, L, R, Ls, Rs, Rls, Rrs, LFE}},
    // A WAVE mask's 7.1: back pair as Ls Rs, side pair as the surround-direct one.
    {"7.1 as WAVE",
     {L, R, C, LFE, Ls, Rs, Lsd, Rsd},
     {L, R, C, LFE, Ls, Rs, Lsd, Rsd},
     {C, L, R, Lsd, Rsd, Ls, Rs, LFE}},
};

class Placement : public ::testing::TestWithParam<Case> {};

TEST_P(Placement, EveryToneInItsSpeaker) {
    const Case& k = GetParam();
    const uint32_t ch = uint32_t(k.client.size());
    const std::string path = ddtest::TempDir("placement") + "/out.aac";
    AudioStreamBasicDescription f{kRate, Fcc("aac "), 0, 0, 0, 0, ch, 0, 0};
    ExtAudioFileRef ext = nullptr;
    ASSERT_EQ(writefiles::Create(path, Fcc("adts"), f, writefiles::LabelLayout(k.client), &ext),
              noErr);
    ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(kRate, ch)), noErr);
    writefiles::Settings s;
    s.bitRate = 64000 * ch;
    ASSERT_EQ(writefiles::Configure(ext, s), noErr);
    const std::vector<float> input = Signal(k.client);
    ASSERT_EQ(writefiles::WriteAll(ext, input.data(), 4 * ch, ch, kFrames), noErr);
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);

    EXPECT_EQ(Sources(writefiles::FfmpegFloats(path), ch, k.client), Indices(k.client, k.ffmpeg))
        << "ffmpeg";
    EXPECT_EQ(Sources(writefiles::FaadFloats(path), k.faad.size(), k.client),
              Indices(k.client, k.faad))
        << "faad";
}

INSTANTIATE_TEST_SUITE_P(Layouts, Placement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(Placement, LayoutsWithoutAPlaceAreRefused) {
    struct Refusal {
        const char* name;
        AudioFormatID format;
        std::vector<AudioChannelLabel> labels;
    };
    const Refusal refusals[] = {
        {"2.1", Fcc("aac "), {L, R, LFE}},
        {"quad", Fcc("aac "), {L, R, Ls, Rs}},
        {"3.1", Fcc("aac "), {L, R, C, LFE}},
        {"4.1", Fcc("aac "), {L, R, C, LFE, Cs}},
        {"centre and LFE", Fcc("aac "), {C, LFE}},
        {"stereo as surrounds", Fcc("aac "), {Ls, Rs}},
        {"7.1 front", Fcc("aac "), {L, R, C, LFE, Ls, Rs, Lc, Rc}},
        {"5.1 with heights for surrounds", Fcc("aac "), {L, R, C, LFE, Vhl, Vhr}},
        {"three surround pairs", Fcc("aac "), {C, Ls, Rs, Lsd, Rsd, Rls, Rrs, LFE}},
        {"a left twice", Fcc("aac "), {L, L}},
        {"speakers and channels without one", Fcc("aac "), {L, R, 400}},
        {"HE-AAC stereo as surrounds", Fcc("aach"), {Ls, Rs}},
        {"HE-AAC v2 with an LFE", Fcc("aacp"), {C, LFE}},
    };
    const std::string dir = ddtest::TempDir("placement-refused");
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        const uint32_t ch = uint32_t(r.labels.size());
        const double rate = 44100;
        const std::string path = dir + "/out.aac";
        AudioStreamBasicDescription f{rate, r.format, 0, 0, 0, 0, ch, 0, 0};
        ExtAudioFileRef ext = nullptr;
        EXPECT_EQ(writefiles::Create(path, Fcc("adts"), f, writefiles::LabelLayout(r.labels), &ext),
                  kExtAudioFileError_InvalidChannelMap);
        EXPECT_EQ(ext, nullptr);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

}  // namespace

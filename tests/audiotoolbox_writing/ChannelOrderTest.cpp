// The layout given at creation is the order of the client's channels: every channel lands in the
// channel of the same label, whatever order the client writes them in.
#include <cstring>
#include <filesystem>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

// Encodes a tone per client channel with the given layout; the decodes of ffmpeg and faad.
void Encode(const std::vector<uint8_t>& layout, uint32_t ch, std::vector<float>* ffmpeg,
            std::vector<float>* faad) {
    const std::string path = ddtest::TempDir("order") + "/out.aac";
    const double rate = 48000;
    const uint32_t frames = 24000;
    const std::vector<float> input = writefiles::Tones(rate, ch, frames);
    AudioStreamBasicDescription f{rate, Fcc("aac "), 0, 0, 0, 0, ch, 0, 0};
    ExtAudioFileRef ext = nullptr;
    ASSERT_EQ(writefiles::Create(path, Fcc("adts"), f, layout, &ext), noErr);
    ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(rate, ch)), noErr);
    writefiles::Settings s;
    s.bitRate = ch == 8 ? 256000 : 128000;
    ASSERT_EQ(writefiles::Configure(ext, s), noErr);
    ASSERT_EQ(writefiles::WriteAll(ext, input.data(), 4 * ch, ch, frames), noErr);
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
    *ffmpeg = writefiles::FfmpegFloats(path);
    *faad = writefiles::FaadFloats(path);
}

// For each decoded channel, the client channel whose tone it holds.
std::vector<int> Sources(const std::vector<float>& decoded, uint32_t ch) {
    std::vector<int> out;
    for (uint32_t c = 0; c < ch; ++c)
        out.push_back(writefiles::DominantTone(decoded, ch, c, 48000, ch));
    return out;
}

// Client channels in the order of `decoded` labels; the LFE (coded narrow) as -1.
std::vector<int> Expected(const std::vector<AudioChannelLabel>& client,
                          const std::vector<AudioChannelLabel>& decoded) {
    std::vector<int> out;
    for (AudioChannelLabel l : decoded) {
        int from = -1;
        for (size_t i = 0; i < client.size(); ++i)
            if (client[i] == l && l != kAudioChannelLabel_LFEScreen) from = int(i);
        out.push_back(from);
    }
    return out;
}

constexpr AudioChannelLabel L = 1, R = 2, C = 3, LFE = 4, Ls = 5, Rs = 6, Lc = 7, Rc = 8, Rls = 33,
                            Rrs = 34;

TEST(ChannelOrder, SevenOneWithBackSurroundsInTheHostsOrder) {
    // L R C LFE Ls Rs Rls Rrs: the encoder's 'AAC_7_1_B' channels in another order.
    const auto client = writefiles::TagLabels(kAudioChannelLayoutTag_MPEG_7_1_C);
    std::vector<float> ffmpeg, faad;
    Encode(writefiles::TagLayout(kAudioChannelLayoutTag_MPEG_7_1_C), 8, &ffmpeg, &faad);
    // ffmpeg reads the stream as 7.1 with side (Ls Rs) and back (Rls Rrs) pairs.
    EXPECT_EQ(Sources(ffmpeg, 8), Expected(client, {L, R, C, LFE, Rls, Rrs, Ls, Rs}));
    // faad gives the stream's elements in their order: the encoder's layout.
    EXPECT_EQ(Sources(faad, 8), Expected(client, {C, L, R, Ls, Rs, Rls, Rrs, LFE}));
}

TEST(ChannelOrder, SevenOneWithFrontCentresIsRefused) {
    // C Lc Rc L R Ls Rs LFE: decoders read AAC's eight channels as side and back pairs, so the
    // front centre pair has no place; it is refused at creation, not moved into the sides.
    const std::string path = ddtest::TempDir("order-front") + "/out.aac";
    AudioStreamBasicDescription f{48000, Fcc("aac "), 0, 0, 0, 0, 8, 0, 0};
    ExtAudioFileRef ext = nullptr;
    EXPECT_EQ(writefiles::Create(path, Fcc("adts"), f,
                                 writefiles::LabelLayout({L, R, C, LFE, Ls, Rs, Lc, Rc}), &ext),
              kExtAudioFileError_InvalidChannelMap);
    EXPECT_EQ(ext, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ChannelOrder, FiveOneAndStereoInAnyOrder) {
    std::vector<float> ffmpeg, faad;
    const std::vector<AudioChannelLabel> client = {Rs, LFE, R, C, Ls, L};
    Encode(writefiles::LabelLayout(client), 6, &ffmpeg, &faad);
    EXPECT_EQ(Sources(ffmpeg, 6), Expected(client, {L, R, C, LFE, Ls, Rs}));
    EXPECT_EQ(Sources(faad, 6), Expected(client, {L, R, C, LFE, Ls, Rs}));

    Encode(writefiles::LabelLayout({R, L}), 2, &ffmpeg, &faad);
    EXPECT_EQ(Sources(ffmpeg, 2), (std::vector<int>{1, 0}));
}

TEST(ChannelOrder, ChannelsWithoutAPlaceStayInOrder) {
    // Discrete channels: the encoder has no order for them, so they are taken as they come.
    std::vector<float> ffmpeg, faad;
    Encode(writefiles::LabelLayout({0x10000, 0x10001}), 2, &ffmpeg, &faad);
    EXPECT_EQ(Sources(ffmpeg, 2), (std::vector<int>{0, 1}));
    Encode({}, 2, &ffmpeg, &faad);
    EXPECT_EQ(Sources(ffmpeg, 2), (std::vector<int>{0, 1}));
}

}  // namespace

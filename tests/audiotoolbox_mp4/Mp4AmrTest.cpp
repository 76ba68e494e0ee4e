// AMR in 3GP as phones write it: several frames in one sample. The reference is ffmpeg's
// decode of the same frames in a raw .amr stream (ffmpeg reads only a sample's first frame
// from an MP4 file). The 3GP is written here box by box around the frames of AmrFile.
#include <cstring>

#include "Fixtures.h"
#include "ByteBuilder.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Box(const char* type, const Bytes& body, int fullBoxVersionFlags = -1) {
    Bytes b;
    const size_t head = fullBoxVersionFlags >= 0 ? 12 : 8;
    ddtest::AppendBE(b, head + body.size(), 4);
    b.insert(b.end(), type, type + 4);
    if (fullBoxVersionFlags >= 0) ddtest::AppendBE(b, uint32_t(fullBoxVersionFlags), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The frames of an AMR-NB storage file (after its magic line), split by their headers.
std::vector<Bytes> AmrFrames(const Bytes& file) {
    static const uint8_t kBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
    std::vector<Bytes> frames;
    for (size_t at = 6; at < file.size();) {
        const size_t n = kBytes[(file[at] >> 3) & 0xF];
        frames.emplace_back(file.begin() + long(at), file.begin() + long(at + n));
        at += n;
    }
    return frames;
}

// A 3GP of one AMR-NB track whose samples hold `perSample` frames each (the last one what
// is left), in one chunk after the file-type box.
Bytes ThreeGp(const std::vector<Bytes>& frames, size_t perSample) {
    std::vector<Bytes> samples;
    for (size_t i = 0; i < frames.size(); i += perSample) {
        Bytes s;
        for (size_t k = i; k < std::min(frames.size(), i + perSample); ++k)
            s.insert(s.end(), frames[k].begin(), frames[k].end());
        samples.push_back(s);
    }
    const Bytes ftyp = Box("ftyp", {'3', 'g', 'p', '4', 0, 0, 0, 0, '3', 'g', 'p', '4'});
    Bytes mdat;
    for (const Bytes& s : samples) mdat.insert(mdat.end(), s.begin(), s.end());
    const uint64_t total = uint64_t(frames.size()) * 160;

    Bytes entry(6, 0);  // reserved, then the data reference
    ddtest::AppendBE(entry, 1, 2);
    entry.resize(entry.size() + 8, 0);  // version, revision, vendor
    ddtest::AppendBE(entry, 1, 2);      // channels
    ddtest::AppendBE(entry, 16, 2);     // sample size
    ddtest::AppendBE(entry, 0, 4);      // compression ID, packet size
    ddtest::AppendBE(entry, uint64_t(8000) << 16, 4);
    const Bytes damr = Box("damr", {'t', 'e', 's', 't', 0, 0x81, 0xFF, 0, uint8_t(perSample)});
    Bytes stsd;
    ddtest::AppendBE(stsd, 1, 4);
    const Bytes samr = Box("samr", ddtest::Cat({entry, damr}));
    stsd.insert(stsd.end(), samr.begin(), samr.end());
    Bytes stts;
    const size_t whole = frames.size() / perSample, rest = frames.size() % perSample;
    ddtest::AppendBE(stts, rest ? 2 : 1, 4);
    ddtest::AppendBE(stts, whole, 4);
    ddtest::AppendBE(stts, 160 * perSample, 4);
    if (rest) {
        ddtest::AppendBE(stts, 1, 4);
        ddtest::AppendBE(stts, 160 * rest, 4);
    }
    Bytes stsc;
    ddtest::AppendBE(stsc, 1, 4);
    ddtest::AppendBE(stsc, 1, 4);
    ddtest::AppendBE(stsc, samples.size(), 4);
    ddtest::AppendBE(stsc, 1, 4);
    Bytes stsz;
    ddtest::AppendBE(stsz, 0, 4);
    ddtest::AppendBE(stsz, samples.size(), 4);
    for (const Bytes& s : samples) ddtest::AppendBE(stsz, s.size(), 4);
    Bytes stco;
    ddtest::AppendBE(stco, 1, 4);
    ddtest::AppendBE(stco, ftyp.size() + 8, 4);
    const Bytes stbl =
        Box("stbl", ddtest::Cat({Box("stsd", stsd, 0), Box("stts", stts, 0), Box("stsc", stsc, 0),
                                 Box("stsz", stsz, 0), Box("stco", stco, 0)}));
    Bytes mdhd(8, 0);  // creation and modification times
    ddtest::AppendBE(mdhd, 8000, 4);
    ddtest::AppendBE(mdhd, total, 4);
    ddtest::AppendBE(mdhd, 0x55C40000, 4);  // language, quality
    Bytes hdlr(4, 0);
    hdlr.insert(hdlr.end(), {'s', 'o', 'u', 'n'});
    hdlr.resize(hdlr.size() + 13, 0);
    Bytes tkhd(8, 0);
    ddtest::AppendBE(tkhd, 1, 4);  // track ID
    ddtest::AppendBE(tkhd, 0, 4);
    ddtest::AppendBE(tkhd, total, 4);
    tkhd.resize(tkhd.size() + 60, 0);
    Bytes mvhd(8, 0);
    ddtest::AppendBE(mvhd, 8000, 4);
    ddtest::AppendBE(mvhd, total, 4);
    mvhd.resize(mvhd.size() + 80, 0);
    const Bytes minf = Box("minf", ddtest::Cat({Box("smhd", Bytes(4, 0), 0), stbl}));
    const Bytes mdia = Box("mdia", ddtest::Cat({Box("mdhd", mdhd, 0), Box("hdlr", hdlr, 0), minf}));
    const Bytes moov =
        Box("moov", ddtest::Cat({Box("mvhd", mvhd, 0),
                                 Box("trak", ddtest::Cat({Box("tkhd", tkhd, 7), mdia}))}));
    return ddtest::Cat({ftyp, Box("mdat", mdat), moov});
}

// Samples of 5 and 10 frames as phones write, and of 7 with a last sample of one frame: every
// frame decodes as in the raw stream, and seeks land on their frame.
TEST(AmrIn3gp, SamplesOfSeveralFramesDecodeAsTheRawStream) {
    const std::string amr = AmrFile(false, 400);
    ASSERT_FALSE(amr.empty());
    const std::vector<float> ref = FfmpegFloat(amr, "");
    ASSERT_EQ(ref.size(), 400u * 160);
    const std::vector<Bytes> frames = AmrFrames(ddtest::ReadFile(amr));
    ASSERT_EQ(frames.size(), 400u);
    for (const size_t perSample : {5, 10, 7}) {
        SCOPED_TRACE(perSample);
        const std::string path = ddtest::FixtureBytes(
            "amr-" + std::to_string(perSample) + "-a-sample.3gp", ThreeGp(frames, perSample));
        uint32_t ch = 0;
        int64_t length = 0;
        const std::vector<float> ours = DecodeFile(path, &ch, &length);
        EXPECT_EQ(ch, 1u);
        EXPECT_EQ(length, 400 * 160);
        EXPECT_TRUE(SameSamples(ref, ours));

        // After a seek the predictors start afresh, so the samples come close to the linear
        // decode at the right frame, and not one AMR frame off.
        OpenFile f;
        ASSERT_EQ(OpenPath(path, &f.file), noErr);
        ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
        for (const int64_t start : {int64_t(0), int64_t(161), int64_t(160 * perSample + 37),
                                    int64_t(33333), int64_t(400 * 160 - 3000)}) {
            const std::vector<float> got = ReadAt(f.ext, 1, start, 2400);
            ASSERT_EQ(got.size(), 2400u) << start;
            const double snr = SnrDb(ours.data() + start, got.data(), got.size());
            EXPECT_GE(snr, 15.0) << "seek to " << start;
            if (start >= 160) {
                EXPECT_GT(snr, SnrDb(ours.data() + start - 160, got.data(), got.size()) + 6)
                    << "seek to " << start;
            }
        }
    }
}

}  // namespace

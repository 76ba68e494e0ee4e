// MXF files cut short, still being written, or whose index or clip says something of its own:
// what is read is what the file holds, counted here from its bytes and by ffmpeg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AtTest.h"
#include "MxfFixtures.h"
#include "TestSupport.h"

namespace {

struct Decoded {
    OSStatus open = noErr;
    std::vector<float> samples;
    int64_t frames = -1;  // at the open
};

Decoded Decode(const std::string& path) {
    Decoded d;
    audiofiles::OpenFile f;
    if ((d.open = audiofiles::OpenPath(path, &f.file)) != noErr) return d;
    const uint32_t channels = audiofiles::DataFormat(f.file).mChannelsPerFrame;
    if ((d.open = audiofiles::WrapFloat(f.file, &f.ext)) != noErr) return d;
    d.frames = audiofiles::FileFrames(f.ext);
    d.samples = audiofiles::ReadAll(f.ext, channels);
    return d;
}

bool IsPrefix(const std::vector<float>& part, const std::vector<float>& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Cut anywhere: the frames of every whole element before the cut, and no more (an element the
// cut goes through is left out; ffmpeg keeps what it has of it). A clip's one element keeps
// its whole frames up to the cut, as ffmpeg's decode does.
TEST(MxfCut, TheWholeElementsBeforeTheCutAreRead) {
    struct Case {
        const char* from;
        uint32_t channels;
        uint32_t frameBytes;  // in an element
        uint32_t headerBytes;
        bool clip;
    };
    const Case cases[] = {
        {"mxf_s24_mono_12s.mxf", 1, 3, 0, false},  // an index in the partitions cut off
        {"mxf_pipe.mxf", 1, 3, 0, false},          // a header still open
        {"mxf_d10_4ch.mxf", 4, 32, 4, false},      // a constant-size index in the header
        {"mxf_atom_s24.mxf", 1, 3, 0, true},
    };
    for (const Case& c : cases) {
        const std::string whole = mxftest::MakeFixture(c.from);
        const std::vector<float> full = mxftest::FfmpegTrack(whole, 0);
        const std::vector<uint8_t> bytes = ddtest::ReadFile(whole);
        for (double part : {0.35, 0.7, 0.97}) {
            SCOPED_TRACE(std::string(c.from) + " cut at " + std::to_string(part));
            const uint64_t size = uint64_t(double(bytes.size()) * part);
            const std::string path =
                mxftest::Cut("cut_" + std::to_string(int(part * 100)) + "_" + c.from, c.from, size);
            const Decoded ours = Decode(path);
            ASSERT_EQ(ours.open, noErr) << audiofiles::StatusText(ours.open);
            EXPECT_EQ(ours.frames * c.channels, int64_t(ours.samples.size()));
            EXPECT_TRUE(IsPrefix(ours.samples, full));
            const std::vector<float> theirs = mxftest::FfmpegTrack(path, 0);
            if (c.clip) {
                EXPECT_TRUE(audiofiles::SameSamples(theirs, ours.samples));
                continue;
            }
            int64_t frames = 0;
            for (const mxftest::Element& e : mxftest::SoundElements(bytes))
                if (e.key + 16 + e.lengthBytes + e.size <= size)
                    frames += int64_t(e.size - c.headerBytes) / c.frameBytes;
            EXPECT_EQ(ours.frames, frames);
            EXPECT_TRUE(IsPrefix(ours.samples, theirs));
        }
    }
}

// Units of the index holding other frames than the rates give them, found only as the reads
// reach them: the body is walked then, and the stream is what its elements hold. Here one
// element in the middle is 10 frames short, the bytes after it a fill item.
TEST(MxfIndexed, AnElementShorterThanItsUnitIsReadAsItIs) {
    const std::string path =
        mxftest::Patched("mxf_short_unit.mxf", "mxf_s24_mono_12s.mxf", [](std::vector<uint8_t>& b) {
            const std::vector<mxftest::Element> elements = mxftest::SoundElements(b);
            ASSERT_GT(elements.size(), 200u);
            const mxftest::Element& e = elements[150];
            ASSERT_EQ(e.lengthBytes, 4u);
            mxftest::PutBE(b, e.key + 17, e.size - 30, 3);
            const size_t fill = e.key + 20 + e.size - 30;
            const std::vector<uint8_t> key = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                                              0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
            std::copy(key.begin(), key.end(), b.begin() + long(fill));
            b[fill + 16] = 0x83;
            mxftest::PutBE(b, fill + 17, 10, 3);
        });
    const Decoded ours = Decode(path);
    ASSERT_EQ(ours.open, noErr);
    const std::vector<float> theirs = mxftest::FfmpegTrack(path, 0);
    EXPECT_EQ(theirs.size(), 12u * 48000 - 10);
    EXPECT_TRUE(audiofiles::SameSamples(theirs, ours.samples));
}

// The material package's clip starts 5 units into its source track and lasts 20: only those
// frames play (ffmpeg plays the whole source track).
TEST(MxfClip, TheClipsStartAndDurationChooseTheFramesPlayed) {
    const std::string path =
        mxftest::Patched("mxf_clip_part.mxf", "mxf_s16_mono.mxf", [](std::vector<uint8_t>& b) {
            // The material package's clips: the picture's, then the sound's (of track 3).
            const mxftest::TagPlace track = mxftest::FindTag(b, 0x11, 0x1102, 1);
            ASSERT_EQ(mxftest::GetBE(b, track.at, 4), 3u);
            const mxftest::TagPlace start = mxftest::FindTag(b, 0x11, 0x1201, 1);
            const mxftest::TagPlace duration = mxftest::FindTag(b, 0x11, 0x0202, 1);
            ASSERT_EQ(start.size, 8u);
            mxftest::PutBE(b, start.at, 5, 8);
            mxftest::PutBE(b, duration.at, 20, 8);
        });
    const Decoded ours = Decode(path);
    ASSERT_EQ(ours.open, noErr);
    const std::vector<float> source =
        mxftest::FfmpegTrack(mxftest::MakeFixture("mxf_s16_mono.mxf"), 0);
    ASSERT_GE(source.size(), 25u * 1920);
    EXPECT_EQ(ours.frames, 20 * 1920);
    EXPECT_TRUE(audiofiles::SameSamples(
        std::vector<float>(source.begin() + 5 * 1920, source.begin() + 25 * 1920), ours.samples));
}

// A stream served through callbacks, which cannot go back to the footer and the index.
TEST(MxfStream, AStreamReadInOrderIsRefused) {
    audiofiles::TestStream stream;
    stream.bytes = ddtest::ReadFile(mxftest::MakeFixture("mxf_s16_mono.mxf"));
    audiofiles::OpenFile f;
    EXPECT_EQ(audiofiles::OpenStream(&stream, &f.file), kAudioFileUnsupportedDataFormatError);
}

}  // namespace

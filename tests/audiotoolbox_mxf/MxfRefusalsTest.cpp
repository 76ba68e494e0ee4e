// MXF files damaged where the issue lists (lengths past their partition, descriptors no PCM has,
// an index that places a unit elsewhere, a tag missing from the primer, a set that refers to
// itself): each refused with the reason, or read as far as its bytes go with the fault said,
// in the level-6 trace of "appleaudiotoolbox".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MxfFixtures.h"
#include "TestSupport.h"
#include "appleaudiotoolbox/ExtAudioFileReader.h"
#include "host/moxcore/Debug.h"

namespace {

using appleaudiotoolbox::ATError;
using appleaudiotoolbox::ExtAudioFileReader;
using Bytes = std::vector<uint8_t>;

// Opens path by name, the level-6 trace lines of "appleaudiotoolbox" that mention MXF or a
// stream note kept in *traces; the frames read in *frames.
bool OpenTraced(const std::string& path, std::vector<std::string>* traces, int64_t* frames) {
    moxcore::debug::ClearTraceLevels();
    moxcore::debug::SetTraceLevel("appleaudiotoolbox", 6);
    moxcore::debug::SetTraceSink([&](int level, std::string_view category, std::string_view t) {
        if (level == 6 && category == "appleaudiotoolbox" &&
            (t.find("MXF") != t.npos || t.find("AudioFile stream") != t.npos))
            traces->emplace_back(t);
    });
    ExtAudioFileReader reader;
    ATError err;
    const bool opened = reader.OpenURL(moxcore::UTF8String(path.c_str()), err, true);
    moxcore::debug::SetTraceSink(nullptr);
    moxcore::debug::ClearTraceLevels();
    *frames = opened ? int64_t(reader.GetDuration() * reader.GetSampleRate() + 0.5) : -1;
    return opened;
}

struct Case {
    const char* name;
    const char* from;
    std::function<void(Bytes&, std::string* trace)> patch;  // fills in the expected line
    int64_t frames;                                         // read; -1: refused
};

// The value of a descriptor's tag replaced by v.
std::function<void(Bytes&, std::string*)> Descriptor(uint16_t tag, uint64_t v, const char* why) {
    return [=](Bytes& b, std::string* trace) {
        const mxftest::TagPlace p = mxftest::FindTag(b, 0x47, tag);
        mxftest::PutBE(b, p.at, v, tag == 0x3D03 ? 4 : int(p.size));
        *trace = std::string("AudioFile open refused ('fmt?'): MXF: ") + why + "\n";
    };
}

const Case kCases[] = {
    {"bad_rate0.mxf", "mxf_s16_mono.mxf", Descriptor(0x3D03, 0, "a sound descriptor of 0 Hz"), -1},
    {"bad_rate_absurd.mxf", "mxf_s16_mono.mxf",
     Descriptor(0x3D03, 2000000, "a sound descriptor of 2e+06 Hz"), -1},
    {"bad_bits0.mxf", "mxf_s16_mono.mxf",
     Descriptor(0x3D01, 0, "a sound descriptor of 0-bit samples"), -1},
    {"bad_bits64.mxf", "mxf_s16_mono.mxf",
     Descriptor(0x3D01, 64, "a sound descriptor of 64-bit samples"), -1},
    {"bad_channels0.mxf", "mxf_s16_mono.mxf",
     Descriptor(0x3D07, 0, "a sound descriptor of 0 channels"), -1},
    {"bad_channels_absurd.mxf", "mxf_s16_mono.mxf",
     Descriptor(0x3D07, 1000, "a sound descriptor of 1000 channels"), -1},
    {"bad_block_align.mxf", "mxf_s24_stereo.mxf",
     Descriptor(0x3D0A, 5, "a block align of 5 bytes for 2 channels of 24 bits"), -1},
    // The primer pack's length claims past the header metadata the pack counts.
    {"bad_primer_length.mxf", "mxf_s16_mono.mxf",
     [](Bytes& b, std::string* trace) {
         const std::vector<size_t> at = mxftest::FindAll(
             b,
             {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x05});
         ASSERT_EQ(at.size(), 1u);
         ASSERT_EQ(b[at[0] + 16], 0x82);
         mxftest::PutBE(b, at[0] + 17, 0xFFFF, 2);
         *trace =
             "AudioFile open refused ('chk?'): MXF: header metadata: the primer pack at byte " +
             std::to_string(at[0]) + " claims 65535 bytes, past the header metadata\n";
     },
     -1},
    // A multiple descriptor whose first sub-descriptor is itself.
    {"bad_self_reference.mxf", "mxf_s16_mono.mxf",
     [](Bytes& b, std::string* trace) {
         const mxftest::TagPlace self = mxftest::FindTag(b, 0x44, 0x3C0A);
         const mxftest::TagPlace subs = mxftest::FindTag(b, 0x44, 0x3F01);
         std::copy_n(b.begin() + long(self.at), 16, b.begin() + long(subs.at) + 8);
         *trace =
             "AudioFile open refused ('chk?'): MXF: header metadata: the Multiple Descriptor "
             "set at byte " +
             std::to_string(self.set) + " refers to itself\n";
     },
     -1},
    // The clip's one element claims more than the file holds: its frames up to the footer.
    {"bad_clip_length.mxf", "mxf_atom_s16.mxf",
     [](Bytes& b, std::string* trace) {
         const std::vector<mxftest::Element> e = mxftest::SoundElements(b);
         ASSERT_EQ(e.size(), 1u);
         ASSERT_EQ(e[0].lengthBytes, 9u);
         mxftest::PutBE(b, e[0].key + 17, uint64_t(1) << 40, 8);
         *trace =
             "AudioFile stream: the essence element of track 2 runs past the end of its "
             "partition; its whole frames up to there are read\n";
     },
     0},
    // The index places the last unit's element beyond the essence: the body is walked.
    {"bad_index_past.mxf", "mxf_s16_mono.mxf",
     [](Bytes& b, std::string* trace) {
         const mxftest::TagPlace entries = mxftest::FindTag(b, mxftest::IndexSegmentKey(), 0x3F0A);
         const uint64_t count = mxftest::GetBE(b, entries.at, 4),
                        size = mxftest::GetBE(b, entries.at + 4, 4);
         ASSERT_EQ(count, 30u);
         mxftest::PutBE(b, entries.at + 8 + (count - 1) * size + 3, uint64_t(1) << 50, 8);
         *trace =
             "AudioFile stream: the index table places edit unit 29 of track 3 where its "
             "element is not; the body is walked\n";
     },
     30 * 1920},
    // The footer's index segment made another set: the index stops before the essence does.
    {"bad_index_short.mxf", "mxf_s24_mono_12s.mxf",
     [](Bytes& b, std::string* trace) {
         const std::vector<size_t> at = mxftest::FindAll(b, mxftest::IndexSegmentKey());
         ASSERT_GE(at.size(), 2u);
         b[at.back() + 13] = 0x7F;
         *trace =
             "AudioFile stream: the index table ends before the essence of track 3; the "
             "body is walked\n";
     },
     12 * 48000},
    // The rate's tag is not in the primer: read as the standard assigns it, and said.
    {"bad_primer_tag.mxf", "mxf_s16_mono.mxf",
     [](Bytes& b, std::string* trace) {
         const std::vector<size_t> at = mxftest::FindAll(b, {0x3D, 0x03, 0x06, 0x0E, 0x2B, 0x34});
         ASSERT_EQ(at.size(), 1u);
         mxftest::PutBE(b, at[0], 0x7FFF, 2);
         *trace =
             "AudioFile stream: local tag 3d03 of the AES3 Audio Essence Descriptor set is "
             "not in the primer pack\n";
     },
     30 * 1920},
};

// The case's file, and the line its open traces.
std::string MakeCase(const Case& c, std::string* expected) {
    return mxftest::Patched(c.name, c.from, [&](Bytes& b) { c.patch(b, expected); });
}

TEST(MxfRefusals, EachFaultIsTracedWithItsReason) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        const std::string path = MakeCase(c, &expected);
        std::vector<std::string> traces;
        int64_t frames = 0;
        const bool opened = OpenTraced(path, &traces, &frames);
        EXPECT_EQ(opened, c.frames >= 0);
        EXPECT_EQ(traces, std::vector<std::string>{expected});
        if (c.frames > 0) {
            EXPECT_EQ(frames, c.frames);
        }
    }
}

// Its frames up to the footer: more than the clip had, and never past the file.
TEST(MxfRefusals, AClipLongerThanTheFileEndsAtItsPartition) {
    const std::string intact = mxftest::MakeFixture("mxf_atom_s16.mxf");
    std::vector<std::string> traces;
    int64_t frames = 0, whole = 0;
    ASSERT_TRUE(OpenTraced(intact, &traces, &whole));
    std::string expected;
    const auto c = std::find_if(std::begin(kCases), std::end(kCases), [](const Case& k) {
        return std::string(k.name) == "bad_clip_length.mxf";
    });
    ASSERT_TRUE(OpenTraced(MakeCase(*c, &expected), &traces, &frames));
    const int64_t size = int64_t(ddtest::ReadFile(intact).size());
    EXPECT_GE(frames, whole);
    EXPECT_LT(frames * 2, size);
}

TEST(MxfRefusals, AFileOfPicturesAloneHasNoTrackToRead) {
    const std::string path =
        ddtest::Fixture("mxf_video_only.mxf",
                        "ffmpeg -nostdin -v error -f lavfi -i color=s=32x32:d=0.4:r=25 "
                        "-c:v mpeg2video -f mxf -y {out}");
    std::vector<std::string> traces;
    int64_t frames = 0;
    EXPECT_FALSE(OpenTraced(path, &traces, &frames));
    EXPECT_EQ(traces, std::vector<std::string>{"AudioFile open refused ('typ?'): MXF: no sound "
                                               "track with essence in the file\n"});
}

}  // namespace

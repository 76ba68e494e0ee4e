// AudioFile properties of compressed files as the platform gives them: 'edur' (valid frames,
// else packets times frames per packet), 'brat', 'pkub' (the largest packet, or the format's
// bound for a stream), the cookie, the packet table, and 'cmap' in the decoder's channel order.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ClaimFixtures.h"
#include "Fixtures.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

// The caller must name the property's own type as T, since only the status is checked, not the
// size handed back. A refused property is recorded as a failure but does not end the test: value
// stays zero-initialized and the caller goes on with 0. The message prints the property's id, not
// the status.
template <typename T>
T Get(AudioFileID file, AudioFilePropertyID id) {
    T value{};
    UInt32 size = sizeof value;
    EXPECT_EQ(AudioFileGetProperty(file, id, &size, &value), noErr) << StatusText(OSStatus(id));
    return value;
}

// For properties of variable length: the size is asked first, then the data. A property that gives
// no size comes back as an empty vector with no failure recorded, so callers assert on the size
// before they index.
std::vector<uint8_t> Bytes(AudioFileID file, AudioFilePropertyID id) {
    UInt32 size = 0;
    if (AudioFileGetPropertyInfo(file, id, &size, nullptr) != noErr) return {};
    std::vector<uint8_t> v(size);
    EXPECT_EQ(AudioFileGetProperty(file, id, &size, v.data()), noErr);
    // The get writes back the size it filled, which may be less than the size announced.
    v.resize(size);
    return v;
}

// Packet sizes as ffprobe lists them.
std::vector<uint32_t> ProbedPacketSizes(const std::string& path) {
    // With csv=p=0 the section name is left out, so each line starts with the bare number.
    const std::string out = ddtest::RunOutput(
        "ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " +
        ddtest::Quote(path));
    std::vector<uint32_t> sizes;
    // For "417\n380" the first pass reads 417 and moves to 4; the second finds no newline, takes
    // the end of the text as the line's end, reads 380 and steps past it. Empty lines are skipped,
    // because stoul throws on an empty string.
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (end > at) sizes.push_back(uint32_t(std::stoul(out.substr(at, end - at))));
        at = end + 1;
    }
    return sizes;
}

TEST(Properties, DurationBitRateAndPacketBoundOfFiles) {
    struct Expect {
        const char* file;
        uint32_t headerBytes;  // what ffprobe's packets carry besides ours (ADTS headers)
    };
    for (const Expect& e : {Expect{"cx-cbr.mp3", 0}, Expect{"cx-vbr.mp3", 0}, Expect{"cx.aac", 7},
                            Expect{"cx.ac3", 0}, Expect{"cx.flac", 0}, Expect{"cx-nopns.m4a", 0},
                            Expect{"cx-alac.caf", 0}, Expect{"cx.amr", 0}}) {
        SCOPED_TRACE(e.file);
        const Case& c = FindCase(e.file);
        const std::string path = MakeFixture(c);
        OpenFile f;
        ASSERT_EQ(OpenPath(path, &f.file), noErr);
        const AudioStreamBasicDescription d = DataFormat(f.file);
        const auto packets = Get<UInt64>(f.file, kAudioFilePropertyAudioDataPacketCount);
        const auto bytes = Get<UInt64>(f.file, kAudioFilePropertyAudioDataByteCount);
        const std::vector<uint32_t> probed = ProbedPacketSizes(path);
        EXPECT_EQ(packets, probed.size());
        EXPECT_EQ(Get<UInt32>(f.file, kAudioFilePropertyPacketSizeUpperBound),
                  *std::max_element(probed.begin(), probed.end()) - e.headerBytes);
        // Headers come off every packet, not once per file: probed sizes of 400 and 380 with 7
        // header bytes give a bound of 393 and a sum of 393 + 373 = 766.
        uint64_t sum = 0;
        for (uint32_t s : probed) sum += s - e.headerBytes;
        EXPECT_EQ(bytes, sum);
        UInt32 size = 0;
        // Only asks whether there is a table. Get would record a failure for the formats that
        // rightly have none.
        const bool table = AudioFileGetPropertyInfo(f.file, kAudioFilePropertyPacketTableInfo,
                                                    &size, nullptr) == noErr;
        // Valid frames leave out priming and remainder; without a table every frame of every
        // packet counts.
        const double frames =
            table ? double(Get<AudioFilePacketTableInfo>(f.file, kAudioFilePropertyPacketTableInfo)
                               .mNumberValidFrames)
                  : double(packets) * d.mFramesPerPacket;
        EXPECT_DOUBLE_EQ(Get<Float64>(f.file, kAudioFilePropertyEstimatedDuration),
                         frames / d.mSampleRate);
        // Unlike the duration, the bit rate spreads the bytes over all the packets' frames,
        // priming and remainder included. 40000 bytes in 100 packets of 1024 frames at 44100 Hz
        // give 320000 * 44100 / 102400 = 137812.5, which lround takes to 137813.
        const double rate =
            double(bytes) * 8 * d.mSampleRate / (double(packets) * d.mFramesPerPacket);
        EXPECT_EQ(Get<UInt32>(f.file, kAudioFilePropertyBitRate), UInt32(std::lround(rate)));
    }
}

TEST(Properties, LamePacketTable) {
    for (const char* name : {"cx-cbr.mp3", "cx-vbr.mp3", "cx-lsf.mp3"}) {
        SCOPED_TRACE(name);
        const Case& c = FindCase(name);
        OpenFile f;
        ASSERT_EQ(OpenPath(MakeFixture(c), &f.file), noErr);
        const auto t = Get<AudioFilePacketTableInfo>(f.file, kAudioFilePropertyPacketTableInfo);
        const auto packets = Get<UInt64>(f.file, kAudioFilePropertyAudioDataPacketCount);
        EXPECT_EQ(t.mNumberValidFrames, c.frames);
        // LAME's encoder delay (576 at these settings) and the decoder's 529.
        EXPECT_EQ(t.mPrimingFrames, 576 + 529);
        // The three counts must account for every decoded frame. Frames per packet come from the
        // file's format, as a Layer III packet holds 1152 or 576 depending on the sample rate.
        EXPECT_EQ(t.mNumberValidFrames + t.mPrimingFrames + t.mRemainderFrames,
                  int64_t(packets * DataFormat(f.file).mFramesPerPacket));
    }
}

// A sample's length is its codec's where the time-to-sample table's ticks claim more: one
// damaged delta, first or last, claims no hours. Files without an edit list, so the table
// alone gives the length.
TEST(Properties, Mp4SamplesHoldTheirCodecsFrames) {
    const struct {
        const char* name;
        const char* codec;
        // Also the tolerance below: a damaged file may be off by one packet of its codec.
        uint32_t frames;  // a packet's
    } kinds[] = {{"cx-stts-aac.m4a", "aac", 1024}, {"cx-stts-alac.m4a", "alac", 4096}};
    const std::string dir = ddtest::TempDir("cx-stts");
    for (const auto& k : kinds) {
        const std::string intact = ddtest::Fixture(
            k.name, std::string("ffmpeg -nostdin -v error -f lavfi -i sine=d=1:r=44100 -c:a ") +
                        k.codec + " -use_editlist 0 {out}");
        ASSERT_FALSE(intact.empty());
        // The length the reader gives: ExtAudioFile's, from the index and the packet table.
        auto length = [](const std::string& path) {
            OpenFile f;
            EXPECT_EQ(OpenPath(path, &f.file), noErr);
            EXPECT_EQ(WrapFloat(f.file, &f.ext), noErr);
            // The -1 of a file that could not be wrapped also fails the lower bound below, which
            // is above 40000 - 4096 = 35904.
            return f.ext ? FileFrames(f.ext) : -1;
        };
        const int64_t frames = length(intact);
        // One second at 44100 Hz. A reference that was itself short would make the comparisons
        // below meaningless.
        ASSERT_GT(frames, 40000);
        for (uint32_t entry : {0u, claimtest::kLastEntry}) {
            // At 44100 ticks a second the first delta claims about 1.7 hours and the second about
            // 27. The second is also -1 if read as signed, which the lower bound would catch as a
            // lost length.
            for (uint32_t delta : {0x10000000u, 0xFFFFFFFFu}) {
                SCOPED_TRACE(std::string(k.name) + (entry ? ", the last delta " : ", the first ") +
                             std::to_string(delta));
                // Each variant is patched from a new read of the intact file, so damage does not
                // add up from one pass to the next.
                const std::string path = claimtest::Write(
                    dir + "/damaged.m4a",
                    claimtest::WithSttsDelta(ddtest::ReadFile(intact), entry, delta));
                const int64_t damaged = length(path);
                // A last packet may be partly full: 44100 frames of ALAC are ten packets of 4096
                // and one of 3140, so counting that one as full adds 956.
                EXPECT_LE(damaged, frames + k.frames);
                EXPECT_GE(damaged, frames - k.frames);
            }
        }
    }
}

TEST(Properties, Mp4PacketTableAndCookie) {
    const Case& c = FindCase("cx-nopns.m4a");
    OpenFile f;
    ASSERT_EQ(OpenPath(MakeFixture(c), &f.file), noErr);
    const auto t = Get<AudioFilePacketTableInfo>(f.file, kAudioFilePropertyPacketTableInfo);
    EXPECT_EQ(t.mNumberValidFrames, c.frames);
    EXPECT_EQ(t.mPrimingFrames, 1024);  // ffmpeg's encoder delay, from the edit list
    const auto cookie = Bytes(f.file, kAudioFilePropertyMagicCookieData);
    ASSERT_FALSE(cookie.empty());
    EXPECT_EQ(cookie[0], 0x03);  // an ES descriptor
    const uint8_t* asc = nullptr;
    size_t ascSize = 0;
    // The descriptor is only a wrapper: the AudioSpecificConfig inside it is found first, then
    // parsed.
    ASSERT_TRUE(ddat::FindDecoderSpecificInfo(cookie.data(), cookie.size(), asc, ascSize));
    ddat::AudioSpecificConfig config;
    ASSERT_TRUE(ddat::ParseAudioSpecificConfig(asc, ascSize, config));
    // Object type 2 is AAC LC.
    EXPECT_EQ(config.objectType, 2);
    EXPECT_EQ(config.sampleRate, 44100u);
    EXPECT_EQ(config.channelConfig, 2);
}

TEST(Properties, AdtsCookieIsBuiltFromTheHeader) {
    OpenFile f;
    ASSERT_EQ(OpenPath(MakeFixture(FindCase("cx-51.aac")), &f.file), noErr);
    const auto cookie = Bytes(f.file, kAudioFilePropertyMagicCookieData);
    const uint8_t* asc = nullptr;
    size_t ascSize = 0;
    ASSERT_TRUE(ddat::FindDecoderSpecificInfo(cookie.data(), cookie.size(), asc, ascSize));
    ddat::AudioSpecificConfig config;
    ASSERT_TRUE(ddat::ParseAudioSpecificConfig(asc, ascSize, config));
    EXPECT_EQ(config.objectType, 2);
    EXPECT_EQ(config.sampleRate, 48000u);
    // Configuration 6 is 5.1, six channels.
    EXPECT_EQ(config.channelConfig, 6);
    UInt32 size = 0;
    // Asked through the info call because Get would count the expected refusal as a failure.
    EXPECT_NE(AudioFileGetPropertyInfo(f.file, kAudioFilePropertyPacketTableInfo, &size, nullptr),
              noErr);  // ADTS records no priming
}

TEST(Properties, StreamsBoundTheirPacketsByTheFormat) {
    struct Expect {
        const char* file;
        AudioFileTypeID hint;
        UInt32 bound;
    };
    // AAC's bound is 6144 bits, or 768 bytes, per channel, so it grows with the channels: 1536 for
    // stereo, 4608 for 5.1. It holds whatever sizes the packets really have.
    for (const Expect& e :
         {Expect{"cx.aac", kAudioFormatMPEG4AAC, 768 * 2},
          Expect{"cx-51.aac", kAudioFormatMPEG4AAC, 768 * 6},
          Expect{"cx.ac3", kAudioFormatAC3, 3840}, Expect{"cx.amr", kAudioFormatAMR, 32}}) {
        SCOPED_TRACE(e.file);
        // Declared before f, so it is destroyed after the file that was opened on its address.
        TestStream stream;
        stream.bytes = ddtest::ReadFile(MakeFixture(FindCase(e.file)));
        OpenFile f;
        ASSERT_EQ(OpenStream(&stream, &f.file, e.hint), noErr);
        EXPECT_EQ(Get<UInt32>(f.file, kAudioFilePropertyPacketSizeUpperBound), e.bound);
        // Nothing that needs the whole stream: the length is not known yet.
        EXPECT_EQ(Get<Float64>(f.file, kAudioFilePropertyEstimatedDuration), 0.0);
        // Get also expects noErr, so the property has to answer with zero rather than refuse.
        EXPECT_EQ(Get<UInt64>(f.file, kAudioFilePropertyAudioDataPacketCount), 0u);
    }
}

// Decoded channels come in libavcodec's order, which 'cmap' describes.
TEST(Properties, ChannelLayoutIsTheDecodersOrder) {
    // The coded orders differ (AAC puts the center first, AC-3 has it between left and right), yet
    // every 5.1 file must report the one tag: left, right, center, LFE, then the surrounds.
    const std::pair<const char*, AudioChannelLayoutTag> cases[] = {
        {"cx-51.aac", kAudioChannelLayoutTag_MPEG_5_1_A},
        {"cx-51.m4a", kAudioChannelLayoutTag_MPEG_5_1_A},
        {"cx.ac3", kAudioChannelLayoutTag_MPEG_5_1_A},
        {"cx-cbr.mp3", kAudioChannelLayoutTag_Stereo},
        {"cx-mono.m4a", kAudioChannelLayoutTag_Mono},
        {"cx.amr", kAudioChannelLayoutTag_Mono},
        {"cx-alac.caf", kAudioChannelLayoutTag_Stereo},
        {"cx-alac51.caf", kAudioChannelLayoutTag_MPEG_5_1_A},
        {"cx-alac51.m4a", kAudioChannelLayoutTag_MPEG_5_1_A},
    };
    for (const auto& [name, tag] : cases) {
        SCOPED_TRACE(name);
        const std::string path = MakeFixture(FindCase(name));
        OpenFile f;
        ASSERT_EQ(OpenPath(path, &f.file), noErr);
        const auto layout = Bytes(f.file, kAudioFilePropertyChannelLayout);
        // The fixed head of an AudioChannelLayout is three 32-bit fields: tag, bitmap and number
        // of descriptions. The tag comes first, hence the four bytes copied below.
        ASSERT_GE(layout.size(), 12u);
        AudioChannelLayoutTag got = 0;
        std::memcpy(&got, layout.data(), 4);
        EXPECT_EQ(got, tag) << std::hex << got;
        // ffmpeg names the same order.
        const std::string probed = ddtest::FfprobeStream(path, "channel_layout");
        // Only the first three characters are compared, so "5.1" and "5.1(side)" both pass.
        if (tag == kAudioChannelLayoutTag_MPEG_5_1_A) {
            EXPECT_EQ(probed.substr(0, 3), "5.1");
        }
        // 'flst' carries the tag with the one layer.
        AudioFormatListItem item{};
        UInt32 size = sizeof item;
        ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyFormatList, &size, &item), noErr);
        EXPECT_EQ(item.mChannelLayoutTag, tag);
    }
}

}  // namespace

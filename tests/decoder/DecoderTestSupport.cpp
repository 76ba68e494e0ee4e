/*
 * Gets samples into interleaved float vectors from two sides and compares them. ReadFrames pulls
 * blocks through Decoder::ReadAudio, while FfmpegDecodeTrack runs the ffmpeg program and takes its
 * raw output. Both give frame after frame, so SamplesMatch can compare index by index and get
 * frame and channel back by division. WriteCaf16 goes the other way and builds an input file byte
 * by byte. The helpers keep no state between calls.
 */
#include "DecoderTestSupport.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "TestSupport.h"
#include "ByteBuilder.h"

namespace dectest {

moxcore::UTF16String U16(const std::string& utf8) {
    return moxcore::string::UTF8to16(utf8);
}

// Takes the highest byte first, so 0x2E6D7032 gives ".mp2". A trailing space is part of the code
// and stays.
std::string FourCC(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

int OpenByPath(Decoder& decoder, const std::string& path, imFileInfoRec8* info) {
    // Cleared first, so nothing from an earlier open can pass for this one's answer.
    if (info) *info = imFileInfoRec8{};
    return decoder.Open(U16(path), info);
}

std::vector<float> ReadFrames(Decoder& decoder, std::size_t channels, std::int64_t start,
                              std::int64_t count, std::uint32_t block, int* result) {
    *result = 0;
    std::vector<float> out;
    // Count must not be negative: the cast would turn it into a huge reserve.
    out.reserve(static_cast<std::size_t>(count) * channels);
    std::vector<std::vector<float>> planes(channels, std::vector<float>(block));
    std::vector<float*> pointers(channels);
    for (std::size_t c = 0; c < channels; ++c) pointers[c] = planes[c].data();
    for (std::int64_t done = 0; done < count;) {
        // The last block is cut to what remains: 10000 frames in blocks of 4096 are read as 4096,
        // 4096 and 1808.
        const std::uint32_t frames =
            static_cast<std::uint32_t>(std::min<std::int64_t>(block, count - done));
        // Refilled before each read, or the previous block's samples would hide frames left
        // unwritten in this one.
        for (auto& plane : planes) plane.assign(block, std::numeric_limits<float>::quiet_NaN());
        imImportAudioRec7 rec{};
        rec.position = start + done;
        rec.size = frames;
        rec.buffer = pointers.data();
        if (const int r = decoder.ReadAudio(&rec); r != 0) {
            *result = r;
            // The failing block is dropped; the caller gets the blocks read before it.
            return out;
        }
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::size_t c = 0; c < channels; ++c) out.push_back(planes[c][f]);
        done += frames;
    }
    return out;
}

std::vector<float> FfmpegDecode(const std::string& path, const std::string& inputArgs) {
    return FfmpegDecodeTrack(path, -1, inputArgs);
}

std::vector<float> FfmpegDecodeTrack(const std::string& path, int track,
                                     const std::string& inputArgs) {
    int status = 0;
    // A negative track adds no -map, which leaves the choice of stream to ffmpeg.
    const std::string map = track >= 0 ? " -map 0:a:" + std::to_string(track) : "";
    const std::string raw = ddtest::RunOutput("ffmpeg -nostdin -v error " + inputArgs + " -i " +
                                                  ddtest::Quote(path) + map + " -f f32le -",
                                              &status);
    // Does not stop the test: the caller still gets whatever ffmpeg wrote before failing.
    EXPECT_EQ(status, 0) << "ffmpeg could not decode " << path;
    // A trailing part of a sample is dropped: 10 bytes give 2 samples. The bytes are copied as
    // they stand, which relies on a little-endian host.
    std::vector<float> samples(raw.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

::testing::AssertionResult SamplesMatch(const std::vector<float>& actual,
                                        const std::vector<float>& expected, double tolerance,
                                        std::size_t channels) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << actual.size() << " samples, expected " << expected.size();
    std::size_t bad = 0, first = 0;
    double worst = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const double d = std::fabs(double(actual[i]) - double(expected[i]));
        // Written as a negation because every comparison with NaN is false; d > tolerance would
        // let NaN through.
        if (!(d <= tolerance)) {
            if (bad++ == 0) first = i;
            // NaN stays out of the maximum, so a reported largest difference of 0 means that the
            // bad samples were all NaN.
            if (!std::isnan(d)) worst = std::max(worst, d);
        }
    }
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << bad << " samples differ; first at frame " << first / channels << " channel "
           << first % channels << " (" << actual[first] << " vs " << expected[first]
           << "), largest difference " << worst;
}

std::vector<float> Slice(const std::vector<float>& samples, std::size_t channels,
                         std::int64_t first, std::int64_t count) {
    // Both ends are clamped, so a range reaching past the samples comes back shorter, or empty.
    const std::size_t begin = std::min(samples.size(), std::size_t(first) * channels);
    const std::size_t end = std::min(samples.size(), begin + std::size_t(count) * channels);
    return std::vector<float>(samples.begin() + begin, samples.begin() + end);
}

namespace {}  // namespace

void WriteCaf16(const std::string& path, double rate, const std::vector<std::uint32_t>& labels,
                const std::vector<std::int16_t>& interleaved) {
    const std::uint32_t channels = static_cast<std::uint32_t>(labels.size());
    std::vector<std::uint8_t> f;
    ddtest::AppendTag(f, "caff");
    ddtest::AppendBE(f, 1, 2);  // version
    ddtest::AppendBE(f, 0, 2);  // flags
    ddtest::AppendTag(f, "desc");
    // The size of the description: 8 bytes of rate and six fields of 4.
    ddtest::AppendBE(f, 32, 8);
    ddtest::AppendBE(f, std::bit_cast<std::uint64_t>(rate), 8);
    ddtest::AppendTag(f, "lpcm");
    ddtest::AppendBE(f, 2, 4);  // little-endian integers
    // One frame makes a packet, so its bytes are 2 for each channel.
    ddtest::AppendBE(f, 2 * channels, 4);
    ddtest::AppendBE(f, 1, 4);
    ddtest::AppendBE(f, channels, 4);
    ddtest::AppendBE(f, 16, 4);
    ddtest::AppendTag(f, "chan");
    // Three fields of 4 bytes, then 20 for each channel: label, flags and three coordinates.
    // Stereo gives 52.
    ddtest::AppendBE(f, 12 + 20 * channels, 8);
    ddtest::AppendBE(f, 0, 4);  // the descriptions say it all
    ddtest::AppendBE(f, 0, 4);
    ddtest::AppendBE(f, channels, 4);
    for (std::uint32_t label : labels) {
        ddtest::AppendBE(f, label, 4);
        ddtest::AppendBE(f, 0, 4);
        for (int k = 0; k < 3; ++k) ddtest::AppendBE(f, 0, 4);  // coordinates
    }
    ddtest::AppendTag(f, "data");
    // The chunk's size includes the 4 bytes of the edit count.
    ddtest::AppendBE(f, 4 + 2 * interleaved.size(), 8);
    ddtest::AppendBE(f, 0, 4);  // edit count
    for (std::int16_t s : interleaved) {
        // Samples go low byte first, unlike the big-endian header fields: -2 is 0xFFFE, written FE
        // FF.
        f.push_back(std::uint8_t(std::uint16_t(s)));
        f.push_back(std::uint8_t(std::uint16_t(s) >> 8));
    }
    ddtest::WriteFile(path, f.data(), f.size());
}

}  // namespace dectest

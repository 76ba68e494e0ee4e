// Files written here read back through our own AudioFile and ExtAudioFile as they were written
// (PCM) or as ffmpeg decodes them (AAC).
#include <cmath>
#include <cstring>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

// Gives back an open file that the caller must close with AudioFileClose, or null once a failed
// expectation is recorded. It uses EXPECT because gtest's ASSERT macros only compile in functions
// that return void, so callers check for null themselves.
AudioFileID OpenForReading(const std::string& path) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()),
        false);
    AudioFileID file = nullptr;
    // The type hint of 0 leaves the container to be recognised from the file itself; the PCM
    // test's paths have no extension to go by.
    const OSStatus st = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
    CFRelease(url);
    EXPECT_EQ(st, noErr);
    return st == noErr ? file : nullptr;
}

// Writes interleaved float input to an ADTS file of `format`; the open converter's priming in
// *prime when asked.
void WriteAdts(const std::string& path, const AudioStreamBasicDescription& format,
               AudioChannelLayoutTag tag, const std::vector<float>& input,
               AudioConverterPrimeInfo* prime = nullptr) {
    const uint32_t ch = format.mChannelsPerFrame;
    ExtAudioFileRef ext = nullptr;
    // A failed ASSERT returns from this helper alone: the calling test carries on, with *prime
    // still as the caller set it.
    ASSERT_EQ(writefiles::Create(path, Fcc("adts"), format, writefiles::TagLayout(tag), &ext),
              noErr);
    ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(format.mSampleRate, ch)), noErr);
    // Interleaved floats: a frame takes 4 * ch bytes, and the vector holds size / ch frames, so
    // 88200 frames of six channels are 529200 floats.
    ASSERT_EQ(writefiles::WriteAll(ext, input.data(), 4 * ch, ch, uint32_t(input.size() / ch)),
              noErr);
    // The converter belongs to `ext` and goes away with it, so the priming has to be fetched
    // before the dispose below.
    if (prime) {
        AudioConverterRef converter = nullptr;
        UInt32 size = sizeof converter;
        ASSERT_EQ(
            ExtAudioFileGetProperty(ext, kExtAudioFileProperty_AudioConverter, &size, &converter),
            noErr);
        size = sizeof *prime;
        ASSERT_EQ(AudioConverterGetProperty(converter, kAudioConverterPrimeInfo, &size, prime),
                  noErr);
    }
    // Dispose flushes what the encoder still holds and completes the file, so an error in the last
    // packets can surface only here.
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
}

// Decodes the whole file to interleaved floats through an ExtAudioFile wrapped round the
// AudioFile, and puts the frame count the file reports in *length. If the open fails it returns an
// empty vector and leaves *length untouched, which is why callers start it at 0.
std::vector<float> ReadFloat(const std::string& path, uint32_t channels, SInt64* length) {
    AudioFileID file = OpenForReading(path);
    if (!file) return {};
    ExtAudioFileRef ext = nullptr;
    // False opens the wrapper for reading. Wrapping does not hand over the AudioFileID, so both
    // are released at the end, the wrapper first because it still uses the file.
    EXPECT_EQ(ExtAudioFileWrapAudioFileID(file, false, &ext), noErr);
    AudioStreamBasicDescription f{};
    UInt32 size = sizeof f;
    EXPECT_EQ(ExtAudioFileGetProperty(ext, kExtAudioFileProperty_FileDataFormat, &size, &f), noErr);
    EXPECT_EQ(f.mChannelsPerFrame, channels);
    // The client format takes the file's own rate, so nothing is resampled: samples compare one to
    // one, and *length, counted at the file's rate, matches the frames returned.
    const AudioStreamBasicDescription c = writefiles::FloatFormat(f.mSampleRate, channels);
    EXPECT_EQ(writefiles::SetClient(ext, c), noErr);
    size = sizeof *length;
    EXPECT_EQ(ExtAudioFileGetProperty(ext, kExtAudioFileProperty_FileLengthFrames, &size, length),
              noErr);
    std::vector<float> out, buffer(4096 * channels);
    while (true) {
        // The list and `n` are set up afresh on each pass because a read overwrites them with what
        // it delivered; `n` goes in as capacity and comes out as frames read.
        AudioBufferList list{1, {{channels, UInt32(buffer.size() * 4), buffer.data()}}};
        UInt32 n = 4096;
        // An error ends the loop just as the end of the file does. It shows only as a short
        // result, which the callers' size checks catch.
        if (ExtAudioFileRead(ext, &n, &list) != noErr || n == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + size_t(n) * channels);
    }
    ExtAudioFileDispose(ext);
    AudioFileClose(file);
    return out;
}

TEST(ReadBack, PcmFilesReadAsWritten) {
    const std::string dir = ddtest::TempDir("readback");
    // Odd and no multiple of ReadFloat's 4096-frame buffer: seven full reads cover 28672 frames,
    // leaving 1329 for a partial one.
    const uint32_t frames = 30001;
    const std::vector<float> input = writefiles::Tones(48000, 2, frames);
    struct Row {
        UInt32 type;
        AudioStreamBasicDescription format;
    };
    const Row rows[] = {
        {Fcc("WAVE"), writefiles::PcmFormat(48000, 2, 32, true, false)},
        {Fcc("AIFC"), writefiles::PcmFormat(48000, 2, 32, true, true)},
        {Fcc("caff"), writefiles::PcmFormat(48000, 2, 32, true, true)},
        {Fcc("AIFF"), writefiles::PcmFormat(48000, 2, 24, false, true)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(writefiles::StatusText(OSStatus(r.type)));
        // The type code as a decimal number gives each row its own file.
        const std::string path = dir + "/f" + std::to_string(r.type);
        ExtAudioFileRef ext = nullptr;
        ASSERT_EQ(writefiles::Create(path, r.type, r.format,
                                     writefiles::TagLayout(kAudioChannelLayoutTag_Stereo), &ext),
                  noErr);
        ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(48000, 2)), noErr);
        ASSERT_EQ(writefiles::WriteAll(ext, input.data(), 8, 2, frames, 7000), noErr);
        ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
        SInt64 length = 0;
        const std::vector<float> back = ReadFloat(path, 2, &length);
        EXPECT_EQ(length, frames);
        ASSERT_EQ(back.size(), input.size());
        size_t differ = 0;
        // Float rows must come back exactly, since a step of 0 counts any difference; the 24-bit
        // integer row may be off by one quantisation step, 1/8388608.
        const float step = r.format.mFormatFlags & kAudioFormatFlagIsFloat ? 0 : 1.0f / (1 << 23);
        // Each comparison adds 0 or 1, so a bad file gives one failure with a count instead of
        // thousands.
        for (size_t i = 0; i < back.size(); ++i) differ += std::fabs(back[i] - input[i]) > step;
        EXPECT_EQ(differ, 0u);
    }
}

TEST(ReadBack, AdtsReadsAsFfmpegDecodesIt) {
    const std::string path = ddtest::TempDir("readback") + "/out.aac";
    const uint32_t frames = 44100 * 2;
    const std::vector<float> input = writefiles::Tones(44100, 6, frames);
    WriteAdts(path, {44100, Fcc("aac "), 0, 0, 0, 0, 6, 0, 0}, kAudioChannelLayoutTag_AAC_5_1,
              input);
    SInt64 length = 0;
    const std::vector<float> ours = ReadFloat(path, 6, &length);
    const std::vector<float> ffmpeg = ddtest::FfmpegDecodeF32(path);
    // ADTS records no priming: the whole decode, priming included.
    EXPECT_EQ(size_t(length) * 6, ffmpeg.size());
    EXPECT_EQ(ours.size(), ffmpeg.size());
    size_t differ = 0;
    // Stopping at the shorter vector keeps the indexing in range when the size check above has
    // failed without ending the test.
    for (size_t i = 0; i < std::min(ours.size(), ffmpeg.size()); ++i)
        differ += std::fabs(ours[i] - ffmpeg[i]) > 1e-6f;
    EXPECT_EQ(differ, 0u);
}

// HE-AAC reads back as HE-AAC: 'flst' lists the layers richest first at the output rate (for
// HE-AAC v2 the stereo pair of parametric stereo, then its mono element), then the core at
// half of it; the decode is ffmpeg's, two channels, the input's length plus the priming and
// less than a packet of padding.
class ReadBackHeAac : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadBackHeAac, ListsItsLayersAndReadsAsFfmpegDecodesIt) {
    const bool ps = std::string(GetParam()) == "aacp";
    const std::string path = ddtest::TempDir("readback") + "/he.aac";
    const uint32_t frames = 44100 + 999;
    const std::vector<float> input = writefiles::Tones(44100, 2, frames);
    AudioConverterPrimeInfo prime{};
    WriteAdts(path, {44100, Fcc(GetParam()), 0, 0, 0, 0, 2, 0, 0}, kAudioChannelLayoutTag_Stereo,
              input, &prime);
    EXPECT_EQ(prime.leadingFrames, 3040u);
    AudioFileID file = OpenForReading(path);
    ASSERT_NE(file, nullptr);
    UInt32 listSize = 0;
    ASSERT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyFormatList, &listSize, nullptr),
              noErr);
    std::vector<AudioFormatListItem> list(listSize / sizeof(AudioFormatListItem));
    ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFormatList, &listSize, list.data()),
              noErr);
    // Closed here because ReadFloat opens the path again for itself.
    AudioFileClose(file);
    const uint32_t element = ps ? 1 : 2;  // the channels of the coded element
    struct Layer {
        const char* format;
        double rate;
        uint32_t channels;
    };
    // For 'aach' this expects aach 44100/2, then aac 22050/2. For 'aacp' the element is mono, so
    // the insertion below gives aacp 44100/2, aach 44100/1, aac 22050/1.
    std::vector<Layer> want{{"aach", 44100, element}, {"aac ", 22050, element}};
    if (ps) want.insert(want.begin(), Layer{"aacp", 44100, 2});
    // Fatal, because the loop indexes `list` by the size of `want`.
    ASSERT_EQ(list.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(list[i].mASBD.mFormatID, Fcc(want[i].format)) << i;
        EXPECT_EQ(list[i].mASBD.mSampleRate, want[i].rate) << i;
        EXPECT_EQ(list[i].mASBD.mChannelsPerFrame, want[i].channels) << i;
    }

    SInt64 length = 0;
    const std::vector<float> ours = ReadFloat(path, 2, &length);
    const std::vector<float> ffmpeg = ddtest::FfmpegDecodeF32(path);
    // With 45099 input frames and 3040 of priming, the length must lie from 48139 up to but not
    // including 50187; 24 packets of 2048 frames make 49152.
    EXPECT_GE(length, SInt64(frames + prime.leadingFrames));
    EXPECT_LT(length, SInt64(frames + prime.leadingFrames + 2048));
    EXPECT_EQ(ours.size(), ffmpeg.size());
    size_t differ = 0;
    for (size_t i = 0; i < std::min(ours.size(), ffmpeg.size()); ++i)
        differ += std::fabs(ours[i] - ffmpeg[i]) > 1e-6f;
    EXPECT_EQ(differ, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadBackHeAac, ::testing::Values("aach", "aacp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The parameter becomes the end of the test's name, where gtest takes
                             // only letters, digits and underscores; a code with a space, such as
                             // "aac ", would not do.
                             return std::string(info.param);
                         });

// Mono HE-AAC in ADTS, and copied by ffmpeg into LOAS: SBR is signalled in the stream alone,
// which other decoders take as room for parametric stereo (two channels); with no stereo data
// in it, it reads as the one channel it is, 'aach', and its samples are ffmpeg's first
// channel. HE-AAC v2 (the same mono element with stereo data) still reads as two.
TEST(ReadBackHeAacMono, WithoutStereoDataReadsAsOneChannel) {
    const std::string dir = ddtest::TempDir("readback-mono");
    const uint32_t frames = 44100;
    struct Case {
        const char* name;
        const char* format;
        // `written` sets the input's channels and layout tag, `read` the channels expected back.
        uint32_t written, read;
    };
    for (const Case& c : {Case{"mono", "aach", 1, 1}, Case{"ps", "aacp", 2, 2}}) {
        const std::string adts = dir + "/" + c.name + ".aac";
        WriteAdts(adts, {44100, Fcc(c.format), 0, 0, 0, 0, c.written, 0, 0},
                  c.written == 1 ? kAudioChannelLayoutTag_Mono : kAudioChannelLayoutTag_Stereo,
                  writefiles::Tones(44100, c.written, frames));
        const std::string loas = dir + "/" + c.name + ".loas";
        int status = 0;
        // The stream is copied, not encoded again, so both files carry the same coded audio and
        // differ in framing. Any text on ffmpeg's error output fails the test, even if it exits
        // with 0.
        ASSERT_EQ(writefiles::RunErrors("ffmpeg -nostdin -v error -i " + ddtest::Quote(adts) +
                                            " -c copy -f latm -y " + ddtest::Quote(loas),
                                        &status),
                  "");
        ASSERT_EQ(status, 0);
        for (const std::string& path : {adts, loas}) {
            SCOPED_TRACE(path);
            AudioFileID file = OpenForReading(path);
            ASSERT_NE(file, nullptr);
            // The richest layer leads the format list.
            AudioFormatListItem first{};
            // There is room for one item although the list has at least two for HE-AAC; the call
            // must still succeed and fill in the leading one.
            UInt32 size = sizeof first;
            ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFormatList, &size, &first),
                      noErr);
            AudioFileClose(file);
            EXPECT_EQ(first.mASBD.mFormatID, Fcc(c.format));
            EXPECT_EQ(first.mASBD.mChannelsPerFrame, c.read);
            SInt64 length = 0;
            const std::vector<float> ours = ReadFloat(path, c.read, &length);
            // ffmpeg gives two channels for the mono stream, so the pan filter keeps just the
            // first; otherwise its sample count would be double ours. The stereo case needs no
            // filter.
            const std::vector<float> ffmpeg = ddtest::FfmpegDecodeF32(
                path, c.read == 1 ? "-af " + ddtest::Quote("pan=mono|c0=c0") : "");
            // Fatal, since the loop below indexes both vectors by the size of `ours`.
            ASSERT_EQ(ours.size(), ffmpeg.size());
            size_t differ = 0;
            for (size_t i = 0; i < ours.size(); ++i)
                differ += std::fabs(ours[i] - ffmpeg[i]) > 1e-6f;
            EXPECT_EQ(differ, 0u);
        }
    }
}

}  // namespace

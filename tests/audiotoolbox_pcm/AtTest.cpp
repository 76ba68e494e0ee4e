/*
 * Opens audio from a path or from bytes in memory, decodes it to interleaved float and reads
 * properties back for the tests. DecodePath shows the full route: OpenPath, WrapFloat, then
 * ReadAll, with an OpenFile releasing both handles on every return. A TestStream has two phases,
 * split by Rewind: reads during the open may go anywhere and only their reach is noted, while
 * later ones are held against the producer's position. The property getters record a failed
 * expectation and still return a value, so a test goes on after one.
 */
#include "AtTest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace audiofiles {

std::string StatusText(OSStatus status) {
    // Unsigned, so that the shifts below do not drag a sign bit along.
    const uint32_t v = uint32_t(status);
    char c[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    bool printable = true;
    // One byte outside 0x20 to 0x7E makes the status a number: 0x63686B3F gives 'chk?', while -39
    // is 0xFFFFFFD9 and stays "-39".
    for (char ch : c) printable = printable && ch >= 0x20 && ch < 0x7F;
    if (printable) return "'" + std::string(c, 4) + "'";
    return std::to_string(status);
}

OpenFile::~OpenFile() {
    // The ExtAudioFile only borrows the AudioFileID and may still use it while being disposed, so
    // it goes first. Either handle may be null when an open or a wrap failed.
    if (ext) ExtAudioFileDispose(ext);
    if (file) AudioFileClose(file);
}

OSStatus OpenPath(const std::string& path, AudioFileID* file, AudioFileTypeID hint) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()),
        false);
    OSStatus st = AudioFileOpenURL(url, kAudioFileReadPermission, hint, file);
    CFRelease(url);
    return st;
}

OSStatus TestStream::Read(void* client, SInt64 pos, UInt32 count, void* buffer, UInt32* actual) {
    auto* s = static_cast<TestStream*>(client);
    // A skip forward is counted but served; only a strict stream refuses to go back.
    if (s->rewound && pos != s->position) {
        // A producer that demultiplexes as it goes delivers its bytes in order only.
        ++s->readsOutOfOrder;
        if (s->strict && pos < s->position) return kAudioFilePositionError;
    }
    const int64_t size = int64_t(s->bytes.size());
    // Counts what was asked for, not what was there: 20 bytes from 90 of a 100-byte stream note
    // 110.
    if (!s->rewound) s->furthestDuringOpen = std::max<int64_t>(s->furthestDuringOpen, pos + count);
    // Only a read that starts at or past the end gets the status; one that crosses the end is
    // served short with noErr.
    if (pos >= size && s->eofStatus) return kAudioFileEndOfFileError;
    // From 90 of 100 bytes a read of 20 gets 10; from 120 the difference is negative and becomes
    // 0.
    const int64_t n = std::clamp<int64_t>(size - pos, 0, count);
    if (n > 0) std::memcpy(buffer, s->bytes.data() + pos, size_t(n));
    // Advances by the bytes delivered, so after a short read the next in-order read starts where
    // the data stopped.
    if (s->rewound) s->position = pos + n;
    if (actual) *actual = UInt32(n);
    return noErr;
}

SInt64 TestStream::GetSize(void* client) {
    auto* s = static_cast<TestStream*>(client);
    return s->reportSize ? SInt64(s->bytes.size()) : 0;
}

OSStatus OpenStream(TestStream* stream, AudioFileID* file, AudioFileTypeID hint) {
    // The null procedures are those for writing and setting the size, so the file is read-only.
    // The file keeps the stream's pointer for later reads, so the stream must outlive it.
    OSStatus st = AudioFileOpenWithCallbacks(stream, TestStream::Read, nullptr, TestStream::GetSize,
                                             nullptr, hint, file);
    // Happens even when the open failed; from here furthestDuringOpen no longer changes.
    stream->Rewind();
    return st;
}

OSStatus WrapFloat(AudioFileID file, ExtAudioFileRef* ext) {
    OSStatus st = ExtAudioFileWrapAudioFileID(file, false, ext);
    // A failure after this point leaves *ext set, for the caller to dispose; an OpenFile does
    // that.
    if (st != noErr) return st;
    AudioStreamBasicDescription f{};
    UInt32 size = sizeof f;
    st = ExtAudioFileGetProperty(*ext, kExtAudioFileProperty_FileDataFormat, &size, &f);
    if (st != noErr) return st;
    AudioStreamBasicDescription c{};
    // Rate and channel count stay the file's own, so the converter neither resamples nor mixes. A
    // stereo frame is 4 * 2 = 8 bytes.
    c.mSampleRate = f.mSampleRate;
    c.mFormatID = kAudioFormatLinearPCM;
    c.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    c.mBitsPerChannel = 32;
    c.mChannelsPerFrame = f.mChannelsPerFrame;
    c.mBytesPerFrame = 4 * f.mChannelsPerFrame;
    c.mBytesPerPacket = c.mBytesPerFrame;
    c.mFramesPerPacket = 1;
    return ExtAudioFileSetProperty(*ext, kExtAudioFileProperty_ClientDataFormat, sizeof c, &c);
}

// channels must match the client format, since it sizes the buffer and the samples taken from it.
// An error fails the test and returns what was read so far.
std::vector<float> ReadAll(ExtAudioFileRef ext, uint32_t channels, uint32_t chunk) {
    std::vector<float> out;
    std::vector<float> buffer(size_t(chunk) * channels);
    while (true) {
        // ExtAudioFileRead overwrites the buffer's byte size and the frame count with what it
        // delivered, so both are set afresh; otherwise a short read would shrink the next ones.
        AudioBufferList list{};
        list.mNumberBuffers = 1;
        list.mBuffers[0] =
            AudioBuffer{channels, UInt32(buffer.size() * sizeof(float)), buffer.data()};
        UInt32 frames = chunk;
        OSStatus st = ExtAudioFileRead(ext, &frames, &list);
        EXPECT_EQ(st, noErr) << StatusText(st);
        // Zero frames with noErr is the end of the file.
        if (st != noErr || frames == 0) break;
        EXPECT_EQ(list.mBuffers[0].mDataByteSize, frames * channels * sizeof(float));
        // Only the delivered frames are taken; the rest of the buffer may hold samples of an
        // earlier read.
        out.insert(out.end(), buffer.begin(), buffer.begin() + size_t(frames) * channels);
    }
    return out;
}

std::vector<float> DecodePath(const std::string& path, uint32_t* channels, int64_t* frames) {
    OpenFile f;
    OSStatus st = OpenPath(path, &f.file);
    EXPECT_EQ(st, noErr) << path << ": " << StatusText(st);
    if (st != noErr) return {};
    st = WrapFloat(f.file, &f.ext);
    EXPECT_EQ(st, noErr) << path << ": " << StatusText(st);
    if (st != noErr) return {};
    const uint32_t ch = DataFormat(f.file).mChannelsPerFrame;
    if (channels) *channels = ch;
    // The length the file reports, not a count of decoded samples, so a caller can compare the
    // two.
    if (frames) *frames = FileFrames(f.ext);
    return ReadAll(f.ext, ch);
}

AudioStreamBasicDescription DataFormat(AudioFileID file) {
    AudioStreamBasicDescription d{};
    UInt32 size = sizeof d;
    EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &d), noErr);
    return d;
}

UInt32 FileType(AudioFileID file) {
    UInt32 type = 0, size = sizeof type;
    EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFileFormat, &size, &type), noErr);
    return type;
}

std::vector<AudioFileDD_TrackDescription> TrackList(AudioFileID file) {
    UInt32 size = 0;
    EXPECT_EQ(AudioFileGetPropertyInfo(file, kAudioFilePropertyDD_TrackList, &size, nullptr),
              noErr);
    // If the size query failed, size is still 0 and the list is empty.
    std::vector<AudioFileDD_TrackDescription> tracks(size / sizeof(AudioFileDD_TrackDescription));
    EXPECT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDD_TrackList, &size, tracks.data()),
              noErr);
    return tracks;
}

std::string TimecodeText(const AudioFileDD_Timecode& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", t.mHours, t.mMinutes, t.mSeconds,
                  (t.mFlags & kAudioFileDD_TimecodeDropFrame) ? ';' : ':', t.mFrames);
    return text;
}

// Returns void because the ASSERT macros leave the function with a bare return.
void ExpectTimecodeAsProbed(const std::string& path, const char* text, UInt32 num, UInt32 den,
                            const std::string& probeArgs) {
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    AudioFileDD_Timecode t{};
    UInt32 size = sizeof t;
    ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_StartTimecode, &size, &t), noErr);
    const std::string probed =
        ddtest::RunOutput("ffprobe -v error " + probeArgs +
                          " -of default=noprint_wrappers=1:nokey=1 " + ddtest::Quote(path));
    EXPECT_EQ(TimecodeText(t), text);
    // ffprobe may print the tag more than once, so only the first line counts; without a newline
    // the whole output is compared.
    EXPECT_EQ(probed.substr(0, probed.find('\n')), text);
    // The same rate, however the file writes it (12800 / 512 is 25).
    ASSERT_GT(t.mRateDenominator, 0u);
    // Cross-multiplied to avoid division: 12800 / 512 against 25 / 1 compares 12800 * 1 with 25 *
    // 512. The denominator is checked first because 0 / 0 would pass here.
    EXPECT_EQ(uint64_t(t.mRateNumerator) * den, uint64_t(num) * t.mRateDenominator);
    EXPECT_EQ(t.mFlags & kAudioFileDD_TimecodeRateAssumed, 0u);
}

int64_t FileFrames(ExtAudioFileRef ext) {
    // Stays -1 if the property cannot be read, which no real length equals.
    SInt64 frames = -1;
    UInt32 size = sizeof frames;
    EXPECT_EQ(ExtAudioFileGetProperty(ext, kExtAudioFileProperty_FileLengthFrames, &size, &frames),
              noErr);
    return frames;
}

::testing::AssertionResult SameSamples(const std::vector<float>& expected,
                                       const std::vector<float>& actual) {
    // Sizes come first, so the loop below cannot run past the shorter vector.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "sample counts differ: expected " << expected.size() << ", got " << actual.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        // Compares bytes rather than values: 0.0 and -0.0 differ, and a NaN equals one with the
        // same bits.
        if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "sample " << i << " differs: expected "
                                                 << expected[i] << ", got " << actual[i];
    }
    return ::testing::AssertionSuccess();
}

}  // namespace audiofiles

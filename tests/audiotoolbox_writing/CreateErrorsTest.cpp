// What ExtAudioFileCreateWithURL and the writing calls refuse, with which status, and that a
// refused create leaves no file behind.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "WriteTest.h"

namespace {

using writefiles::Fcc;

// Drives the ExtAudioFile writing calls with bad arguments and in the wrong order, and pins the
// status each refusal returns. Creation is tried first with formats, layouts and paths, where a
// refusal has to hand back a null reference and leave nothing on disk, which the stat call here
// checks. Later tests keep one file open and move it through its stages: created, client format
// set, frames written, disposed. What is accepted depends on the stage, so the order of the calls
// within those tests matters.
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Shared as a valid AAC description, so that a test using it is refused for the type, layout, path
// or call order it varies. The zero fields are sizes and flags, which creation accepts unset for
// AAC.
const AudioStreamBasicDescription kAacStereo{44100, Fcc("aac "), 0, 0, 0, 0, 2, 0, 0};

TEST(CreateErrors, RefusedDescriptionsAndTypes) {
    const std::string dir = ddtest::TempDir("create");
    struct Row {
        const char* what;
        UInt32 type;
        AudioStreamBasicDescription format;
        std::vector<uint8_t> layout;
        OSStatus status;
    };
    // The statuses fall into three groups: an unwritable file type, a format the type or encoder
    // cannot take, and a layout that disagrees with the channel count. For the last group the
    // format itself is acceptable, for example stereo AAC given a six-channel layout, so the
    // layout alone causes the refusal.
    const Row rows[] = {
        {"an unknown type", Fcc("zzzz"), kAacStereo, {}, kAudioFileUnsupportedFileTypeError},
        {"a type we only read", Fcc("MPG3"), kAacStereo, {}, kAudioFileUnsupportedFileTypeError},
        {"PCM in ADTS",
         Fcc("adts"),
         writefiles::FloatFormat(44100, 2),
         {},
         kAudioFileUnsupportedDataFormatError},
        {"AAC in WAVE", Fcc("WAVE"), kAacStereo, {}, kAudioFileUnsupportedDataFormatError},
        {"HE-AAC v2 in mono",
         Fcc("adts"),
         {44100, Fcc("aacp"), 0, 0, 0, 0, 1, 0, 0},
         {},
         kAudioFileUnsupportedDataFormatError},
        {"HE-AAC v2 with 3 channels",
         Fcc("adts"),
         {44100, Fcc("aacp"), 0, 0, 0, 0, 3, 0, 0},
         {},
         kAudioFileUnsupportedDataFormatError},
        {"HE-AAC at 11025 Hz",
         Fcc("adts"),
         {11025, Fcc("aach"), 0, 0, 0, 0, 2, 0, 0},
         {},
         kAudioFileUnsupportedDataFormatError},
        {"HE-AAC with 4 channels",
         Fcc("adts"),
         {48000, Fcc("aach"), 0, 0, 0, 0, 4, 0, 0},
         {},
         kAudioFileUnsupportedDataFormatError},
        {"AAC at 7350 Hz",
         Fcc("adts"),
         {7350, Fcc("aac "), 0, 0, 0, 0, 2, 0, 0},
         {},
         kAudioFileUnsupportedDataFormatError},
        {"AAC with 7 channels",
         Fcc("adts"),
         {48000, Fcc("aac "), 0, 0, 0, 0, 7, 0, 0},
         {},
         kAudioFileUnsupportedDataFormatError},
        {"AAC with no channels",
         Fcc("adts"),
         {48000, Fcc("aac "), 0, 0, 0, 0, 0, 0, 0},
         {},
         kAudioFileUnsupportedDataFormatError},
        {"big-endian WAVE",
         Fcc("WAVE"),
         writefiles::PcmFormat(44100, 2, 16, false, true),
         {},
         kAudioFileUnsupportedDataFormatError},
        {"signed 8-bit WAVE",
         Fcc("WAVE"),
         writefiles::PcmFormat(44100, 2, 8, false, false, true),
         {},
         kAudioFileUnsupportedDataFormatError},
        {"float AIFF",
         Fcc("AIFF"),
         writefiles::PcmFormat(44100, 2, 32, true, true),
         {},
         kAudioFileUnsupportedDataFormatError},
        {"little-endian AIFF",
         Fcc("AIFF"),
         writefiles::PcmFormat(44100, 2, 16, false, false),
         {},
         kAudioFileUnsupportedDataFormatError},
        {"planar WAVE",
         Fcc("WAVE"),
         {44100, Fcc("lpcm"), 0x2C, 2, 1, 2, 2, 16, 0},
         {},
         kAudioFileUnsupportedDataFormatError},
        {"PCM without a rate",
         Fcc("WAVE"),
         writefiles::PcmFormat(0, 2, 16, false, false),
         {},
         kAudioFileUnsupportedDataFormatError},
        {"a layout of other channels", Fcc("adts"), kAacStereo,
         writefiles::TagLayout(kAudioChannelLayoutTag_AAC_5_1),
         kExtAudioFileError_InvalidChannelMap},
        {"too few descriptions", Fcc("WAVE"), writefiles::PcmFormat(44100, 2, 16, false, false),
         writefiles::LabelLayout({1}), kExtAudioFileError_InvalidChannelMap},
    };
    for (const Row& r : rows) {
        const std::string path = dir + "/f";
        // Starts as a non-null dummy so that the null check below proves a failed create clears
        // the reference; starting from null would hide a create that never touched it.
        ExtAudioFileRef ext = reinterpret_cast<ExtAudioFileRef>(1);
        EXPECT_EQ(writefiles::Create(path, r.type, r.format, r.layout, &ext), r.status) << r.what;
        EXPECT_EQ(ext, nullptr) << r.what;
        EXPECT_FALSE(Exists(path)) << r.what;
    }
    // A record that claims more descriptions than it could hold is not read past its header.
    std::vector<uint8_t> claims = writefiles::LabelLayout({1, 2});
    // The count sits at byte 8, after the layout tag and the bitmap. At 20 bytes a description
    // this claim comes to about 43 billion bytes, which also overflows a 32-bit size calculation,
    // so a check has to survive the multiplication.
    const UInt32 huge = 0x7FFFFFFF;
    std::memcpy(claims.data() + 8, &huge, 4);
    ExtAudioFileRef ext = nullptr;
    EXPECT_EQ(writefiles::Create(dir + "/g", Fcc("WAVE"),
                                 writefiles::PcmFormat(44100, 2, 16, false, false), claims, &ext),
              kExtAudioFileError_InvalidChannelMap);
    // AAC in WAVE is itself refused with another status in the table above, so this also pins that
    // the null URL is reported ahead of the format.
    EXPECT_EQ(ExtAudioFileCreateWithURL(nullptr, Fcc("WAVE"), &kAacStereo, nullptr, 1, &ext),
              kAudio_ParamError);
}

TEST(CreateErrors, FoldersAndExistingFiles) {
    const std::string dir = ddtest::TempDir("folders");
    ExtAudioFileRef ext = nullptr;
    // Creation does not make parent folders; a missing one is an error distinct from a path that
    // names a folder, tried next.
    EXPECT_EQ(writefiles::Create(dir + "/missing/out.aac", Fcc("adts"), kAacStereo, {}, &ext),
              kAudio_FileNotFoundError);
    EXPECT_EQ(writefiles::Create(dir, Fcc("adts"), kAacStereo, {}, &ext), kAudio_BadFilePathError);

    // An existing file is replaced only when asked to.
    const std::string path = dir + "/there.wav";
    ddtest::WriteFile(path, "keep", 4);
    const auto pcm = writefiles::PcmFormat(44100, 1, 16, false, false);
    // The flags are 0 here, without the erase flag. The size check after it shows that the four
    // bytes survived the refusal.
    EXPECT_EQ(writefiles::Create(path, Fcc("WAVE"), pcm, {}, &ext, 0), -48);
    EXPECT_EQ(ddtest::ReadFile(path).size(), 4u);
    ASSERT_EQ(writefiles::Create(path, Fcc("WAVE"), pcm, {}, &ext, kAudioFileFlags_EraseFile),
              noErr);
    // Disposed with no client format and no frames, yet ffprobe must still recognise the stream,
    // so an empty WAVE file needs a complete header.
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
    EXPECT_EQ(ddtest::FfprobeStream(path, "codec_name"), "pcm_s16le");

    // A folder we may not write in, for a user that is not root (the test may run as root).
    const std::string locked = dir + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
    // Root bypasses the folder's mode bits, so the attempt runs in a child that can drop its
    // privileges without affecting the rest of the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. Exit
        // code 2 marks a failed drop, apart from 1 for a wrong status. _exit skips the exit
        // handlers and stdio buffers inherited from the test process.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ExtAudioFileRef e = nullptr;
        const OSStatus st = writefiles::Create(locked + "/out.wav", Fcc("WAVE"), pcm, {}, &e);
        ::_exit(st == kAudioFilePermissionsError ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The printed value is the raw wait status, so a child that exits with 1 shows as 256.
    // WIFEXITED keeps a child killed by a signal from passing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(CreateErrors, ClientFormatsAndCallOrder) {
    const std::string dir = ddtest::TempDir("client");
    ExtAudioFileRef ext = nullptr;
    ASSERT_EQ(writefiles::Create(dir + "/out.aac", Fcc("adts"), kAacStereo, {}, &ext), noErr);
    // No client format yet: AAC cannot take the file's own format.
    std::vector<float> frames(2 * 1024);
    AudioBufferList list{1, {{2, UInt32(frames.size() * 4), frames.data()}}};
    EXPECT_EQ(ExtAudioFileWrite(ext, 1024, &list), kExtAudioFileError_NonPCMClientFormat);
    // Non-null beforehand, so the check shows that the property call succeeds and stores null
    // while there is no converter.
    AudioConverterRef conv = reinterpret_cast<AudioConverterRef>(1);
    UInt32 size = sizeof conv;
    ASSERT_EQ(ExtAudioFileGetProperty(ext, kExtAudioFileProperty_AudioConverter, &size, &conv),
              noErr);
    EXPECT_EQ(conv, nullptr);

    // The client side must be PCM with the file's own rate and channel count: neither resampling
    // nor mixing is offered. Each refusal leaves the file usable, as the valid format set further
    // down shows.
    EXPECT_EQ(writefiles::SetClient(ext, kAacStereo), kExtAudioFileError_NonPCMClientFormat);
    EXPECT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(48000, 2)),
              kAudioFileUnsupportedDataFormatError);
    EXPECT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(44100, 1)),
              kAudioFileUnsupportedDataFormatError);
    // Planar by its sizes too: 4 bytes a frame is one 32-bit channel, where two interleaved
    // channels would need 8.
    const AudioStreamBasicDescription planar{44100, Fcc("lpcm"), 0x29, 4, 1, 4, 2, 32, 0};
    EXPECT_EQ(writefiles::SetClient(ext, planar), kAudioFileUnsupportedDataFormatError);
    const AudioStreamBasicDescription c = writefiles::PcmFormat(44100, 2, 16, false, false);
    // The description is 40 bytes long. The same value is accepted at full size just below, so the
    // size of 20 is the sole reason for this refusal.
    EXPECT_EQ(ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ClientDataFormat, 20, &c),
              kExtAudioFileError_InvalidPropertySize);
    ASSERT_EQ(writefiles::SetClient(ext, c), noErr);

    // A buffer smaller than the frames it is said to hold.
    std::vector<int16_t> pcm(2 * 1024);
    // 1024 frames of two 16-bit channels need 4096 bytes, and the buffer declares 100.
    AudioBufferList small{1, {{2, 100, pcm.data()}}};
    EXPECT_EQ(ExtAudioFileWrite(ext, 1024, &small), kAudio_ParamError);
    // Interleaved audio travels in one buffer. The list claims two but has storage for one, so the
    // count must be rejected before a second entry is looked at.
    AudioBufferList two{2, {{2, 4096, pcm.data()}}};
    EXPECT_EQ(ExtAudioFileWrite(ext, 1024, &two), kAudio_ParamError);
    AudioBufferList ok{1, {{2, 4096, pcm.data()}}};
    EXPECT_EQ(ExtAudioFileWrite(ext, 1024, &ok), noErr);
    // The format is settled once frames are written; the file is not read or sought.
    EXPECT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(44100, 2)),
              kExtAudioFileError_InvalidOperationOrder);
    // Non-zero on entry, so the check for 0 shows that the refused read resets the caller's frame
    // count.
    UInt32 n = 16;
    EXPECT_NE(ExtAudioFileRead(ext, &n, &ok), noErr);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(ExtAudioFileSeek(ext, 0), noErr);
    SInt64 at = 0;
    ASSERT_EQ(ExtAudioFileTell(ext, &at), noErr);
    // Just the one accepted write counts: the refused writes, read and seek leave the position at
    // 1024.
    EXPECT_EQ(at, 1024);
    // Passed at its full 40 bytes, so the size is not at fault; the file format is fixed at
    // creation.
    const AudioStreamBasicDescription fileFormat{};
    EXPECT_EQ(ExtAudioFileSetProperty(ext, kExtAudioFileProperty_FileDataFormat, 40, &fileFormat),
              kExtAudioFileError_InvalidOperationOrder);
    // A settings list is not taken; a null one applies the converter's settings.
    CFTypeRef list2 = CFStringCreateWithCString(kCFAllocatorDefault, "x", kCFStringEncodingUTF8);
    EXPECT_NE(ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ConverterConfig, 8, &list2),
              noErr);
    CFRelease(list2);
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
    EXPECT_EQ(ExtAudioFileWrite(nullptr, 1, &ok), kAudio_ParamError);
}

TEST(CreateErrors, FilesOpenedForReadingAreNotWritten) {
    const std::string dir = ddtest::TempDir("readonly");
    const std::string path = dir + "/in.wav";
    ExtAudioFileRef ext = nullptr;
    const auto pcm = writefiles::PcmFormat(44100, 1, 16, false, false);
    ASSERT_EQ(writefiles::Create(path, Fcc("WAVE"), pcm, {}, &ext), noErr);
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()),
        false);
    AudioFileID file = nullptr;
    ASSERT_EQ(AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file), noErr);
    CFRelease(url);
    ASSERT_EQ(ExtAudioFileWrapAudioFileID(file, false, &ext), noErr);
    // Two mono 16-bit frames fill exactly these 4 bytes, so the write cannot be refused for its
    // buffer size.
    int16_t s[2] = {};
    AudioBufferList list{1, {{1, 4, s}}};
    EXPECT_NE(ExtAudioFileWrite(ext, 2, &list), noErr);
    // The wrapper goes before the file it wraps, and disposing of it does not close that file,
    // which the test opened and closes itself.
    ExtAudioFileDispose(ext);
    AudioFileClose(file);
}

}  // namespace

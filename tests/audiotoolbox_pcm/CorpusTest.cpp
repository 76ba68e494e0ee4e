// The WAVE, AIFF and AIFF-C files of the corpus open with their manifest's description and
// frame count and decode like ffmpeg decodes them; the ones no reader here handles fail with
// a status.
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <map>

#include "AtTest.h"

using namespace audiofiles;

namespace {

using Entry = std::map<std::string, std::string>;

// The manifests are lists of flat "key: value" maps.
std::vector<Entry> ReadManifest(const std::string& path) {
    std::vector<Entry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("-", 0) == 0) {
            entries.emplace_back();
            continue;
        }
        const size_t colon = line.find(':');
        if (entries.empty() || colon == std::string::npos) continue;
        std::string key = line.substr(0, colon), value = line.substr(colon + 1);
        key.erase(0, key.find_first_not_of(' '));
        value.erase(0, value.find_first_not_of(' '));
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        entries.back()[key] = value;
    }
    return entries;
}

std::string Field(const Entry& e, const char* key) {
    auto it = e.find(key);
    return it == e.end() ? "" : it->second;
}

// Where the manifest's answer comes from a reader that trusts a chunk we do not: fl440.wav's
// 'fact' chunk says 10198 frames, while its data chunk holds 81585 frames of real audio
// (ffmpeg reads them all too). PCM length comes from the data chunk.
const std::map<std::string, int64_t> kDataChunkFrames = {{"fl440.wav", 81585}};

void CheckEntry(const std::string& dir, const Entry& e) {
    const std::string name = Field(e, "path");
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        std::cout << "[ corpus   ] " << name << " is listed but absent; skipped\n";
        return;
    }
    EXPECT_EQ(ddtest::RunOutput("md5sum < " + ddtest::Quote(path)).substr(0, 32),
              Field(e, "md5sum"));
    OpenFile f;
    const OSStatus open = OpenPath(path, &f.file);
    if (Field(e, "skip") == "true") {
        // A data format no decoder here reads (GSM 6.10): a status, at the open or the wrap.
        OSStatus status = open;
        if (status == noErr) status = WrapFloat(f.file, &f.ext);
        EXPECT_EQ(status, kAudioFileUnsupportedDataFormatError) << StatusText(status);
        return;
    }
    ASSERT_EQ(open, noErr) << StatusText(open);

    const std::string type = Field(e, "fileFormat");
    const UInt32 expectedType = type == "wave"   ? kAudioFileWAVEType
                                : type == "aiff" ? kAudioFileAIFFType
                                                 : kAudioFileAIFCType;
    EXPECT_EQ(FileType(f.file), expectedType);
    const AudioStreamBasicDescription d = DataFormat(f.file);
    EXPECT_EQ(std::to_string(d.mChannelsPerFrame), Field(e, "channels"));
    if (const std::string rate = Field(e, "sampleRate"); !rate.empty()) {
        EXPECT_EQ(std::to_string(int64_t(d.mSampleRate)), rate);
    }
    const std::string compression = Field(e, "compression");
    const UInt32 expectedFormat = compression == "alaw"   ? kAudioFormatALaw
                                  : compression == "ulaw" ? kAudioFormatULaw
                                                          : kAudioFormatLinearPCM;
    EXPECT_EQ(d.mFormatID, expectedFormat);
    if (const std::string sf = Field(e, "sampleFormat"); !sf.empty()) {
        EXPECT_EQ(std::to_string(d.mBitsPerChannel), sf.substr(1));
        EXPECT_EQ((d.mFormatFlags & kAudioFormatFlagIsFloat) != 0, sf[0] == 'f');
        if (sf[0] != 'f') {
            EXPECT_EQ((d.mFormatFlags & kAudioFormatFlagIsSignedInteger) != 0, sf[0] == 's');
        }
        if (d.mBitsPerChannel > 8) {
            EXPECT_EQ((d.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0,
                      Field(e, "byteOrder") == "big");
        }
    }

    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    int64_t frames = std::stoll(Field(e, "frames"));
    if (auto it = kDataChunkFrames.find(name); it != kDataChunkFrames.end()) frames = it->second;
    EXPECT_EQ(FileFrames(f.ext), frames);
    const std::vector<float> ours = ReadAll(f.ext, d.mChannelsPerFrame, 3000);
    ASSERT_EQ(int64_t(ours.size()), frames * d.mChannelsPerFrame);
    std::vector<float> ffmpeg = ddtest::FfmpegDecodeF32(path);
    // An AIFF's COMM chunk gives its frame count; ffmpeg also decodes sound-chunk bytes past it.
    if (expectedType != kAudioFileWAVEType && ffmpeg.size() > ours.size())
        ffmpeg.resize(ours.size());
    EXPECT_TRUE(SameSamples(ffmpeg, ours));
}

TEST(Corpus, AudiofileTestMediaPcmFiles) {
    DD_REQUIRE_CORPUS();
    int checked = 0;
    for (const char* folder : {"afsp/wave", "afsp/aiff", "dobson"}) {
        const std::string dir = ddtest::CorpusDir() + "/audiofile-test-media/" + folder;
        const std::vector<Entry> entries = ReadManifest(dir + "/manifest.yaml");
        EXPECT_FALSE(entries.empty()) << dir;
        for (const Entry& e : entries) {
            CheckEntry(dir, e);
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

}  // namespace

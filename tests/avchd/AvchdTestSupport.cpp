/*
 * Builds the inputs of AVCHD tests: synthetic playlists, BDMV directory trees, and recordings that
 * ffmpeg generates and cuts into numbered clips. The recording functions differ only in their
 * ffmpeg arguments and share one helper that packs, unpacks and lists the clips. Tests usually
 * copy those clips into a tree and write a playlist that names them. The last two functions give
 * reference data from a list of clips, whose order must be the playback order.
 */
#include "AvchdTestSupport.h"

#include <filesystem>

#include "TestSupport.h"
#include "ByteBuilder.h"
#include "ByteBuilder.h"

namespace fs = std::filesystem;

namespace avchdtest {

namespace {

// The clips are published as one archive (a single file appears atomically, even when tests
// in parallel make it at once) and unpacked into a folder of this process's own.
std::vector<std::string> Segments(const std::string& name, const std::string& command, int count) {
    const std::string archive = ddtest::Fixture(name + ".tar", command);
    std::vector<std::string> files;
    // Without an archive the caller gets an empty list, so tests should check the count before
    // indexing.
    if (archive.empty()) return files;
    const std::string dir = ddtest::TempDir(name);
    EXPECT_EQ(ddtest::Run("tar -C " + ddtest::Quote(dir) + " -xf " + ddtest::Quote(archive)), 0);
    for (int i = 1; i <= count; ++i) {
        char file[32];
        // Numbering from 1 matches the segment muxer's start number below: the first clip is
        // "/00001.m2ts".
        std::snprintf(file, sizeof file, "/%05d.m2ts", i);
        files.push_back(dir + file);
        EXPECT_TRUE(fs::exists(files.back())) << files.back();
    }
    return files;
}

// The three pieces form one shell command: this one sets d, and the packing step reads it. Joining
// them with && means that a failed encode packs nothing.
const std::string kSegment =
    "d={tmp} && ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=128x96:rate=25 ";
const std::string kPack = " && tar -C \"$d\" -cf {out} .";
// The M2TS mode puts a 4-byte prefix before each 188-byte transport packet. The muxer cuts at a
// key frame at or after each requested time, so clip lengths are only roughly those asked for.
const std::string kCut =
    "-c:v mpeg2video -b:v 300k -c:a ac3 -b:a 128k -f segment -segment_format mpegts "
    "-segment_format_options mpegts_m2ts_mode=1 -segment_start_number 1 ";

}  // namespace

std::vector<std::uint8_t> MakePlaylist(const std::vector<PlayItem>& items,
                                       const std::string& version) {
    const std::size_t section = 58;
    // The six bytes are two reserved, two for the item count and two for the sub-path count. With
    // three items the length is 6 + 240 = 246, the marks start at 58 + 4 + 246 = 308, and the file
    // has 322 bytes.
    const std::size_t sectionLength = 6 + items.size() * kItemSize;  // after its length field
    const std::size_t marks = section + 4 + sectionLength;
    std::vector<std::uint8_t> b(marks + 14, 0);
    std::copy_n("MPLS", 4, b.begin());
    std::copy_n(version.begin(), std::min<std::size_t>(4, version.size()), b.begin() + 4);
    ddtest::PutBE(b, 8, section, 4);
    ddtest::PutBE(b, 12, std::uint32_t(marks), 4);
    // 40 + 4 + 14 = 58, which is where the play-list section has to start.
    ddtest::PutBE(b, 40, 14, 4);  // application info: its length, then zeros
    ddtest::PutBE(b, section, std::uint32_t(sectionLength), 4);
    ddtest::PutBE(b, section + 6, std::uint32_t(items.size()), 2);
    std::size_t q = kFirstItem;
    for (const PlayItem& item : items) {
        // An item's length field does not count its own two bytes, hence 78 for an 80-byte item.
        ddtest::PutBE(b, q, kItemSize - 2, 2);
        std::copy_n(item.clip.begin(), std::min<std::size_t>(5, item.clip.size()),
                    b.begin() + q + 2);
        std::copy_n("M2TS", 4, b.begin() + q + 7);
        // The connection condition occupies only the low four bits of this byte.
        b[q + 12] = std::uint8_t(item.condition & 0x0F);
        q += kItemSize;
    }
    ddtest::PutBE(b, marks, 10, 4);  // an empty mark section
    return b;
}

Tree MakeTree(const std::string& tag, bool stream, bool clipinf, bool playlist) {
    Tree t;
    t.root = ddtest::TempDir(tag);
    t.bdmv = t.root + "/BDMV";
    t.stream = t.bdmv + "/STREAM";
    t.clipinf = t.bdmv + "/CLIPINF";
    t.playlist = t.bdmv + "/PLAYLIST";
    // The BDMV folder is made in every case. The paths of folders not asked for are still filled
    // in, so a test can name a folder that does not exist.
    fs::create_directories(t.bdmv);
    if (stream) fs::create_directories(t.stream);
    if (clipinf) fs::create_directories(t.clipinf);
    if (playlist) fs::create_directories(t.playlist);
    return t;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    ddtest::WriteFile(path, bytes.data(), bytes.size());
}

void Touch(const std::string& path, std::size_t size) {
    WriteBytes(path, std::vector<std::uint8_t>(size, 0x47));
}

void CopyFile(const std::string& from, const std::string& to) {
    // This overload throws when the copy fails. Working on copies lets a test spoil a clip without
    // touching the unpacked original.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

moxcore::UTF16String U16(const std::string& text) {
    return moxcore::string::UTF8to16(text);
}

std::string U8(const moxcore::UTF16String& text) {
    return moxcore::string::UTF16toStdString(text);
}

std::vector<std::string> U8(const moxcore::Vector<moxcore::UTF16String>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(U8(p));
    return out;
}

std::vector<std::string> RecordingA() {
    return Segments("avchd_recording_a",
                    kSegment + "-f lavfi -i sine=sample_rate=48000:frequency=440 -t 3 " + kCut +
                        "-segment_times 1,2 \"$d\"/%05d.m2ts" + kPack,
                    3);
}

std::vector<std::string> RecordingB() {
    return Segments("avchd_recording_b",
                    kSegment + "-f lavfi -i sine=sample_rate=48000:frequency=880 -t 2 " + kCut +
                        "-segment_times 1 \"$d\"/%05d.m2ts" + kPack,
                    2);
}

std::vector<std::string> RecordingLateSound() {
    return Segments("avchd_recording_late",
                    kSegment + "-itsoffset 0.5 -f lavfi -i sine=sample_rate=48000:frequency=660 " +
                        "-t 3 " + kCut + "-segment_times 1,2 \"$d\"/%05d.m2ts" + kPack,
                    3);
}

std::vector<std::uint8_t> FfmpegAudioCopy(const std::vector<std::string>& files,
                                          const std::string& format) {
    // The concat protocol joins the files byte by byte, as "concat:a|b", before demultiplexing, so
    // a path must not contain a "|".
    std::string input = "concat:";
    for (std::size_t i = 0; i < files.size(); ++i) input += (i ? "|" : "") + files[i];
    int status = 0;
    const std::string out =
        ddtest::RunOutput("ffmpeg -nostdin -v error -i " + ddtest::Quote(input) +
                              " -map 0:a:0 -c copy -f " + format + " -",
                          &status);
    EXPECT_EQ(status, 0) << "ffmpeg could not copy the audio of " << input;
    // The output is binary; copying by iterators keeps any zero bytes in it.
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::vector<std::uint8_t> Concatenation(const std::vector<std::string>& files) {
    std::vector<std::uint8_t> all;
    for (const std::string& f : files) {
        const std::vector<std::uint8_t> bytes = ddtest::ReadFile(f);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

}  // namespace avchdtest

// AVCHD trees for tests: playlists written in the BDMV layout, directory trees, and clips of
// recordings cut by ffmpeg's segment muxer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/moxcore/String.h"

namespace avchdtest {

struct PlayItem {
    std::string clip;   // five digits
    int condition = 1;  // connection condition; 6 continues the previous item seamlessly
};

// A playlist file: header, 40 bytes of application info, the play-list section with items of
// 80 bytes each, and a mark section after it (as on real media).
std::vector<std::uint8_t> MakePlaylist(const std::vector<PlayItem>& items,
                                       const std::string& version = "0100");
// The offset of the first play item in a MakePlaylist file.
constexpr std::size_t kFirstItem = 68;
constexpr std::size_t kItemSize = 80;

struct Tree {
    std::string root, bdmv, stream, clipinf, playlist;
};
// root/BDMV with STREAM, CLIPINF and PLAYLIST (those asked for).
Tree MakeTree(const std::string& tag, bool stream = true, bool clipinf = true,
              bool playlist = true);

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void Touch(const std::string& path, std::size_t size = 0);
void CopyFile(const std::string& from, const std::string& to);

moxcore::UTF16String U16(const std::string& text);
std::string U8(const moxcore::UTF16String& text);
std::vector<std::string> U8(const moxcore::Vector<moxcore::UTF16String>& paths);

// Clip files of one recording each, in playback order (M2TS, MPEG-2 video and AC-3).
std::vector<std::string> RecordingA();  // three clips of one three-second recording
std::vector<std::string> RecordingB();  // two clips of another, two seconds
// Three clips of three seconds whose sound starts half a second after the picture.
std::vector<std::string> RecordingLateSound();
// ffmpeg's stream copy of the first audio track of the files' concatenation.
std::vector<std::uint8_t> FfmpegAudioCopy(const std::vector<std::string>& files,
                                          const std::string& format);
std::vector<std::uint8_t> Concatenation(const std::vector<std::string>& files);

}  // namespace avchdtest

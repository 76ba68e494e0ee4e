/*
 * Tells from a path and the folders around it whether a file is a clip of a BDMV tree, and turns
 * one clip into the ordered list of stream files of its recording. GetSpannedFiles starts with the
 * IsAVCHDFile test, then walks playlist numbers downward, letting ParsePlaylist feed each playlist
 * that exists to a PlayItemClipFinder. The names of the first playlist that holds the clip go to
 * AppendClipFiles, which turns them into paths of existing files. Nothing is kept between calls.
 */
#include "AVCHDUtils/AVCHDUtils.h"

#include <cstdio>

#include "AVCHDUtils/Playlist.h"

namespace AVCHDUtils {

namespace {

using moxcore::UTF16String;
using moxcore::filesupport::CompareFileNames;
using moxcore::filesupport::Dir;
using moxcore::filesupport::File;
using moxcore::string::AsciiToUTF16;

constexpr std::size_t kClipNumberDigits = 5;

// The strict digit test also serves GetSpannedFiles: a title that passes converts to a number from
// 0 to 99999. "0001a" and "123" both fail.
bool IsClipNumber(const UTF16String& title) {
    if (title.size() != kClipNumberDigits) return false;
    for (char16_t c : title)
        if (c < u'0' || c > u'9') return false;
    return true;
}

bool SameName(const UTF16String& name, const char* expected) {
    return CompareFileNames(name, AsciiToUTF16(expected)) == 0;
}

}  // namespace

bool IsAVCHDFile(const UTF16String& path) {
    const File file(path, 0);
    if (!IsClipNumber(file.GetTitle())) return false;

    // The case of the extension is the host's business; the comparison is exact.
    const UTF16String extension = file.GetExtension(true);
    const char* ownDir = nullptr;
    const char* siblingDir = nullptr;
    if (extension == u".mts" || extension == u".m2ts") {
        ownDir = "STREAM";
        siblingDir = "CLIPINF";
    } else if (extension == u".cpi" || extension == u".clpi") {
        ownDir = "CLIPINF";
        siblingDir = "STREAM";
    } else {
        return false;
    }

    const Dir parent = file.Parent();
    // The top-level test comes first, so the parent of a root directory is not asked for.
    if (parent.IsTopLevelDir() || !SameName(parent.GetName(), ownDir)) return false;
    const Dir bdmv = parent.Parent();
    if (!SameName(bdmv.GetName(), "BDMV")) return false;
    return Dir(bdmv, u"PLAYLIST").Exists() && Dir(bdmv, AsciiToUTF16(siblingDir)).Exists();
}

void GetSpannedFiles(const UTF16String& path, moxcore::Vector<UTF16String>& files) {
    if (!IsAVCHDFile(path)) return;
    const File file(path, 0);
    const Dir clipDir = file.Parent();
    const Dir playlistDir(clipDir.Parent(), u"PLAYLIST");
    const UTF16String title = file.GetTitle();
    int number = -1;
    moxcore::string::StringToNumber(number, title, moxcore::string::kStringToNumber_Decimal);
    const std::string wanted = moxcore::string::UTF16toStdString(title);

    // The recording's playlist is numbered at or below its first clip; the nearest one that
    // names the clip wins.
    for (int k = number;; --k) {
        // For clip 00012 the tries are 00012.MPL, 00012.mpls, 00011.MPL and so on down to 00000.
        char name[16];
        std::snprintf(name, sizeof name, "%05d", k);
        File playlist(playlistDir, AsciiToUTF16(std::string(name) + ".MPL"));
        if (!playlist.Exists())
            playlist = File(playlistDir, AsciiToUTF16(std::string(name) + ".mpls"));
        if (playlist.Exists()) {
            // Fresh for each playlist, so names gathered from one that lacks the clip don't leak
            // into the next.
            bool found = false;
            moxcore::Vector<std::string> names;
            PlayItemClipFinder finder(wanted, &found, &names);
            ParsePlaylist(playlist.FullPath(), finder);
            if (found) {
                AppendClipFiles(Dir(clipDir.FullPath(), 0), names, files);
                return;
            }
        }
        // Tested after the body, so playlist 00000 is still tried.
        if (k <= 0) return;
    }
}

void AppendClipFiles(const Dir& streamDir, const moxcore::Vector<std::string>& names,
                     moxcore::Vector<UTF16String>& files) {
    for (const std::string& name : names) {
        // No file of streamDir has a separator in its name; such a name would lead elsewhere.
        if (name.find('/') != std::string::npos) continue;
        const File shortForm(streamDir, AsciiToUTF16(name + ".MTS"));
        // The short form wins and ends the pass, so a clip present under both names is appended
        // once.
        if (shortForm.Exists()) {
            files.push_back(shortForm.FullPath());
            continue;
        }
        const File longForm(streamDir, AsciiToUTF16(name + ".m2ts"));
        if (longForm.Exists()) files.push_back(longForm.FullPath());
    }
}

}  // namespace AVCHDUtils

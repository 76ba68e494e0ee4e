/*
 * Feeds the fuzz bytes to the playlist reader twice, first from memory with a visitor that reads
 * each item in full, then from a file inside a small AVCHD folder tree. The tree is kept between
 * inputs and only its playlist is rewritten. Last, the spanned files of one clip are looked up in
 * that tree.
 */
#include <filesystem>

#include "AVCHDUtils/AVCHDUtils.h"
#include "AVCHDUtils/Playlist.h"
#include "FuzzTargets.h"

namespace ddfuzz {

namespace {

// Touches every byte the reader promises a visitor, so that a short item shows.
class Toucher : public AVCHDUtils::PlayItemVisitor {
public:
    // The 100000th item answers false, which bounds the items asked for.
    bool Visit(const std::uint8_t* item) override {
        for (std::uint32_t i = 0; i < AVCHDUtils::kPlayItem_BytesVisited; ++i) sum += item[i];
        return ++items < 100000;
    }
    unsigned sum = 0;
    int items = 0;
};

// BDMV/STREAM with clips 00001 to 00003, CLIPINF and PLAYLIST, made once.
std::string MakeTree() {
    namespace fs = std::filesystem;
    const fs::path bdmv = fs::path(ScratchDir()) / "tree" / "BDMV";
    fs::create_directories(bdmv / "STREAM");
    fs::create_directories(bdmv / "CLIPINF");
    fs::create_directories(bdmv / "PLAYLIST");
    // The clips are empty files: a null pointer with size 0 writes nothing.
    for (const char* clip : {"00001.MTS", "00002.MTS", "00003.m2ts"})
        WriteScratchFile("tree/BDMV/STREAM/" + std::string(clip), nullptr, 0);
    return bdmv.string();
}

}  // namespace

int Playlist(const std::uint8_t* data, std::size_t size) {
    Toucher toucher;
    AVCHDUtils::ParsePlaylistBytes(data, size, toucher);

    static const std::string bdmv = MakeTree();
    WriteScratchFile("tree/BDMV/PLAYLIST/00002.MPL", data, size);
    bool found = false;
    moxcore::Vector<std::string> names;
    AVCHDUtils::PlayItemClipFinder finder("00002", &found, &names);
    AVCHDUtils::ParsePlaylist(moxcore::string::UTF8to16(bdmv + "/PLAYLIST/00002.MPL"), finder);

    moxcore::Vector<moxcore::UTF16String> files;
    AVCHDUtils::GetSpannedFiles(moxcore::string::UTF8to16(bdmv + "/STREAM/00003.m2ts"), files);
    return 0;
}

}  // namespace ddfuzz

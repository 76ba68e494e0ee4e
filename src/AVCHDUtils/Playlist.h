// The play items of an AVCHD / BDMV playlist (".mpls" / ".MPL"), and the visitor that finds
// the run of seamlessly connected items holding one clip.
#pragma once

#include <cstdint>
#include <string>

#include "host/moxcore/String.h"

namespace AVCHDUtils {

// Called for each play item, with a pointer to its first byte (its length field); at least
// the item's first 13 bytes are readable. Returns false to stop.
class PlayItemVisitor {
public:
    virtual bool Visit(const std::uint8_t* item) = 0;
    virtual ~PlayItemVisitor() {}
};

// Collects the clip names of the run of play items (an item that does not continue its
// predecessor seamlessly starts a run) that holds the wanted clip.
class PlayItemClipFinder : public PlayItemVisitor {
public:
    // title: the wanted clip's name; its first five characters are compared. found and names
    // are the caller's, false and empty at the start.
    PlayItemClipFinder(std::string title, bool* found, moxcore::Vector<std::string>* names)
        : mTitle(std::move(title)), mFound(found), mNames(names) {}

    bool Visit(const std::uint8_t* item) override;

private:
    std::string mTitle;
    bool* mFound;
    moxcore::Vector<std::string>* mNames;
};

// Play-item offsets and the connection condition that marks a seamless continuation.
enum : std::uint32_t {
    kPlayItem_ClipName = 2,
    kPlayItem_ClipNameLength = 5,
    kPlayItem_ConnectionCondition = 12,
    kPlayItem_BytesVisited = 13,
    kConnection_Seamless = 6,
};

// Reads the playlist file whole and visits its play items in order. A playlist that cannot be
// read, is not of type "MPLS" version "0100", or is damaged, visits nothing.
void ParsePlaylist(const moxcore::UTF16String& playlistPath, PlayItemVisitor& visitor);

// The same, over playlist bytes already in memory.
void ParsePlaylistBytes(const std::uint8_t* bytes, std::uint64_t size, PlayItemVisitor& visitor);

}  // namespace AVCHDUtils

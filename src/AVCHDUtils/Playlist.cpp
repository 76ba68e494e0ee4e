/*
 * Reads a playlist into memory and hands its play items, one by one and in file order, to a
 * visitor. ParsePlaylist loads the bytes and ParsePlaylistBytes walks them, checking each offset
 * against the size before it reads there. PlayItemClipFinder is the visitor that gathers clip
 * names run by run and stops the walk once the run with the wanted clip has ended.
 */
#include "AVCHDUtils/Playlist.h"

#include <cstring>

#include "host/Orv/File.h"

namespace AVCHDUtils {

namespace {

// No playlist holds more play items than this; a count beyond it is damage.
constexpr std::uint32_t kMaxPlayItems = 999;

// Playlists are a few kilobytes; one this large is not a playlist.
constexpr std::uint64_t kLargestPlaylist = std::uint64_t{64} << 20;

std::uint32_t BigEndian32(const std::uint8_t* p) {
    // Each byte is widened before the shift; as a promoted int, a first byte of 0x80 or more would
    // not fit when shifted by 24.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint32_t BigEndian16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | std::uint32_t{p[1]};
}

}  // namespace

bool PlayItemClipFinder::Visit(const std::uint8_t* item) {
    // With items A, B (seamless), C and wanted clip B, A starts a run, B joins it and is found,
    // and C stops the walk with A and B collected.
    if ((item[kPlayItem_ConnectionCondition] & 0x0F) != kConnection_Seamless) {
        // A new run: the one that holds the wanted clip, if seen, is complete.
        if (*mFound) return false;
        mNames->clear();
    }
    const char* name = reinterpret_cast<const char*>(item + kPlayItem_ClipName);
    // The name field need not end in NUL, so the scan is bounded by the field's length.
    std::size_t length = 0;
    while (length < kPlayItem_ClipNameLength && name[length] != '\0') ++length;
    mNames->emplace_back(name, length);
    if (!*mFound)
        *mFound = mTitle.size() >= kPlayItem_ClipNameLength &&
                  std::memcmp(name, mTitle.data(), kPlayItem_ClipNameLength) == 0;
    return true;
}

void ParsePlaylistBytes(const std::uint8_t* bytes, std::uint64_t size, PlayItemVisitor& visitor) {
    if (!bytes || size < 21) return;
    if (std::memcmp(bytes, "MPLS", 4) != 0 || std::memcmp(bytes + 4, "0100", 4) != 0) return;
    const std::uint64_t section = BigEndian32(bytes + 8);
    // Covers the section's length field and item count. The sums are 64-bit, so a huge offset from
    // the file cannot wrap past the check.
    if (section + 10 > size) return;
    const std::uint64_t sectionLength = BigEndian32(bytes + section);
    if (size < section + sectionLength + 4) return;
    const std::uint32_t itemCount = BigEndian16(bytes + section + 6);
    // The loop below visits an item before it compares the count, so zero must leave here.
    if (itemCount == 0) return;

    std::uint64_t item = section + 10;
    for (std::uint32_t i = 1;; ++i) {
        if (item + kPlayItem_BytesVisited > size) return;
        // The length field doesn't count its own two bytes: an item at 58 with length 80 puts the
        // next at 140.
        const std::uint64_t next = item + 2 + BigEndian16(bytes + item);
        if (next >= size - 1) return;
        if (!visitor.Visit(bytes + item) || i >= itemCount || i >= kMaxPlayItems) return;
        item = next;
    }
}

void ParsePlaylist(const moxcore::UTF16String& playlistPath, PlayItemVisitor& visitor) {
    Orv::File file;
    if (Orv::Failed(Orv::File::Open(playlistPath, Orv::kAccess_Read, file, true))) return;
    const std::uint64_t size = file.SizeOnDisk();
    // Bounds the allocation and keeps the size within the 32-bit count that Read takes.
    if (size < 21 || size > kLargestPlaylist) return;
    moxcore::Vector<std::uint8_t> bytes(size, 0);
    std::uint32_t got = 0;
    if (Orv::Failed(file.Read(bytes.data(), static_cast<std::uint32_t>(size), got))) return;
    // Passes the bytes actually read, so a short read is parsed as a shorter playlist.
    ParsePlaylistBytes(bytes.data(), got, visitor);
}

}  // namespace AVCHDUtils

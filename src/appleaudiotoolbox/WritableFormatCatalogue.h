// The file types the platform can write, with their names, extensions and encodable data
// formats (each with its variants). Built once per process on the first lookup and unchanged
// after; a build that finds nothing is tried again by the next lookup.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include <AudioToolbox/CoreAudioTypes.h>

#include "appleaudiotoolbox/FormatVariants.h"
#include "host/moxcore/String.h"

namespace appleaudiotoolbox {

template <class K, class V>
using OrderedMap =
    std::map<K, V, std::less<K>, moxcore::allocator::RecyclingAllocator<std::pair<const K, V>>>;

// Format ID to its variants, in ascending order of format ID.
using FormatVariantMap = OrderedMap<std::uint32_t, FormatVariantList>;

struct FileTypeEntry {
    moxcore::UTF16String name;  // empty when the platform gave none
    OrderedSet<moxcore::UTF8String> extensions;
    FormatVariantMap formats;
};

// File type to its entry, in ascending order of file type.
using FileTypeMap = OrderedMap<std::uint32_t, FileTypeEntry>;

// One catalogue; the process has one (the functions below), and tests make their own.
class WritableFormatCatalogue {
public:
    WritableFormatCatalogue() = default;
    WritableFormatCatalogue(const WritableFormatCatalogue&) = delete;
    WritableFormatCatalogue& operator=(const WritableFormatCatalogue&) = delete;

    // Builds the catalogue unless it is built. Concurrent first calls build it once; a built
    // catalogue is read without a lock.
    void Build();
    bool IsBuilt() const { return mBuilt.load(std::memory_order_acquire); }

    // After building: a copy of everything, and copies of one format's variants (empty when the
    // type or the format is absent).
    void Copy(FileTypeMap& out);
    FormatVariantList Variants(std::uint32_t fileType, std::uint32_t formatID);
    moxcore::Vector<AudioStreamBasicDescription> StreamDescriptions(std::uint32_t fileType,
                                                                    std::uint32_t formatID);
    moxcore::Vector<BitRateMode> BitRateModes(std::uint32_t fileType, std::uint32_t formatID);

private:
    std::atomic<bool> mBuilt{false};
    std::mutex mBuildMutex;
    FileTypeMap mEntries;  // written once, under the mutex, before mBuilt is set
};

// The process's catalogue.
WritableFormatCatalogue& ProcessCatalogue();

void BuildWritableFormatCatalogue();
void CopyWritableFormatCatalogue(FileTypeMap& out);
// The stream description of every variant of the format, in variant order.
moxcore::Vector<AudioStreamBasicDescription> GetFormatStreamDescriptions(std::uint32_t fileType,
                                                                         std::uint32_t formatID);
// The modes the format's first variant offers, in the order 0, 1, 2, 3.
moxcore::Vector<BitRateMode> GetSupportedBitRateModes(std::uint32_t fileType,
                                                      std::uint32_t formatID);

// The file type's extensions without the dot, asked afresh ('AIFF' and 'AIFC' are fixed).
void GetFileTypeExtensions(std::uint32_t fileType, OrderedSet<moxcore::UTF8String>& out);
// One key per data format the file type can hold ('drms' left out), each with no variants.
void CollectFileTypeFormats(std::uint32_t fileType, FormatVariantMap& out);
// The file type's formats that have an encoder, each with its variants (part of the build).
void CollectEncodableFormats(std::uint32_t fileType, FormatVariantMap& out);

}  // namespace appleaudiotoolbox

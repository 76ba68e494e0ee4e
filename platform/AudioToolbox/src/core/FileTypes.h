// The file types AudioFile knows by name: what each is called, its file-name extensions, the
// data formats it can hold and the stream descriptions we can write into it. One table, read by
// the global information calls ('ftnm', 'fext', 'fmid', 'afwf', 'sdid') and by file creation.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include <AudioToolbox/AudioFile.h>

namespace ddat {

struct FileTypeInfo {
    AudioFileTypeID type;
    const char* name;
    std::initializer_list<const char*> extensions;  // without the dot, preferred first
    std::initializer_list<AudioFormatID> formats;   // what the type can hold ('fmid')
    // What we write into it: format ID, flags and bits per channel only ('sdid'). Empty for a
    // type we only read.
    std::initializer_list<AudioStreamBasicDescription> writable;
    std::initializer_list<const char*> mimeTypes = {};  // 'fmim', preferred first
};

// The entry of a file type, or null.
const FileTypeInfo* FindFileType(AudioFileTypeID type);
// Every entry, in table order.
std::span<const FileTypeInfo> FileTypes();

// The types with something to write ('afwf'), in table order.
std::vector<AudioFileTypeID> WritableFileTypes();
// The writable descriptions of one format in one type ('sdid'); empty when there are none.
std::vector<AudioStreamBasicDescription> WritableDescriptions(AudioFileTypeID type,
                                                              AudioFormatID format);

}  // namespace ddat

// File and directory names on the host's POSIX file system. Paths are absolute: a relative
// path is taken from the current directory; "." parts and repeated or trailing separators go.
#pragma once

#include <string_view>

#include "host/HostExport.h"
#include "host/moxcore/String.h"

namespace moxcore::filesupport {

class Dir;

class MOX_API File {
public:
    // storageType: 0, the local file system (the only one there is).
    explicit File(std::u16string_view path, int storageType = 0);
    File(const Dir& dir, std::u16string_view name);

    // The extension after the last "." of the name (with the dot when withDot), folded to
    // lower case; empty when the name has none. A leading dot does not start an extension.
    UTF16String GetExtension(bool withDot) const;
    // The name without its extension.
    UTF16String GetTitle() const;
    UTF16String GetName() const;
    Dir Parent() const;
    // A file that exists and is not a directory.
    bool Exists() const;
    const UTF16String& FullPath() const { return mPath; }

private:
    UTF16String mPath;
};

class MOX_API Dir {
public:
    explicit Dir(std::u16string_view path, int storageType = 0);
    Dir(const Dir& dir, std::u16string_view name);

    // The last part of the path; empty for the root.
    UTF16String GetName() const;
    // The containing directory; the root is its own parent.
    Dir Parent() const;
    // The root of the file system.
    bool IsTopLevelDir() const;
    bool Exists() const;
    const UTF16String& FullPath() const { return mPath; }

private:
    UTF16String mPath;
};

// Compares two names as the file system does by default: ASCII letters without regard to
// case. 0 when equal, else negative or positive as a sorts before or after b.
MOX_API int CompareFileNames(std::u16string_view a, std::u16string_view b);

}  // namespace moxcore::filesupport

/*
 * Holds file and directory names as absolute UTF-16 paths and derives names, parents and
 * extensions from them by string work alone. The constructors pass their input through Normalize,
 * directly or by way of Child, and the helpers that cut at the last slash rely on its result
 * having no doubled or trailing slash. Only the Exists methods look a path up on disk. An empty
 * path stays empty and does not turn into the current directory.
 */
#include "host/moxcore/FileSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace moxcore::filesupport {

namespace {

char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c;
}

// Absolute, without "." parts or repeated and trailing separators. ".." stays as written: the
// names may be symbolic links, so only the file system can resolve it.
UTF16String Normalize(std::u16string_view path) {
    if (path.empty()) return UTF16String();
    UTF16String joined;
    if (path.front() != u'/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) joined = string::UTF8to16(cwd);
        joined.push_back(u'/');
    }
    joined.append(path);

    UTF16String out;
    std::size_t i = 0;
    // Each round skips slashes and takes the part up to the next one: "/a//b/./c/" gives "/a/b/c",
    // while "/a/../b" stays as it is.
    while (i < joined.size()) {
        while (i < joined.size() && joined[i] == u'/') ++i;
        std::size_t end = joined.find(u'/', i);
        if (end == UTF16String::npos) end = joined.size();
        std::u16string_view part(joined.data() + i, end - i);
        if (!part.empty() && part != u".") {
            out.push_back(u'/');
            out.append(part);
        }
        i = end;
    }
    // When every part was dropped, as with "/" or "/./", the root must remain "/" and not become
    // an empty path.
    if (out.empty() && joined.front() == u'/') out.assign(1, u'/');
    return out;
}

UTF16String LastPart(const UTF16String& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == UTF16String::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/", and "/" gives itself, so climbing by Parent stops at the
// root.
UTF16String ParentPath(const UTF16String& path) {
    const std::size_t slash = path.rfind(u'/');
    if (slash == UTF16String::npos) return path;
    if (slash == 0) return u"/";
    return path.substr(0, slash);
}

// Normalizing again removes the doubled slash when dir is the root. A name may hold several parts,
// and a leading slash does not make it absolute: "/b//c" in "/a" gives "/a/b/c".
UTF16String Child(const UTF16String& dir, std::u16string_view name) {
    UTF16String joined = dir;
    joined.push_back(u'/');
    joined.append(name);
    return Normalize(joined);
}

// Position of the dot that starts the extension, or npos.
std::size_t ExtensionDot(const UTF16String& name) {
    // In "a.tar.gz" this is the dot before "gz", so the title is "a.tar".
    const std::size_t dot = name.rfind(u'.');
    return (dot == UTF16String::npos || dot == 0) ? UTF16String::npos : dot;
}

// Sets mode only on success, so callers must test the result before they read it.
bool StatMode(const UTF16String& path, mode_t& mode) {
    if (path.empty()) return false;
    struct stat st;
    // stat follows symbolic links: a link to a directory counts as a directory, and a dangling
    // link as missing.
    if (::stat(string::UTF16toStdString(path).c_str(), &st) != 0) return false;
    mode = st.st_mode;
    return true;
}

}  // namespace

File::File(std::u16string_view path, int /*storageType*/) : mPath(Normalize(path)) {}

File::File(const Dir& dir, std::u16string_view name) : mPath(Child(dir.FullPath(), name)) {}

UTF16String File::GetExtension(bool withDot) const {
    const UTF16String name = GetName();
    const std::size_t dot = ExtensionDot(name);
    if (dot == UTF16String::npos) return UTF16String();
    UTF16String ext = name.substr(withDot ? dot : dot + 1);
    for (char16_t& c : ext) c = FoldAscii(c);
    return ext;
}

UTF16String File::GetTitle() const {
    const UTF16String name = GetName();
    const std::size_t dot = ExtensionDot(name);
    return dot == UTF16String::npos ? name : name.substr(0, dot);
}

UTF16String File::GetName() const {
    return LastPart(mPath);
}

Dir File::Parent() const {
    return Dir(ParentPath(mPath));
}

bool File::Exists() const {
    mode_t mode;
    return StatMode(mPath, mode) && !S_ISDIR(mode);
}

Dir::Dir(std::u16string_view path, int /*storageType*/) : mPath(Normalize(path)) {}

Dir::Dir(const Dir& dir, std::u16string_view name) : mPath(Child(dir.FullPath(), name)) {}

UTF16String Dir::GetName() const {
    return LastPart(mPath);
}

Dir Dir::Parent() const {
    return Dir(ParentPath(mPath));
}

bool Dir::IsTopLevelDir() const {
    // A plain comparison is enough because Normalize reduces "//" and "/." to "/"; "/.." is kept
    // and does not count.
    return mPath == u"/";
}

bool Dir::Exists() const {
    mode_t mode;
    return StatMode(mPath, mode) && S_ISDIR(mode);
}

int CompareFileNames(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // With no difference in the shared length, the shorter name sorts first: "ab" comes before
    // "ABC".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace moxcore::filesupport

// AVCHD / BDMV recordings: is a path one clip of such a tree, and which stream files, in
// which order, make up the recording it belongs to.
#pragma once

#include <string>

#include "host/moxcore/FileSupport.h"
#include "host/moxcore/String.h"

namespace AVCHDUtils {

// A five-digit stream file (".mts", ".m2ts") in BDMV/STREAM, or clip information file
// (".cpi", ".clpi") in BDMV/CLIPINF, of a tree that also has BDMV/PLAYLIST and the other of
// STREAM and CLIPINF.
bool IsAVCHDFile(const moxcore::UTF16String& path);

// Appends the full paths of the stream files of the recording that holds path, in playback
// order: the run of seamlessly connected play items that names the clip, from the nearest
// playlist at or below the clip's number that names it. Nothing when path is no AVCHD clip
// or no playlist names it.
void GetSpannedFiles(const moxcore::UTF16String& path,
                     moxcore::Vector<moxcore::UTF16String>& files);

// For each clip name, streamDir/name.MTS or else streamDir/name.m2ts, whichever exists first;
// names with neither are left out.
void AppendClipFiles(const moxcore::filesupport::Dir& streamDir,
                     const moxcore::Vector<std::string>& names,
                     moxcore::Vector<moxcore::UTF16String>& files);

}  // namespace AVCHDUtils

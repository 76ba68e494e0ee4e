// Entry points that feed arbitrary bytes to each parser of outside input. libFuzzer drives
// them (fuzz/Entry.cpp); the reliability tests replay the inputs that once failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ddfuzz {

using TargetFunction = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;  // also the folder of its seeds and regression inputs
    TargetFunction run;
};

// Every target, in a fixed order.
const std::vector<Target>& Targets();
// The target of that name, or null.
const Target* FindTarget(const std::string& name);

// The AudioFile open over the read and size callbacks with a file-type hint (0 for none),
// every property, and packet reads to the end.
int AudioFileOverCallbacks(const std::uint8_t* data, std::size_t size, std::uint32_t hint);
// The MPEG-2 demux library over its external I/O entries: open, describe, and push every
// stream to the end through a small staging stream, then once more after a seek.
int McDemux(const std::uint8_t* data, std::size_t size);
// The playlist reader on the bytes, and on them written as the playlist of an AVCHD tree.
int Playlist(const std::uint8_t* data, std::size_t size);
// The AVI demuxer on the bytes written to a ".avi" file: open, describe and read all.
int Avi(const std::uint8_t* data, std::size_t size);
// The exported Decoder on the bytes written to a file with that extension: open, describe,
// read from the start, near the end and past it.
int DecoderOnFile(const std::uint8_t* data, std::size_t size, const char* extension);

// A folder of this process's own for the files the targets write; removed at exit.
const std::string& ScratchDir();
// Writes the bytes to ScratchDir()/name and returns the path.
std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace ddfuzz

// MXF files for the tests: written by ffmpeg at test time (OP1a with a picture, D-10, OP-Atom,
// written to a pipe), some then prefixed, cut or patched; ffmpeg's decodes of their sound
// tracks; and the patches, made at the byte patterns of the sets and tags ffmpeg writes.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace mxftest {

struct Case {
    const char* name;   // the fixture's file name
    int tracks;         // sound tracks
    uint32_t channels;  // of each
    bool clip;          // one element holds the whole clip
};

void PrintTo(const Case& c, std::ostream* os);

// Every file the decode tests read.
const std::vector<Case>& Cases();
const Case& FindCase(const std::string& name);
// The case's file, made on first use.
std::string MakeFixture(const Case& c);
std::string MakeFixture(const std::string& name);

// ffmpeg's decode of sound track `track` of path, interleaved float.
std::vector<float> FfmpegTrack(const std::string& path, int track);

// A copy of the fixture `from` as `name`, its bytes changed by `patch`.
std::string Patched(const std::string& name, const std::string& from,
                    const std::function<void(std::vector<uint8_t>&)>& patch);
// The first `bytes` bytes of the fixture `from`, as `name` (head -c).
std::string Cut(const std::string& name, const std::string& from, uint64_t bytes);

// The key of the structural sets of kind `kind` (the key's 15th byte: 0x47 an AES3
// descriptor, 0x44 a multiple descriptor, 0x11 a source clip...), and of index table segments.
std::vector<uint8_t> SetKey(uint8_t kind);
std::vector<uint8_t> IndexSegmentKey();
// Where the value of local tag `tag` lies in the n-th local set of that key, and its size;
// the test fails and npos is returned when there is none.
struct TagPlace {
    size_t at = std::string::npos;
    size_t size = 0;
    size_t set = 0;  // the set's key
};
TagPlace FindTag(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& key, uint16_t tag,
                 int n = 0);
TagPlace FindTag(const std::vector<uint8_t>& bytes, uint8_t kind, uint16_t tag, int n = 0);
// The places of every copy of pattern in bytes.
std::vector<size_t> FindAll(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern);
// Writes v big-endian in n bytes at `at`.
void PutBE(std::vector<uint8_t>& bytes, size_t at, uint64_t v, int n);
uint64_t GetBE(const std::vector<uint8_t>& bytes, size_t at, int n);

// The essence elements of sound items (keys 06.0e.2b.34.01.02.01.01.0d.01.03.01, then 0x16
// of the generic container or 0x06 of D-10's): where each key starts, and its value's size.
struct Element {
    size_t key = 0;
    size_t lengthBytes = 0;  // of its BER length
    uint64_t size = 0;
};
std::vector<Element> SoundElements(const std::vector<uint8_t>& bytes);

}  // namespace mxftest

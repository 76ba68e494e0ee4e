// Bytes written out by hand for tests: fields of either byte order appended or patched in
// place, four-character tags, and parts put together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ddtest {

using Bytes = std::vector<std::uint8_t>;

// Appends the n low bytes of v, least or most significant first.
void AppendLE(Bytes& b, std::uint64_t v, int n);
void AppendBE(Bytes& b, std::uint64_t v, int n);
// Appends the four characters of a tag.
void AppendTag(Bytes& b, const char* tag);
void Append(Bytes& b, const Bytes& more);
// Writes the n low bytes of v over b[at, at + n).
void PutLE(Bytes& b, std::size_t at, std::uint64_t v, int n);
void PutBE(Bytes& b, std::size_t at, std::uint64_t v, int n);
Bytes Cat(std::initializer_list<Bytes> parts);

}  // namespace ddtest

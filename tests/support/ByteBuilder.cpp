// Out of line: g++ 12 warns falsely of overflows where these loops are inlined into callers.
#include "ByteBuilder.h"

namespace ddtest {

// Writes the low n bytes, so 0x1234 with n = 2 gives 34 12. n may be at most 8, the width of v.
void AppendLE(Bytes& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void AppendBE(Bytes& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// Copies exactly four characters, without a terminator, so the tag must have at least four.
void AppendTag(Bytes& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}
void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
// Overwrites in place and never grows the buffer; at() throws if the field runs past the end.
void PutLE(Bytes& b, std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
}
void PutBE(Bytes& b, std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * (n - 1 - i)));
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) Append(out, p);
    return out;
}

}  // namespace ddtest

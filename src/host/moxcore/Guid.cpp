/*
 * Makes random identifiers and writes them as text. CreateUnique fills all 16 bytes with random
 * data first and then overwrites the six bits that carry version and variant.
 */
#include "host/moxcore/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace moxcore::utility {

namespace {

void FillRandom(std::uint8_t* bytes, std::size_t size) {
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it has.
    while (got < size) {
        const ssize_t n = ::getrandom(bytes + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == size) return;
    // No kernel randomness: fall back to the library's source.
    std::random_device device;
    for (; got < size; ++got) bytes[got] = static_cast<std::uint8_t>(device());
}

}  // namespace

Guid Guid::CreateUnique() {
    Guid g;
    FillRandom(g.mBytes.data(), g.mBytes.size());
    g.mBytes[6] = static_cast<std::uint8_t>((g.mBytes[6] & 0x0F) | 0x40);  // version 4
    // The top two bits become 10: 0xFF turns into 0xBF and 0x00 into 0x80.
    g.mBytes[8] = static_cast<std::uint8_t>((g.mBytes[8] & 0x3F) | 0x80);  // variant 10
    return g;
}

UTF16String Guid::AsString() const {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    UTF16String text;
    text.reserve(36);
    for (std::size_t i = 0; i < mBytes.size(); ++i) {
        // Dashes before these bytes split the 16 into groups of 4, 2, 2, 2 and 6.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back(u'-');
        text.push_back(kHex[mBytes[i] >> 4]);
        text.push_back(kHex[mBytes[i] & 0x0F]);
    }
    return text;
}

bool Guid::IsNil() const {
    for (std::uint8_t b : mBytes)
        if (b != 0) return false;
    return true;
}

}  // namespace moxcore::utility

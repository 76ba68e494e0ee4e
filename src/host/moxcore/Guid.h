// Unique identifiers: random (version 4) UUIDs.
#pragma once

#include <array>
#include <cstdint>

#include "host/HostExport.h"
#include "host/moxcore/String.h"

namespace moxcore::utility {

class MOX_API Guid {
public:
    Guid() = default;  // the nil identifier
    // A new random identifier (122 random bits, version 4, RFC 4122 variant).
    static Guid CreateUnique();
    // The usual text form: 8-4-4-4-12 lower-case hexadecimal digits.
    UTF16String AsString() const;

    const std::array<std::uint8_t, 16>& Bytes() const { return mBytes; }
    bool IsNil() const;
    bool operator==(const Guid& other) const = default;

private:
    std::array<std::uint8_t, 16> mBytes{};
};

}  // namespace moxcore::utility

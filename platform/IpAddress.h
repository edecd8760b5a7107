#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// An IPv4 or IPv6 address. IPv4 addresses are held in their IPv6-mapped form
// (::ffff:a.b.c.d), so that one prefix rule covers both families and an IPv4
// peer matches a ban written either way.
struct IpAddress {
    std::array<uint8_t, 16> bytes{};

    // Whether it is an IPv4 address (held mapped).
    bool IsV4() const;
    static IpAddress FromV4(uint32_t hostOrder);
    bool operator==(const IpAddress& other) const { return bytes == other.bytes; }
};

// The two text conversions are the system's (posix/IpAddressText.cpp); the
// Windows client has no use for them and does not build them.

// Reads a dotted IPv4 address or an IPv6 address in any of its written forms
// (without brackets or a zone). False, and nothing changed, for anything else.
bool ParseIpAddress(const std::string& text, IpAddress& address);

// An IPv4 address dotted, any other in the shortest IPv6 form.
std::string FormatIpAddress(const IpAddress& address);

}  // namespace platform

/*
 * Stores and recognises IPv4 addresses inside a sixteen-byte address: FromV4 writes a fixed
 * twelve-byte prefix before the four address bytes, and IsV4 compares that same prefix.
 */
#include "platform/IpAddress.h"

#include <cstring>

namespace platform {
namespace {

constexpr std::array<uint8_t, 12> kV4MappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

bool IpAddress::IsV4() const {
    return std::memcmp(bytes.data(), kV4MappedPrefix.data(), kV4MappedPrefix.size()) == 0;
}

// The highest byte goes first: 0x01020304 fills bytes 12 to 15 with 1, 2, 3, 4.
IpAddress IpAddress::FromV4(uint32_t hostOrder) {
    IpAddress address;
    std::memcpy(address.bytes.data(), kV4MappedPrefix.data(), kV4MappedPrefix.size());
    address.bytes[12] = static_cast<uint8_t>(hostOrder >> 24);
    address.bytes[13] = static_cast<uint8_t>(hostOrder >> 16);
    address.bytes[14] = static_cast<uint8_t>(hostOrder >> 8);
    address.bytes[15] = static_cast<uint8_t>(hostOrder);
    return address;
}

}  // namespace platform

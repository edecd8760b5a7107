#include "platform/IpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace platform {
namespace {

constexpr std::array<uint8_t, 12> kV4MappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

bool IpAddress::IsV4() const {
    return std::memcmp(bytes.data(), kV4MappedPrefix.data(), kV4MappedPrefix.size()) == 0;
}

IpAddress IpAddress::FromV4(uint32_t hostOrder) {
    IpAddress address;
    std::memcpy(address.bytes.data(), kV4MappedPrefix.data(), kV4MappedPrefix.size());
    address.bytes[12] = static_cast<uint8_t>(hostOrder >> 24);
    address.bytes[13] = static_cast<uint8_t>(hostOrder >> 16);
    address.bytes[14] = static_cast<uint8_t>(hostOrder >> 8);
    address.bytes[15] = static_cast<uint8_t>(hostOrder);
    return address;
}

bool ParseIpAddress(const std::string& text, IpAddress& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        address = IpAddress::FromV4(ntohl(v4.s_addr));
        return true;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(address.bytes.data(), v6.s6_addr, address.bytes.size());
        return true;
    }
    return false;
}

std::string FormatIpAddress(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.IsV4()) {
        in_addr v4{};
        std::memcpy(&v4.s_addr, address.bytes.data() + 12, 4);
        inet_ntop(AF_INET, &v4, text, sizeof text);
    } else {
        in6_addr v6{};
        std::memcpy(v6.s6_addr, address.bytes.data(), address.bytes.size());
        inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
    return text;
}

}  // namespace platform

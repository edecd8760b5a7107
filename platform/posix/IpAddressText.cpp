// Addresses to and from text, by the system's own converters (POSIX).
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/IpAddress.h"

namespace platform {

// Tries IPv4 first, then IPv6, and writes address only on success. FromV4 takes the number in host
// byte order, hence the ntohl; the IPv6 bytes are copied as they are.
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
        // An IPv4 address has its four bytes at 12 to 15, already in network order, so no
        // conversion is needed.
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

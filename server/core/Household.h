#pragma once

#include <algorithm>

#include "platform/IpAddress.h"

namespace core {

// Whether two players' addresses count as one for --max-per-address: the
// same IPv4 address (one household behind its router), or the same /64 of
// IPv6, the share a network hands one household, whose machines pick their
// addresses in it at will (and change them every day).
inline bool SameHousehold(const platform::IpAddress& a, const platform::IpAddress& b) {
    constexpr int kIpv6NetworkBytes = 8;
    if (a.IsV4() || b.IsV4()) {
        return a == b;
    }
    return std::equal(a.bytes.begin(), a.bytes.begin() + kIpv6NetworkBytes, b.bytes.begin());
}

}  // namespace core

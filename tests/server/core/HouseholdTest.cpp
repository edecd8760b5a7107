#include "server/core/Household.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

platform::IpAddress Address(const std::string& text) {
    platform::IpAddress address;
    EXPECT_TRUE(platform::ParseIpAddress(text, address)) << text;
    return address;
}

// IPv4 addresses count one by one; IPv6 ones by their /64, and never as the
// same household as an IPv4 one.
TEST(Household, IsOneIpv4AddressOrOneIpv6Network) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"192.0.2.1", "192.0.2.1", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:1:2:3", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"2001:db8::1", "2001:db9::1", false},
        {"::ffff:192.0.2.1", "192.0.2.1", true},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.2", false},
        {"::ffff:192.0.2.1", "::ffff:0:0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameHousehold(Address(c.a), Address(c.b)), c.same) << c.a << " and " << c.b;
    }
}

}  // namespace
}  // namespace core

#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

// A host's first IPv4 address (network order), looked up on a worker that is
// waited for until the deadline at most: a lookup that does not answer in
// time is left to end on its own, writing into memory it shares with the
// caller by ownership. A numeric address is read at once. Used by ConnectTcp
// on every system.
enum class LookupOutcome { Found, NotFound, TimedOut };
LookupOutcome LookUpIpv4(const std::string& host, std::chrono::steady_clock::time_point deadline,
                         uint32_t* address);

}  // namespace platform

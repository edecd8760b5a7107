#include "platform/NameLookup.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

// The system's socket headers, from platform/posix/ or platform/win32/: the
// calls below are the same on both systems.
#include "SocketHeaders.h"

namespace platform {
namespace {

// The answer of a name lookup, shared with the worker that looks it up so
// that an abandoned worker writes into memory that still exists.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool found = false;
    uint32_t address = 0;
};

bool ReadDottedIpv4(const std::string& host, uint32_t* address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) != 1) {
        return false;
    }
    *address = parsed.s_addr;
    return true;
}

// Blocks for as long as the system's resolver takes.
bool LookUpIpv4Blocking(const std::string& host, uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answers = nullptr;
    const bool found = getaddrinfo(host.c_str(), nullptr, &hints, &answers) == 0 && answers;
    if (found) {
        *address = reinterpret_cast<sockaddr_in*>(answers->ai_addr)->sin_addr.s_addr;
    }
    if (answers) {
        freeaddrinfo(answers);
    }
    return found;
}

}  // namespace

LookupOutcome LookUpIpv4(const std::string& host, std::chrono::steady_clock::time_point deadline,
                         uint32_t* address) {
    if (ReadDottedIpv4(host, address)) {
        return LookupOutcome::Found;
    }
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host] {
            uint32_t found = 0;
            const bool ok = LookUpIpv4Blocking(host, &found);
            std::lock_guard lock(lookup->mutex);
            lookup->address = found;
            lookup->found = ok;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return LookupOutcome::NotFound;
    }
    std::unique_lock lock(lookup->mutex);
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        return LookupOutcome::TimedOut;
    }
    *address = lookup->address;
    return lookup->found ? LookupOutcome::Found : LookupOutcome::NotFound;
}

}  // namespace platform

#include "platform/NameLookup.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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

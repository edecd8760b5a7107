/*
 * Gives the calling thread its own network namespace and switches the loopback there by rewriting
 * the interface's flags.
 */
#include "tests/server/reliability/PrivateNetwork.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace reliability {

bool PrivateNetwork::Enter(std::string& why) {
    if (unshare(CLONE_NEWNET) != 0) {
        why = std::string("no network namespace of our own: ") + std::strerror(errno);
        return false;
    }
    // A new namespace starts with its loopback down.
    if (!SetLoopback(true)) {
        why = std::string("the private loopback does not come up: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Acts on the calling thread's current namespace, so without a successful Enter it would switch
// the host's loopback.
bool PrivateNetwork::SetLoopback(bool up) {
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // Setting replaces the whole flag word, so it is read first and only IFF_UP changes.
    bool done = ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags =
            static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        done = ioctl(control, SIOCSIFFLAGS, &request) == 0;
    }
    close(control);
    return done;
}

}  // namespace reliability

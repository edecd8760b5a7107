/*
 * Passes the listening on to the platform's socket and returns its result.
 */
#include "server/core/Listener.h"

namespace core {

bool Listener::Listen(uint16_t port, int backlog) {
    return socket_.Listen(port, backlog);
}

}  // namespace core

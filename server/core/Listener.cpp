#include "server/core/Listener.h"

namespace core {

bool Listener::Listen(uint16_t port) {
    return socket_.Listen(port, kBacklog);
}

}  // namespace core

/*
 * A socket crosses between threads through one locked slot, whose flag is raised before the holder
 * is woken, so that the woken thread finds the socket there.
 */
#include "server/net/Seat.h"

#include <utility>

namespace net {

void Seat::HandOver(platform::TcpSocket socket) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        handed_ = std::move(socket);
        waiting_.store(true);
    }
    if (const world::AvatarRef holder = holder_.lock()) {
        holder->Wake();
    }
}

bool Seat::TakeHandedOver(platform::TcpSocket& socket) {
    if (!waiting_.load()) {
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    waiting_.store(false);
    socket = std::move(handed_);
    return socket.IsValid();
}

}  // namespace net

#pragma once

#include <memory>
#include <mutex>

#include "platform/Tcp.h"
#include "server/world/Avatar.h"

namespace net {

// The place of a stored character in the world, which a new connection
// that proved the character's key may take over: the new connection's
// thread hands its socket here, and the thread that serves the character
// takes it and goes on with the same avatar on the new connection, closing
// the old one. Shared by that thread and PlayingNames (whose lock comes
// before this one); the avatar is only woken, never kept alive by the seat.
class Seat {
  public:
    explicit Seat(std::weak_ptr<world::Avatar> holder) : holder_(std::move(holder)) {}
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    // The new connection's side, under PlayingNames' lock: keeps the socket
    // (one handed before and not yet taken is closed: the later connection
    // is the player's) and wakes the holder.
    void HandOver(platform::TcpSocket socket);
    // The holder's side: the socket handed over since the last call, if any.
    bool TakeHandedOver(platform::TcpSocket& socket);
    // Whether a socket waits to be taken, without the lock's cost when none.
    bool HasHandedOver() const { return waiting_.load(); }

  private:
    const std::weak_ptr<world::Avatar> holder_;
    std::mutex lock_;
    platform::TcpSocket handed_;
    std::atomic<bool> waiting_{false};
};

}  // namespace net

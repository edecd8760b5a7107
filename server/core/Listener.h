#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Tcp.h"
#include "server/core/ClientList.h"

namespace core {

// The server's listening socket, its connected clients and its running flag.
// One per process; the accept thread runs while the flag is set.
class Listener {
  public:
    Listener() = default;
    virtual ~Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Listens on port on every local address, with room for `backlog`
    // connections waiting for the accept thread: a wave of players arriving
    // at once (after a restart, say) waits there for the next accept burst
    // instead of being dropped and retrying seconds later. False when the
    // port cannot be had (in use, or not allowed).
    bool Listen(uint16_t port, int backlog);

    // Clears the running flag: the accept thread stops every client and ends
    // after its current cycle.
    void Stop() { running_.store(false); }
    bool IsRunning() const { return running_.load(); }

    platform::TcpListener& Socket() { return socket_; }
    ClientList& Clients() { return clients_; }

  private:
    std::atomic<bool> running_{true};
    platform::TcpListener socket_;
    ClientList clients_;
};

}  // namespace core

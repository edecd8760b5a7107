#pragma once

#include <cstdint>

#include "platform/Tcp.h"
#include "platform/Thread.h"
#include "server/core/Listener.h"
#include "server/world/Character.h"

namespace core {

// The server's accept thread. Every cycle of at least kCycleMs it takes in
// every connection waiting (a Client with its own thread each) and deletes
// the clients whose thread has ended. When the listener stops it stops every
// client thread, deletes every client and ends.
class AcceptThread {
  public:
    static constexpr uint32_t kCycleMs = 300;

    explicit AcceptThread(Listener& listener) : listener_(listener) {}
    AcceptThread(const AcceptThread&) = delete;
    AcceptThread& operator=(const AcceptThread&) = delete;

    // Starts the thread on `thread`; false when it could not be started.
    static bool Start(Listener& listener, platform::Thread& thread);

    // The loop; the exit code 0.
    uint32_t Run();

  private:
    void AcceptBurst();
    void TakeIn(platform::TcpSocket socket);
    void Reap(bool waitForThreads);

    Listener& listener_;
    // Gives the characters their identifiers and drawn values; lives here,
    // where clients are created and deleted.
    world::CharacterFactory characters_;
};

}  // namespace core

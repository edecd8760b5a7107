#pragma once

#include <cstdint>

#include "platform/Tcp.h"
#include "platform/Thread.h"
#include "server/core/Listener.h"
#include "server/world/Character.h"

namespace core {

// The server's accept thread. Every cycle of at least kCycleMs it takes in
// the connections waiting (a Client with its own thread each), as many as
// kCycleMs allows, and deletes the clients whose thread has ended. When the
// listener stops it stops every client thread, deletes every client and ends.
class AcceptThread {
  public:
    static constexpr uint32_t kCycleMs = 300;
    static constexpr int kDefaultMaxPlayers = 1000;

    // A connection beyond maxPlayers connected clients is accepted and
    // closed at once, with a line that counts the refusals.
    explicit AcceptThread(Listener& listener, int maxPlayers = kDefaultMaxPlayers)
        : listener_(listener), maxPlayers_(maxPlayers) {}
    AcceptThread(const AcceptThread&) = delete;
    AcceptThread& operator=(const AcceptThread&) = delete;

    // Starts the thread on `thread`; false when it could not be started.
    static bool Start(Listener& listener, int maxPlayers, platform::Thread& thread);

    // The loop; the exit code 0.
    uint32_t Run();

  private:
    // Takes in the connections waiting, until none is or the cycle that
    // began at cycleStart has used its kCycleMs.
    void AcceptBurst(uint32_t cycleStart);
    void TakeIn(platform::TcpSocket socket);
    void Reap(bool waitForThreads);

    Listener& listener_;
    const int maxPlayers_;
    uint32_t refusedForLimit_ = 0;
    // Gives the characters their identifiers and drawn values; lives here,
    // where clients are created and deleted.
    world::CharacterFactory characters_;
};

}  // namespace core

#pragma once

#include <cstdint>

#include "platform/Tcp.h"
#include "platform/Thread.h"
#include "server/core/Listener.h"
#include "server/net/ClientThread.h"
#include "server/net/GwaSocketInfo.h"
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

    // What the operator may set about taking players in.
    struct Settings {
        // A connection beyond maxPlayers connected clients is accepted and
        // closed at once, with a line that counts the refusals.
        int maxPlayers = kDefaultMaxPlayers;
        // A player whose connection stays silent this long (cable pulled,
        // machine gone) is taken for gone.
        uint32_t deadPeerMs = net::GwaSocketInfo::kDeadPeerMs;
        // A connection that keeps up more requests a second than this is
        // closed as a flood.
        uint32_t requestsPerSecond = net::ClientThread::kRequestsPerSecond;
    };

    AcceptThread(Listener& listener, const Settings& settings)
        : listener_(listener), settings_(settings) {}
    AcceptThread(const AcceptThread&) = delete;
    AcceptThread& operator=(const AcceptThread&) = delete;

    // Starts the thread on `thread`; false when it could not be started.
    static bool Start(Listener& listener, const Settings& settings, platform::Thread& thread);

    // The loop; the exit code 0.
    uint32_t Run();

  private:
    // Takes in the connections waiting, until none is or the cycle that
    // began at cycleStart has used its kCycleMs.
    void AcceptBurst(uint32_t cycleStart);
    void TakeIn(platform::TcpSocket socket);
    void Reap(bool waitForThreads);

    Listener& listener_;
    const Settings settings_;
    uint32_t refusedForLimit_ = 0;
    // Gives the characters their identifiers and drawn values; lives here,
    // where clients are created and deleted.
    world::CharacterFactory characters_;
};

}  // namespace core

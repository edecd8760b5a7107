#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Tcp.h"
#include "platform/Thread.h"
#include "protocol/KeyProof.h"
#include "protocol/Messages.h"
#include "server/net/ClientThread.h"
#include "server/net/GwaSocketInfo.h"
#include "server/world/Avatar.h"

namespace core {

// Who a player proved to be. A guest (a client without a key, or one whose
// proof did not come in time) has none of it.
struct PlayerIdentity {
    bool keyed = false;
    protocol::PublicKey key{};
    std::string name;        // code page 932, as stored
    std::string foldedName;  // protocol::FoldName(name)
};

// One connected player: its avatar (with its character) and its connection,
// served by one client thread. Created on the accept thread when the
// connection is accepted and deleted there after the thread has ended.
class Client {
  public:
    // The exit code of a client thread that had to be stopped by force.
    static constexpr uint32_t kForcedExitCode = 2;
    // The console lines one client's thread may print in a second (under
    // --log-level all); the rest are counted in one "lines not shown" line.
    // A player walking, fighting and talking in a crowd prints a few dozen
    // (two for each request, one for much of the news); a peer that sends
    // all it may without being taken for a flood prints 400, with long
    // chat lines among them.
    static constexpr uint32_t kConsoleLinesPerSecond = 100;

    // Takes ownership of the character and the socket. The avatar is not in
    // the world yet: the client thread puts it there. A peer silent for about
    // deadPeerMs is taken for gone; one that keeps up more than
    // requestsPerSecond requests is closed as a flood. Its thread looks at
    // the news around it at most once every tickMs. `keeping` is the
    // character store its login reads and its thread saves through.
    Client(world::Character* character, platform::TcpSocket socket,
           uint32_t deadPeerMs = net::GwaSocketInfo::kDeadPeerMs,
           uint32_t requestsPerSecond = net::ClientThread::kRequestsPerSecond,
           uint32_t tickMs = net::ClientThread::kDefaultTickMs, const net::Keeping& keeping = {});
    // Takes the avatar out of the world (out of every sight list around) and
    // closes the connection. Call it only once the thread has ended.
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Starts the client thread on `thread`. False when no thread could be
    // started; then nothing runs.
    bool Start(platform::Thread& thread);

    // Tells the thread to end after its current pass, and wakes it.
    void Stop();
    // The operator's kick (or a ban's): the thread ends after its current
    // pass, as at a stop, a client that knows keys is sent RC_REFUSAL with
    // the code and the reason, and the connection is closed in order when
    // the client is deleted. A lingering character leaves at once. False
    // when the thread was already ending.
    bool Kick(uint8_t code = protocol::kRefusedKicked, const std::string& reason = kKickedText);
    bool WasKicked() const { return kicked_.load(); }
    // What a kicked player is told.
    static constexpr char kKickedText[] = "The server's operator closed your connection";
    // Whether the client is still served: false from the moment its thread
    // was told to end, or ended its connection itself, and while its
    // character lingers with its link dead (it holds no player's place).
    bool IsStaying() const { return running_.load() && !lingering_.load(); }
    bool IsLingering() const { return lingering_.load(); }
    // Whether not one message has come from the player since it connected.
    bool IsSilent() const;
    // Makes room in a full world for a newcomer, when the client is silent:
    // ends its thread as a kick does, counted apart. False when it was
    // already ending.
    bool GiveWay();
    bool GaveWay() const { return gaveWay_.load(); }

    // For a thread that did not end in time after Stop: shuts the connection
    // down so that a blocked send or receive returns at once; the thread then
    // ends on its own with kForcedExitCode, holding no lock.
    void ForceStop();

    uint16_t GetID() const { return avatar_->GetID(); }
    // False when the client could not get all it needs to be served (the
    // wake-up signal its thread waits on, with descriptors run out).
    bool IsComplete() const { return avatar_->Signal().IsValid(); }
    world::Avatar& GetAvatar() { return *avatar_; }
    const net::GwaSocketInfo& Connection() const { return connection_; }
    // The player's address and port; false for a connection that has none
    // (a socket pair in a test).
    // A takeover changes it, on the client thread.
    bool Peer(platform::IpAddress& address, uint16_t& port) const {
        std::lock_guard<std::mutex> hold(identityLock_);
        address = peerAddress_;
        port = peerPort_;
        return hasPeer_;
    }
    // When the connection was accepted (platform::NowMs).
    uint32_t AcceptedAt() const { return acceptedAt_; }

    // Set by the client thread once the player has proved its key; read by
    // the operator's commands on other threads.
    void SetIdentity(const PlayerIdentity& identity) {
        std::lock_guard<std::mutex> hold(identityLock_);
        identity_ = identity;
    }
    PlayerIdentity Identity() const {
        std::lock_guard<std::mutex> hold(identityLock_);
        return identity_;
    }

  private:
    uint32_t Run();

    world::AvatarRef avatar_;
    // Read from the socket before the connection takes it over, and again
    // from a connection handed over; under identityLock_.
    platform::IpAddress peerAddress_;
    uint16_t peerPort_ = 0;
    bool hasPeer_;
    net::GwaSocketInfo connection_;
    const uint32_t acceptedAt_;
    std::atomic<bool> running_{true};
    std::atomic<bool> forced_{false};
    std::atomic<bool> kicked_{false};
    std::atomic<bool> gaveWay_{false};
    std::atomic<bool> lingering_{false};
    // Set by Kick before it clears running_, read by the thread after.
    uint8_t farewellCode_ = 0;
    std::string farewell_;
    uint32_t requestsPerSecond_;
    uint32_t tickMs_;
    net::Keeping keeping_;
    // Guards the identity, the peer and the farewell.
    mutable std::mutex identityLock_;
    PlayerIdentity identity_;
};

}  // namespace core

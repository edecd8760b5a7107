/*
 * Runs one connected player from acceptance to deletion. Start puts Run on the player's own
 * thread, where a ClientThread serves the connection until it ends or running_ is cleared. Other
 * threads end it through Stop, Kick, GiveWay or ForceStop, which set their flags first and then
 * wake the avatar. The peer address, identity and farewell are shared between threads under
 * identityLock_.
 */
#include "server/core/Client.h"

#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "protocol/Messages.h"
#include "server/net/ClientThread.h"

namespace core {

// The peer must be read before the socket is moved into connection_; members initialize in their
// declaration order, not the order written here.
Client::Client(world::Character* character, platform::TcpSocket socket, uint32_t deadPeerMs,
               uint32_t requestsPerSecond, uint32_t tickMs, const net::Keeping& keeping)
    : avatar_(world::Avatar::Create(character)),
      hasPeer_(socket.Peer(peerAddress_, peerPort_)),
      connection_(std::move(socket), deadPeerMs),
      acceptedAt_(platform::NowMs()),
      requestsPerSecond_(requestsPerSecond),
      tickMs_(tickMs),
      keeping_(keeping) {}

Client::~Client() {
    // Other threads may still hold the avatar from their last look; shared
    // ownership keeps it alive until they let it go, so no grace wait.
    avatar_->LeaveWorld(true);
    connection_.Destroy();
}

bool Client::Start(platform::Thread& thread) {
    return thread.Start([this] { return Run(); });
}

void Client::Stop() {
    running_.store(false);
    avatar_->Wake();
}

// The farewell is stored before kicked_ is set, so Run finds it complete once it sees the flag.
// The exchange gives true only to the call that actually cleared running_: a kick after Stop
// returns false.
bool Client::Kick(uint8_t code, const std::string& reason) {
    {
        std::lock_guard<std::mutex> hold(identityLock_);
        farewellCode_ = code;
        farewell_ = reason;
    }
    kicked_.store(true);
    const bool wasRunning = running_.exchange(false);
    avatar_->Wake();
    return wasRunning;
}

bool Client::IsSilent() const {
    for (int type = protocol::kFirstMessageType; type <= protocol::kLastMessageType; ++type) {
        if (connection_.Traffic().Received(static_cast<uint8_t>(type)) > 0) {
            return false;
        }
    }
    return true;
}

// MakeRoom counts a place as freed only on true; gaveWay_ stays set either way.
bool Client::GiveWay() {
    gaveWay_.store(true);
    const bool wasRunning = running_.exchange(false);
    avatar_->Wake();
    return wasRunning;
}

// forced_ goes first, so a thread ended by this Stop returns kForcedExitCode.
void Client::ForceStop() {
    forced_.store(true);
    Stop();
    connection_.Shutdown();
}

uint32_t Client::Run() {
    platform::ConsoleLimitThisThread("CharacterID:" + std::to_string(GetID()),
                                     kConsoleLinesPerSecond);
    net::ClientThread thread(this, *avatar_, connection_, running_, requestsPerSecond_, tickMs_,
                             keeping_);
    thread.ReportLinger(&lingering_, [this] {
        std::lock_guard<std::mutex> hold(identityLock_);
        hasPeer_ = connection_.Socket().Peer(peerAddress_, peerPort_);
    });
    thread.Run([this](const store::StoredCharacter& proved) {
        PlayerIdentity identity;
        identity.keyed = true;
        identity.key = proved.owner;
        identity.name = proved.name;
        identity.foldedName = proved.foldedName;
        SetIdentity(identity);
    });
    if (kicked_.load()) {
        std::string farewell;
        uint8_t code = 0;
        {
            // Copied out so that the lock is not held during SayFarewell.
            std::lock_guard<std::mutex> hold(identityLock_);
            farewell = farewell_;
            code = farewellCode_;
        }
        thread.SayFarewell(code, farewell.c_str());
    }
    return forced_.load() ? kForcedExitCode : 0;
}

}  // namespace core

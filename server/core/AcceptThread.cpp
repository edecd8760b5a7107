#include "server/core/AcceptThread.h"

#include <memory>
#include <utility>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "server/core/Client.h"

namespace core {

bool AcceptThread::Start(Listener& listener, const Settings& settings, platform::Thread& thread) {
    return thread.Start([&listener, settings] { return AcceptThread(listener, settings).Run(); });
}

uint32_t AcceptThread::Run() {
    while (listener_.IsRunning()) {
        const uint32_t cycleStart = platform::NowMs();
        AcceptBurst(cycleStart);
        Reap(false);
        const uint32_t spent = platform::NowMs() - cycleStart;
        if (spent < kCycleMs) {
            platform::SleepMs(kCycleMs - spent);
        }
    }
    listener_.Clients().StopAll();
    Reap(true);
    platform::ConsolePrint("AcceptThread exit :this=%p\n", static_cast<void*>(&listener_));
    return 0;
}

void AcceptThread::AcceptBurst(uint32_t cycleStart) {
    platform::TcpListener& socket = listener_.Socket();
    // A burst ends with the cycle's time even while connections keep coming:
    // players who come and go without pause would otherwise keep it going
    // for ever, and the ones who left would never be reaped, staying in the
    // world and holding a place until the server is full.
    while (platform::NowMs() - cycleStart < kCycleMs &&
           socket.PollAcceptable(0) == platform::Readiness::Ready) {
        platform::TcpSocket accepted = socket.Accept();
        if (!accepted.IsValid()) {
            // The connection stays waiting if the failure lasts (out of
            // descriptors, say): the next cycle tries again after its reap
            // instead of this one polling and failing without end.
            platform::ConsolePrint("accept:INVALID_SOCKET\n");
            return;
        }
        TakeIn(std::move(accepted));
    }
}

void AcceptThread::TakeIn(platform::TcpSocket socket) {
    int players = listener_.Clients().Count();
    if (players >= settings_.maxPlayers) {
        // Players who have left but are not reaped yet hold no place: a
        // newcomer arriving with a wave of departures is taken in.
        Reap(false);
        players = listener_.Clients().Count();
    }
    if (players >= settings_.maxPlayers) {
        ++refusedForLimit_;
        platform::ConsolePrint(
            "NewClient is Refused: the server is full (%d players, --max-players %d). Refused so "
            "far: %u\n",
            players, settings_.maxPlayers, refusedForLimit_);
        return;  // the socket closes here
    }
    world::Character* character = characters_.Create();
    if (!character) {
        platform::ConsolePrint("NewClient is Refused: every CharacterID is in use\n");
        return;  // the socket closes here
    }
    auto client = std::make_unique<Client>(character, std::move(socket), settings_.deadPeerMs,
                                           settings_.requestsPerSecond);
    if (!client->IsComplete()) {
        // Its thread would never hear of news around it.
        const uint16_t id = client->GetID();
        platform::ConsolePrint("NewClient is Refused: no descriptor left for it. Pointer=%p\n",
                               static_cast<void*>(client.get()));
        client.reset();  // closes the connection
        characters_.Release(id);
        return;
    }
    auto thread = std::make_unique<platform::Thread>();
    if (!client->Start(*thread)) {
        const uint16_t id = client->GetID();
        platform::ConsolePrint("NewClient is Refused: no thread could be started. Pointer=%p\n",
                               static_cast<void*>(client.get()));
        client.reset();  // closes the connection
        characters_.Release(id);
        return;
    }
    void* const address = client.get();
    const uint32_t handle = thread->Handle();
    const uint32_t id = thread->Id();
    listener_.Clients().Add(std::move(client), std::move(thread));
    platform::ConsolePrint("NewClient is Accepted Now!!! Pointer=%p ThreadHandle=%d ThreadID=%d\n",
                           address, handle, id);
}

void AcceptThread::Reap(bool waitForThreads) {
    listener_.Clients().Reap([this](uint16_t id) { characters_.Release(id); }, waitForThreads);
}

}  // namespace core

#include "server/core/AcceptThread.h"

#include <cstring>
#include <memory>
#include <utility>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/ServiceNotify.h"
#include "server/ConsoleText.h"
#include "server/core/Client.h"
#include "server/core/Household.h"

namespace core {

namespace {

// The operator's name for the way a connection ended; false for none.
bool ClosureOf(net::ConnectionEnd end, ops::Closure& closure) {
    switch (end) {
        case net::ConnectionEnd::Orderly:
            closure = ops::Closure::Orderly;
            return true;
        case net::ConnectionEnd::Reset:
            closure = ops::Closure::Reset;
            return true;
        case net::ConnectionEnd::Stalled:
            closure = ops::Closure::Stalled;
            return true;
        case net::ConnectionEnd::DeadPeer:
            closure = ops::Closure::DeadPeer;
            return true;
        case net::ConnectionEnd::Flooding:
            closure = ops::Closure::Flooding;
            return true;
        case net::ConnectionEnd::Open:
            break;
    }
    return false;
}

}  // namespace

AcceptThread::AcceptThread(Listener& listener, const Settings& settings)
    : listener_(listener), settings_(settings), startedAt_(platform::NowMs()) {}

bool AcceptThread::Start(Listener& listener, const Settings& settings, platform::Thread& thread) {
    // Healthy from the moment the thread is asked to run, not from when it is
    // first scheduled: the endpoint may already be answering, and a probe must
    // not take a server that is starting for one that is stopping.
    if (settings.board) {
        settings.board->SetAccepting(true);
    }
    if (thread.Start([&listener, settings] { return AcceptThread(listener, settings).Run(); })) {
        return true;
    }
    if (settings.board) {
        settings.board->SetAccepting(false);
    }
    return false;
}

uint32_t AcceptThread::Run() {
    while (listener_.IsRunning()) {
        const uint32_t cycleStart = platform::NowMs();
        const bool accepting = AcceptBurst(cycleStart);
        Reap(false);
        SnapshotWhenDue();
        // A cycle that comes round tells the service manager's watchdog the
        // server lives; a held or deadlocked one lets it restart the server.
        platform::NotifyWatchdog();
        if (accepting) {
            AcceptUntilCycleEnd(cycleStart);
        } else {
            SleepUntilCycleEnd(cycleStart);
        }
    }
    if (settings_.board) {
        settings_.board->SetAccepting(false);
    }
    listener_.Clients().StopAll();
    Reap(true);
    platform::ConsoleEvent(console::kAcceptThreadExit, static_cast<void*>(&listener_));
    return 0;
}

void AcceptThread::AcceptUntilCycleEnd(uint32_t cycleStart) {
    platform::TcpListener& socket = listener_.Socket();
    for (;;) {
        const uint32_t spent = platform::NowMs() - cycleStart;
        if (spent >= kCycleMs) {
            return;
        }
        const platform::Readiness readiness = socket.PollAcceptable(kCycleMs - spent);
        if (readiness == platform::Readiness::NotReady) {
            return;
        }
        if (readiness == platform::Readiness::Failed || !AcceptBurst(cycleStart)) {
            SleepUntilCycleEnd(cycleStart);
            return;
        }
    }
}

void AcceptThread::SleepUntilCycleEnd(uint32_t cycleStart) {
    const uint32_t spent = platform::NowMs() - cycleStart;
    if (spent < kCycleMs) {
        platform::SleepMs(kCycleMs - spent);
    }
}

bool AcceptThread::AcceptBurst(uint32_t cycleStart) {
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
            platform::ConsoleEvent(console::kAcceptFailed);
            AnnounceAccepted();
            return false;
        }
        TakeIn(std::move(accepted));
    }
    AnnounceAccepted();
    return true;
}

void AcceptThread::TakeIn(platform::TcpSocket socket) {
    if (IsBanned(socket) || IsOverAddressLimit(socket)) {
        return;  // the socket closes here
    }
    // Players who have left but are not reaped yet hold no place: a
    // newcomer arriving with a wave of departures is taken in at once, not
    // after their deletion.
    const int players = listener_.Clients().CountRunning();
    if (players >= settings_.maxPlayers && !MakeRoom()) {
        Refused(ops::Refusal::Full);
        platform::ConsoleEvent(
            console::kRefusedFull, players, settings_.maxPlayers,
            static_cast<unsigned>(tally_.refused[static_cast<int>(ops::Refusal::Full)]));
        return;  // the socket closes here
    }
    world::Character* character = characters_.Create();
    if (!character) {
        Refused(ops::Refusal::Full);
        platform::ConsoleEvent(console::kRefusedNoIdentifier);
        return;  // the socket closes here
    }
    auto client =
        std::make_unique<Client>(character, std::move(socket), settings_.deadPeerMs,
                                 settings_.requestsPerSecond, settings_.tickMs, settings_.keeping);
    if (!client->IsComplete()) {
        // Its thread would never hear of news around it.
        const uint16_t id = client->GetID();
        Refused(ops::Refusal::NoDescriptor);
        platform::ConsoleEvent(console::kRefusedNoDescriptor, static_cast<void*>(client.get()));
        client.reset();  // closes the connection
        characters_.Release(id);
        return;
    }
    auto thread = std::make_unique<platform::Thread>();
    if (!client->Start(*thread)) {
        const uint16_t id = client->GetID();
        Refused(ops::Refusal::NoThread);
        platform::ConsoleEvent(console::kRefusedNoThread, static_cast<void*>(client.get()));
        client.reset();  // closes the connection
        characters_.Release(id);
        return;
    }
    // The line waits for the end of the burst: a thread's identifier is
    // known once it runs, and waiting here for each new thread to be
    // scheduled would make a wave's accepts wait in turn while the players'
    // threads keep the processors busy.
    unannounced_.push_back({client.get(), thread.get()});
    listener_.Clients().Add(std::move(client), std::move(thread));
    ++tally_.accepted;
    // Those who left are deleted now, once the newcomer's thread runs (it
    // sends the record itself), rather than at the cycle's end: players who
    // come and go without pause would otherwise pile up faster than the
    // cycle reaps them, holding descriptors until none are left, and a pile
    // of thousands in one area costs the square of its size to delete while
    // no one is taken in. So at the limit, and whenever kReapPile have left.
    const int kept = listener_.Clients().Count();
    if (kept >= settings_.maxPlayers || kept - listener_.Clients().CountRunning() >= kReapPile) {
        Reap(false);
    }
}

bool AcceptThread::IsBanned(const platform::TcpSocket& socket) {
    platform::IpAddress address;
    uint16_t port = 0;
    ops::Ban ban;
    if (!settings_.bans || !socket.Peer(address, port) ||
        !settings_.bans->Find(address, platform::WallSeconds(), ban)) {
        return false;
    }
    Refused(ops::Refusal::Banned);
    platform::ConsoleEvent(
        console::kRefusedBanned, platform::FormatIpAddress(address).c_str(),
        static_cast<unsigned>(port), ban.prefix.Text().c_str(),
        static_cast<unsigned>(tally_.refused[static_cast<int>(ops::Refusal::Banned)]));
    return true;
}

bool AcceptThread::IsOverAddressLimit(const platform::TcpSocket& socket) {
    platform::IpAddress address;
    uint16_t port = 0;
    if (settings_.maxPerAddress == 0 || !socket.Peer(address, port)) {
        return false;
    }
    int connected = 0;
    listener_.Clients().ForEach([&](Client& client) {
        platform::IpAddress other;
        uint16_t otherPort = 0;
        if (client.IsStaying() && client.Peer(other, otherPort) && SameHousehold(address, other)) {
            ++connected;
        }
    });
    if (connected < settings_.maxPerAddress) {
        return false;
    }
    Refused(ops::Refusal::PerAddress);
    platform::ConsoleEvent(
        console::kRefusedPerAddress, platform::FormatIpAddress(address).c_str(),
        static_cast<unsigned>(port), connected, settings_.maxPerAddress,
        static_cast<unsigned>(tally_.refused[static_cast<int>(ops::Refusal::PerAddress)]));
    return true;
}

bool AcceptThread::MakeRoom() {
    const uint32_t now = platform::NowMs();
    Client* silent = nullptr;
    uint32_t longest = 0;
    listener_.Clients().ForEach([&](Client& client) {
        const uint32_t connectedFor = now - client.AcceptedAt();
        if (client.IsStaying() && connectedFor >= kSilentGraceMs && connectedFor >= longest &&
            client.IsSilent()) {
            silent = &client;
            longest = connectedFor;
        }
    });
    // Only this thread deletes clients, so the one found is still there.
    if (silent == nullptr || !silent->GiveWay()) {
        return false;
    }
    platform::ConsoleEvent(console::kGaveWay, silent->GetID(), static_cast<unsigned>(longest));
    return true;
}

void AcceptThread::AnnounceAccepted() {
    for (const Accepted& accepted : unannounced_) {
        platform::ConsoleEvent(console::kAccepted, accepted.client, accepted.thread->Handle(),
                               accepted.thread->Id());
    }
    unannounced_.clear();
}

void AcceptThread::Reap(bool waitForThreads) {
    AnnounceAccepted();
    listener_.Clients().Reap(
        [this](Client& client) {
            KeepCounts(client);
            characters_.Release(client.GetID());
        },
        waitForThreads);
}

void AcceptThread::KeepCounts(Client& client) {
    ops::Closure closure;
    if (client.WasKicked()) {
        ++tally_.closed[static_cast<int>(ops::Closure::Kicked)];
    } else if (client.GaveWay()) {
        ++tally_.closed[static_cast<int>(ops::Closure::Silent)];
    } else if (ClosureOf(client.Connection().End(), closure)) {
        ++tally_.closed[static_cast<int>(closure)];
    }
    tally_.AddTraffic(client.Connection().Traffic());
    world::Character::Summary c;
    client.GetAvatar().GetCharacter().GetSummary(c);
    tally_.deaths += c.deaths;
    tally_.revivals += c.revivals;
}

void AcceptThread::SnapshotWhenDue() {
    const uint32_t now = platform::NowMs();
    if (settings_.board && (snapshotSequence_ == 0 || now - lastSnapshotAt_ >= kSnapshotMs)) {
        TakeSnapshot(now);
    }
}

void AcceptThread::TakeSnapshot(uint32_t now) {
    auto snapshot = std::make_shared<ops::Snapshot>();
    snapshot->sequence = ++snapshotSequence_;
    snapshot->uptimeMs = now - startedAt_;
    ops::Counts& counts = snapshot->counts;
    counts = tally_;
    // Each character's lock is taken once, briefly, as any look of a
    // player around it does.
    listener_.Clients().ForEach([&](Client& client) {
        world::Character::Summary c;
        client.GetAvatar().GetCharacter().GetSummary(c);
        counts.AddTraffic(client.Connection().Traffic());
        counts.deaths += c.deaths;
        counts.revivals += c.revivals;
        ops::PlayerRow row;
        row.id = c.id;
        row.name.assign(c.name, strnlen(c.name, sizeof c.name));
        row.x = c.x;
        row.y = c.y;
        row.hp = c.hp;
        row.str = c.str;
        row.alive = c.alive;
        row.hidden = c.hidden;
        row.attackMode = c.attackMode;
        row.target = c.target;
        row.connectedMs = now - client.AcceptedAt();
        snapshot->players.push_back(std::move(row));
    });
    if (settings_.storeCounts) {
        snapshot->hasStore = true;
        snapshot->store = settings_.storeCounts();
    }
    const platform::ConsoleLineCounts console = platform::ConsoleCounts();
    counts.consoleWritten = console.written;
    counts.consoleDropped = console.dropped;

    const uint64_t requests = counts.ReceivedInAll();
    const uint32_t elapsed = snapshotSequence_ == 1 ? 0 : now - lastSnapshotAt_;
    ops::HistoryPoint point;
    point.players = static_cast<int>(snapshot->players.size());
    point.requestsPerSecond =
        elapsed > 0 ? static_cast<double>(requests - requestsAtLastSnapshot_) * 1000.0 / elapsed
                    : 0.0;
    history_.push_back(point);
    if (history_.size() > ops::Snapshot::kHistoryLength) {
        history_.pop_front();
    }
    snapshot->history.assign(history_.begin(), history_.end());
    requestsAtLastSnapshot_ = requests;
    lastSnapshotAt_ = now;
    settings_.board->Publish(std::move(snapshot));
}

}  // namespace core

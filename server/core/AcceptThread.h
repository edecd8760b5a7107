#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/Tcp.h"
#include "platform/Thread.h"
#include "server/core/Listener.h"
#include "server/net/ClientThread.h"
#include "server/net/GwaSocketInfo.h"
#include "server/ops/BanList.h"
#include "server/ops/Snapshot.h"
#include "server/ops/SnapshotBoard.h"
#include "server/store/Keeper.h"
#include "server/world/Character.h"

namespace core {

// The server's accept thread. It takes in each connection as it arrives (a
// Client with its own thread each), and every cycle of kCycleMs deletes the
// clients whose thread has ended. When the listener stops it stops every
// client thread, deletes every client and ends at the end of the cycle.
class AcceptThread {
  public:
    static constexpr uint32_t kCycleMs = 300;
    // Clients who have left, kept at most this many before the accept thread
    // deletes them between two newcomers instead of at the cycle's end.
    static constexpr int kReapPile = 64;
    static constexpr int kDefaultMaxPlayers = 1000;
    // Enough for a household behind one address, a family or a few friends
    // playing side by side, and too few to fill the world from one machine.
    static constexpr int kDefaultMaxPerAddress = 8;
    // With the world full, a connection that has sent nothing at all for
    // this long since it connected gives its place to a newcomer: the real
    // client names its character as soon as it has its record, so a player
    // who just came in is not taken for a silent one.
    static constexpr uint32_t kSilentGraceMs = 2000;
    // The operator's snapshot is taken at most this often.
    static constexpr uint32_t kSnapshotMs = 1000;

    // What the operator may set about taking players in.
    struct Settings {
        // A connection beyond maxPlayers connected clients is accepted and
        // closed at once, with a line that counts the refusals.
        int maxPlayers = kDefaultMaxPlayers;
        // A connection from an address (an IPv6 one by its /64, see
        // SameHousehold) that has maxPerAddress clients served already is
        // closed at once, as at a full world; 0: no limit. The server's
        // option gives kDefaultMaxPerAddress unless told otherwise.
        int maxPerAddress = 0;
        // A player whose connection stays silent this long (cable pulled,
        // machine gone) is taken for gone.
        uint32_t deadPeerMs = net::GwaSocketInfo::kDeadPeerMs;
        // A connection that keeps up more requests a second than this is
        // closed as a flood.
        uint32_t requestsPerSecond = net::ClientThread::kRequestsPerSecond;
        // Each player's thread looks at the news around it at most this
        // often (ms); 0: at every wake-up.
        uint32_t tickMs = net::ClientThread::kDefaultTickMs;
        // Where the snapshots for the operator's endpoint go; null when the
        // endpoint is off, and then none is taken.
        ops::SnapshotBoard* board = nullptr;
        // Connections from a banned address are closed at once; null: none is.
        ops::BanList* bans = nullptr;
        // The character store the players' threads read and save through;
        // empty with --db none.
        net::Keeping keeping;
        // The saving thread's counts for the snapshot (store::Keeper::Counts,
        // which takes only the keeper's lock); empty without a store.
        std::function<store::KeeperCounts()> storeCounts;
    };

    AcceptThread(Listener& listener, const Settings& settings);
    AcceptThread(const AcceptThread&) = delete;
    AcceptThread& operator=(const AcceptThread&) = delete;

    // Starts the thread on `thread`; false when it could not be started.
    static bool Start(Listener& listener, const Settings& settings, platform::Thread& thread);

    // The loop; the exit code 0.
    uint32_t Run();

  private:
    // Takes in the connections waiting, until none is or the cycle that
    // began at cycleStart has used its kCycleMs. False when an accept
    // failed: the connection stays waiting, for the next cycle to try again
    // after its reap, which may have given descriptors back.
    bool AcceptBurst(uint32_t cycleStart);
    // The rest of the cycle: waits on the listening socket and takes in each
    // connection as it comes, so a newcomer is not kept waiting for the
    // cycle's end; or, after a failed accept, only waits.
    void AcceptUntilCycleEnd(uint32_t cycleStart);
    void SleepUntilCycleEnd(uint32_t cycleStart);
    void TakeIn(platform::TcpSocket socket);
    // Whether the connection comes from a banned address; reported if so.
    bool IsBanned(const platform::TcpSocket& socket);
    // Whether its address has maxPerAddress clients already; reported if so.
    bool IsOverAddressLimit(const platform::TcpSocket& socket);
    // With the world full: ends the client that has been silent longest
    // since it connected, past kSilentGraceMs; false when there is none.
    bool MakeRoom();
    void Reap(bool waitForThreads);
    // Prints the accepted lines of the clients taken in since the last call.
    void AnnounceAccepted();
    void Refused(ops::Refusal why) { ++tally_.refused[static_cast<int>(why)]; }
    // Keeps what a leaving client counted, so that the totals never drop.
    void KeepCounts(Client& client);
    // Takes a snapshot for the board once kSnapshotMs have passed since the last.
    void SnapshotWhenDue();
    void TakeSnapshot(uint32_t now);

    Listener& listener_;
    const Settings settings_;
    const uint32_t startedAt_;
    // Connections taken in, refused and closed, and everything counted by
    // the clients already deleted.
    ops::Counts tally_;
    uint32_t lastSnapshotAt_ = 0;
    uint64_t snapshotSequence_ = 0;
    uint64_t requestsAtLastSnapshot_ = 0;
    std::deque<ops::HistoryPoint> history_;
    // Gives the characters their identifiers and drawn values; lives here,
    // where clients are created and deleted.
    world::CharacterFactory characters_;
    // Clients taken in whose accepted line is still to be printed. Their
    // threads belong to the client list, which only Reap (on this thread,
    // after AnnounceAccepted) deletes from.
    struct Accepted {
        const void* client;
        const platform::Thread* thread;
    };
    std::vector<Accepted> unannounced_;
};

}  // namespace core

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WakeSignal.h"
#include "protocol/Direction.h"
#include "server/world/Character.h"
#include "server/world/SyncCharaList.h"
#include "server/world/WorldBlock.h"

namespace world {

// A player's presence in the world: its Character, its sight list, and its
// place on a world block. A player is told of the characters that stand at
// most kSightDistance apart in X and in Y, up to the sight bound
// (SightBound()): after every EnterWorld, Step and LeaveWorld each sight list
// holds only characters in sight, and all of them while they are no more than
// the bound; two such players have each other in their lists. In a crowd
// beyond the bound the relation is no longer symmetric (A may be told of B
// while B is not told of A): each player is told first of one character on
// every occupied cell in sight, nearest first, then of the others nearest
// first, and is crowded: someone in sight is not in its list. A crowded
// player's list is brought up to date by its own thread (Refresh) when room
// is made in it (one in it left its sight) and when someone stepped within
// its sight; until then a full list stays as it is.
class Avatar : public std::enable_shared_from_this<Avatar> {
  public:
    // Takes ownership of the character and gives the avatar a sight list
    // holding only its own entry, with watch 1. It is on no block yet.
    static AvatarRef Create(Character* character);
    virtual ~Avatar();
    Avatar(const Avatar&) = delete;
    Avatar& operator=(const Avatar&) = delete;

    Character& GetCharacter() { return *character_; }
    // Asks the cache for what GetCharacter reads, ahead of a look's reading.
    void FetchCharacter() const { __builtin_prefetch(&character_); }
    uint16_t GetID() const { return id_; }
    SyncCharaList& SightList() { return sightList_; }

    // Puts the avatar on the block of its position and exchanges entries with
    // every character in sight; with self, its own entry is added once more.
    // Does nothing when it is already in the world.
    void EnterWorld(bool withSelf);
    // One block in `direction`, facing it, with the sight lists along the
    // new and the old edge updated on both sides. Refused (false, no lock
    // taken, nothing changed) when protocol::MayStep refuses it (the movement
    // range, or a value that names no direction), into a wall (Walls) and
    // while not in the world.
    // The players who lost sight of it are woken, and those who see it now
    // told of the step as by Change.
    bool Step(protocol::Direction direction);
    // Takes the avatar off its block and out of every sight list around (a
    // departure to (0, 0) for each, woken here), and them out of its own.
    // With self it also drops its own entry, and with it the reference the
    // avatar holds on itself: after that the avatar is
    // freed when its last holder lets it go.
    void LeaveWorld(bool withSelf);
    bool InWorld() const { return inWorld_.load(); }

    // Whether someone in sight is not in the sight list (the list is full,
    // or a Refresh is wanted).
    bool Crowded() const { return crowded_.load(); }
    // Whether the list should be brought up to date: room was made in it, or
    // someone stepped within its sight, while it was crowded. Set by other
    // threads, which then wake this one.
    bool WantsRefresh() const { return refreshWanted_.load(); }
    // Called by the avatar's own thread: under the block locks of its area,
    // makes its sight list the characters it would be told of now (one on
    // each occupied cell, nearest first, then the others nearest first, up
    // to the bound), telling those it is no longer told of as gone to (0, 0)
    // and the new ones as arrivals. Does nothing when not crowded.
    void Refresh();

    // Each avatar's client thread waits on this signal for news.
    platform::WakeSignal& Signal() { return signal_; }
    const platform::WakeSignal& Signal() const { return signal_; }
    void Wake();

    // The one way to change a character in the world, from any thread:
    // `change` calls the character's setters (each stamps its change time)
    // and gives whether it changed anything; if it did, every player who
    // sees this character (its own player too) is told, as TellWatchersOf
    // does. Gives what `change` gave. Call it with no lock held.
    template <typename Changes>
    bool Change(Changes&& change) {
        if (!change(*character_)) {
            return false;
        }
        const AvatarRef self = shared_from_this();
        TellWatchersOf(&self, 1, true);
        return true;
    }
    // Tells every player who sees one of the `count` changed avatars (its
    // watchers, itself included) that it changed: a note in that player's
    // sight list, which its next look reads, then its signal, where that is
    // not raised already; the changed ones' own signals only with
    // wakeChanged. Every note comes first, then each player's signal once: a
    // woken thread may take over this core before the last signal is
    // raised, and one that looks meanwhile (woken by someone else) finds its
    // notes there already. Call it with no lock held.
    static void TellWatchersOf(const AvatarRef* changed, size_t count, bool wakeChanged);

  private:
    friend class WorldBlock;
    explicit Avatar(Character* character);

    // MeetBlock tells the others on the block of this one and this one of
    // them (arrivals), as far as the lists have room. PartBlock takes them
    // out of sight, both ways: a departure to (toX, toY) where this one
    // went, and for this one a departure of each other to its block; the
    // others are kept in parted_ for WakeParted. Blocks outside the world
    // are skipped.
    // The rounds of meeting a block's characters: in the first, this one is
    // told of the first other on the block (so that every occupied cell in
    // sight shows a figure) and each other of this one while its list has
    // room; in the second, this one of the rest while it has room.
    enum class Round { First, Rest };
    // ownBlock: this one stands on it.
    void MeetBlock(int x, int y, Round round, bool ownBlock);
    void PartBlock(int x, int y, uint16_t toX, uint16_t toY);
    // Leaving the world: out of every list that holds it (a departure to
    // (0, 0), the others noted in parted_), and every other out of its own.
    void PartFromAll();
    // An entry of `seen` in watcher's list, and watcher among seen's
    // watchers. TellIfRoom only while the watcher's list has room; else the
    // watcher is crowded.
    static void Tell(Avatar& watcher, Avatar& seen, bool arrival = true);
    static void TellIfRoom(Avatar& watcher, Avatar& seen);
    // Takes seen out of watcher's list (a departure to (x, y), or without
    // news) and watcher out of seen's watchers; false when it was not there.
    static bool Untell(Avatar& watcher, Avatar& seen, bool depart, uint16_t x, uint16_t y);
    // Under the lock of the avatar's group: in or out of CrowdedIn.
    void BecomeCrowded();
    void NoLongerCrowded();
    // Room was made in this avatar's list: a crowded one wants a Refresh.
    void RoomMade();
    // Under the locked area: every crowded avatar (but this one) that sees
    // (x, y) wants a Refresh; the ones not asked yet are woken after the
    // locks (in parted_).
    void AskCrowdedAround(int x, int y);
    // Under the locks, after news for the other in its list: notes it in
    // parted_ to be woken after them, unless its signal is raised already.
    void WakeAfterLocks(Avatar& other);
    // Wakes the players noted in parted_: having lost this one from sight,
    // they are no longer among its watchers. Call it with no lock held.
    void WakeParted();

    std::unique_ptr<Character> character_;
    const uint16_t id_;
    SyncCharaList sightList_;
    platform::WakeSignal signal_;
    std::atomic<bool> inWorld_{false};
    // Changed under the lock of its group; see Crowded and WantsRefresh.
    std::atomic<bool> crowded_{false};
    std::atomic<bool> refreshWanted_{false};
    // The block's chain and the reference held on the block's behalf; both
    // change only under the block's lock.
    Avatar* nextOnBlock_ = nullptr;
    AvatarRef heldByBlock_;
    // Filled under the block locks of a step, an entry or a departure (the
    // players to wake), emptied by WakeParted after them; only the thread
    // moving this avatar touches it.
    std::vector<AvatarRef> parted_;
};

}  // namespace world

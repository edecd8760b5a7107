#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/RecursiveLock.h"
#include "protocol/Constants.h"
#include "server/world/Character.h"

namespace world {

// Characters within this many blocks in X and in Y are in sight.
inline constexpr int kSightDistance = protocol::kSightDistance;
// Copies and looks take at most this many entries of one list: more than the
// players a server takes in by default (1,000), so that in the biggest crowd
// it serves no one in sight is passed over.
inline constexpr int kCopyLimit = 1024;

// The sight bound: how many other characters one player is told of at most,
// its own entry apart. A crowd beyond it is told as room is made (Avatar).
// At most kCopyLimit - 1, so that a look sees every entry in sight; that
// default is more than the players a server takes in by default, so that by
// default every player is told of everyone in sight.
inline constexpr int kMaxSightBound = kCopyLimit - 1;
// Set before any player enters the world (the server's --sight-bound, or a
// test); clamped to 1..kMaxSightBound.
void SetSightBound(int bound);
int SightBound();

class Avatar;
// Every holder of an avatar shares its ownership: block entries, sight-list
// entries and the copies handed out by Copy and Look. An avatar therefore
// lives until the last thread that took it from a list lets it go.
using AvatarRef = std::shared_ptr<Avatar>;

// One entry of a Copy.
struct SightEntry {
    uint16_t characterId = 0;
    AvatarRef avatar;
};

// One entry of a Look: an entry of the list with news, reported in this
// order. It came into sight (arrived: where it stands and how it looks, as
// of this look, or as of its coming if it has gone again since); it left
// sight (departed: no avatar, and the cell it went to, (0, 0) when it left
// the world); some of its change times moved since the last look (never
// for a departure, whose other news no longer matter). The avatar is shared
// only with news of its chat, configuration, status or name, which are read
// from it after the look; empty otherwise.
struct LookEntry {
    uint16_t characterId = 0;
    AvatarRef avatar;
    bool watch = false;
    bool arrived = false;
    bool departed = false;
    bool positionChanged = false;
    bool chatChanged = false;
    bool configChanged = false;
    bool statusChanged = false;
    bool nameChanged = false;
    // The character's chat time this look saw: which line is the news.
    uint32_t chatTime = 0;
    Character::Appearance appearance{};
    // Where a position news tells the character stands.
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t departX = 0;
    uint16_t departY = 0;
};

// A player's sight list: the characters within kSightDistance of it that it
// is told of (at most SightBound() besides its own), in order of arrival,
// each with the change times seen at the last look; and its watchers, the
// players whose lists hold its owner, whom a change of the owner is noted
// for. The mover's thread changes other players' lists while their own
// threads look at them, so every operation takes the list's lock for its
// whole duration, but for MarkNews, which only sets an atomic bit that the
// look takes.
class SyncCharaList {
  public:
    // `owner`: the identifier of the list's own character, whose entry does
    // not count against the bound.
    explicit SyncCharaList(uint16_t owner = 0);
    virtual ~SyncCharaList();
    SyncCharaList(const SyncCharaList&) = delete;
    SyncCharaList& operator=(const SyncCharaList&) = delete;

    // Appends an entry with watch 0 whose seen times are the character's
    // change times of this moment; no check for an existing one. An arrival
    // is news at the next look (the list's own entry is not).
    // `hint`: what AddWatcher gave when this list's owner became a watcher
    // of the character, handed back by Remove and Depart.
    void Add(uint16_t id, AvatarRef avatar, bool arrival = true, uint16_t hint = kNoHint);
    // Removes the first entry with that identifier, if any, without news;
    // false when there was none. The entry's hint goes to *hint.
    bool Remove(uint16_t id, uint16_t* hint = nullptr);
    // Takes the first entry with that identifier out of sight: the next look
    // reports that it went to (x, y), once (after its arrival, if no look
    // has reported that yet), and drops it. The avatar is let go at once, so
    // a departed entry keeps nobody alive. Comings and goings of one
    // character between two looks fold into its first departure, told with
    // the last cell, and the arrival that may follow it. False when no entry
    // of it was in sight; its hint goes to *hint.
    bool Depart(uint16_t id, uint16_t x, uint16_t y, uint16_t* hint = nullptr);
    AvatarRef Find(uint16_t id);
    // Whether an entry of that character is in sight.
    bool Holds(uint16_t id);
    // Whether one more other character may be told: fewer than SightBound()
    // entries of others in sight. Without the lock: the count changes only
    // under the block locks of the area, which whoever asks holds.
    bool HasRoom() const;
    // The identifiers of the others in sight (not the owner), ascending.
    void OthersInSight(std::vector<uint16_t>& out);

    // The watchers: AddWatcher when `id`'s list gains an entry of the owner,
    // RemoveWatcher (its first record) when that entry goes. AddWatcher
    // gives where it keeps the record, a hint that makes RemoveWatcher
    // find it at once (kNoHint: none).
    static constexpr uint16_t kNoHint = 0x1fff;
    uint16_t AddWatcher(uint16_t id, Avatar* watcher);
    void RemoveWatcher(uint16_t id, uint16_t hint = kNoHint);
    // Appends every watcher to out (but one being deleted).
    void CopyWatchers(std::vector<AvatarRef>& out);
    // Notes the change of character `id` in every watcher's list (MarkNewsOnce)
    // under this list's lock, and appends to toWake those whose signal is
    // not raised yet, but `unwoken`: the only ones a raise would change.
    // A crowd's change takes a reference of the few that need one.
    void NoteWatchers(uint16_t id, const Avatar* unwoken, std::vector<AvatarRef>& toWake);
    int WatcherCount();
    // On the first entry with that identifier; false when there is none.
    bool SetWatch(uint16_t id, uint8_t flag);
    bool GetWatch(uint16_t id, uint8_t& flag);

    // Copy and Look fill out[0..n) (out holds kCopyLimit entries) and give n:
    // Copy from the first n entries, Look from those with news. The avatars in out stay shared
    // until the next call on the same array releases them (before taking the lock), or until the
    // caller resets them; keep one array per caller, starting empty.
    int Copy(SightEntry* out);
    // Notes that the character with that identifier changed: the next look
    // reads its change times. Safe from any thread, without the list's lock.
    void MarkNews(uint16_t id);
    // The same for a change of the character's change times (each stamped
    // by a sequentially consistent store, as Character's setters do) made
    // before the call: a note not taken yet is left unwritten, as the look
    // that takes it reads the change, so that a crowd's movers only read
    // the news words of most lists.
    void MarkNewsOnce(uint16_t id);
    // Gives the entries with news, in list order, among the first kCopyLimit:
    // for each entry noted by MarkNews since the last look, reads the
    // character's five change times and marks those that differ from the
    // ones seen, storing them as seen (an entry starts with the times of
    // the moment it was added). An arrival is reported once with
    // the character's appearance, and a departure once, after which its
    // entry is gone; Add and Depart note them. The characters of entries not
    // noted are not touched: whoever changes a character notes it for its
    // watchers (Avatar::Change).
    //
    // With a capacity below kCopyLimit (out holds that many), a look that
    // fills out stops there and sets *more: the news of the entries after
    // it are kept for the next look, which the caller makes at once. So a
    // player's thread needs room for a few entries, not for a crowd.
    int Look(LookEntry* out, int capacity = kCopyLimit, bool* more = nullptr);
    // Drops every entry, and the owner from the watchers of those it held.
    void RemoveAll();
    // For a player who starts afresh on a new connection with the character
    // where it stands (a takeover): every other character in sight is news
    // again as an arrival, unwatched, and the departures not told yet (of
    // characters that player was never told of) are dropped.
    void Retell();

    // Entries of characters in sight; the count of a moment, for checks and
    // tests.
    int Count();

  private:
    // The change times seen at the last look, while the character is in
    // sight; once it has left, what the next look tells instead.
    struct Seen {
        uint32_t position;
        uint32_t chat;
        uint32_t status;
        uint32_t config;
        uint32_t name;
    };
    struct Gone {
        Character::Appearance arrivedAs;  // when its arrival was not told yet
        uint16_t x;
        uint16_t y;
    };
    struct Entry {
        uint16_t characterId;
        // Kept in one word that moves as a whole when entries move.
        struct Marks {
            // Whether the player watches its status (the flag of its last
            // RC_WATCH_STATUS, as 0 or 1).
            uint16_t watch : 1;
            // Came into sight, and no look has told so yet.
            uint16_t arrived : 1;
            // Left sight, and no look has told so yet: the avatar is gone,
            // and `gone` holds what is told in place of the seen times. The
            // two share their bytes, so that a look runs over entries no
            // longer than before departures were kept.
            uint16_t departed : 1;
            // Where the character's watchers keep this list's owner
            // (AddWatcher).
            uint16_t watcherHint : 13;
        } marks;
        union {
            Seen seen;
            Gone gone;
        };
        AvatarRef avatar;
    };
    // A crowd's list holds the bound's worth of them.
    static_assert(sizeof(Entry) <= 40);
    using Holder = platform::LockHolder;

    // The first entry of a character in sight (not departed) with that
    // identifier.
    Entry* FindEntry(uint16_t id);
    // The index of the first entry from `from` on with that identifier,
    // departed or not; entries_.size() when there is none.
    size_t IndexOf(uint16_t id, size_t from) const;

    void EraseAt(size_t index);
    // Fills look from a noted entry; false when it has no news after all.
    static bool LookAt(Entry& entry, LookEntry& look);
    // Asks the cache for what LookAt reads of the entries at these indices:
    // the entry, its avatar, the character's change times. The other
    // players' threads have taken them out of this core's cache since the
    // last look, and read one after the other each would be waited for in
    // turn; asked for together, a level at a time, they come together.
    static constexpr size_t kFetchBatch = 16;
    void FetchAhead(const uint32_t* batch, size_t count) const;

    // One bit per identifier modulo kNewsBits. Two characters whose
    // identifiers share a bit only make a look read both: a note is never
    // lost, at most one is read in vain.
    static constexpr int kNewsBits = 4096;
    static constexpr int kBitsPerWord = 64;
    static constexpr int kNewsWords = kNewsBits / kBitsPerWord;
    static bool IsNoted(const uint64_t* taken, uint16_t id);
    // Moves the notes of MarkNews into taken (kNewsWords words), clearing
    // them; false when there were none.
    bool TakeNews(uint64_t* taken);

    // On cache lines of their own: every mover in sight writes them, and
    // what lies beside them (the owner's avatar and character, this list's
    // lock and vectors) is read by every look.
    alignas(64) std::atomic<uint64_t> news_[kNewsWords] = {};

    alignas(64) platform::RecursiveLock lock_;
    const uint16_t owner_;
    // Entries in sight (not departed) of others than the owner; changed
    // under the lock.
    std::atomic<int> others_{0};
    // In order of arrival. Capacity only grows, so once a list has held as
    // many entries as it ever will, adding and removing allocate nothing.
    std::vector<Entry> entries_;
    // The entries' identifiers, index for index: a mover looks its own up
    // in the lists of every player it leaves or meets, and in a crowd those
    // hold hundreds of entries; this is 2 bytes an entry to search, not
    // the entry's 40; and a look goes through them for the noted ones.
    std::vector<uint16_t> ids_;
    // The watchers, in no order, and their identifiers index for index. Not
    // shared: a watcher is here only while its own list holds an entry of
    // the owner (Avatar tells and untells both sides together, and a list
    // takes its owner out of the watchers of all it holds when it goes), so
    // it is alive, or being deleted and waiting for this list's lock.
    // A removed record is left empty (null, identifier 0) and its place
    // given to the next watcher (freeWatchers_), so that every record stays
    // where its hint says.
    std::vector<Avatar*> watchers_;
    std::vector<uint16_t> watcherIds_;
    std::vector<uint32_t> freeWatchers_;
};

}  // namespace world

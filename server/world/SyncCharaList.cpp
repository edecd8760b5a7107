#include "server/world/SyncCharaList.h"

#include <utility>

#include "server/world/Avatar.h"

namespace world {
namespace {

// Room for the avatars of a busy neighbourhood before the list first grows.
constexpr size_t kInitialCapacity = 32;

// Lets go of what the previous Copy or Look left in out. Those avatars may be
// the last references of players that have gone, so this runs before the
// list's lock is taken: freeing an avatar takes its own list's lock.
void ReleasePrevious(SightEntry* out) {
    for (int i = 0; i < kCopyLimit && out[i].avatar; ++i) {
        out[i].avatar.reset();
    }
}

// A look ends its entries with an identifier of 0 (no character has it) when
// there is room.
void ReleasePrevious(LookEntry* out) {
    for (int i = 0; i < kCopyLimit && out[i].characterId != 0; ++i) {
        out[i].avatar.reset();
    }
}

}  // namespace

SyncCharaList::SyncCharaList() {
    entries_.reserve(kInitialCapacity);
}

SyncCharaList::~SyncCharaList() = default;

SyncCharaList::Entry* SyncCharaList::FindEntry(uint16_t id) {
    for (Entry& entry : entries_) {
        if (entry.characterId == id) {
            return &entry;
        }
    }
    return nullptr;
}

void SyncCharaList::Add(uint16_t id, AvatarRef avatar) {
    // The entry starts out as seen at the moment it is added: coming into
    // sight is no news by itself, but any change from now on is, even one
    // made before this list's owner gets to its next look.
    Character::ChangeTimes now{};
    if (avatar) {
        avatar->GetCharacter().GetChangeTimes(now);
    }
    Holder hold(lock_);
    entries_.push_back(
        Entry{id, 0, now.position, now.chat, now.status, now.config, std::move(avatar)});
}

void SyncCharaList::Remove(uint16_t id) {
    // Declared before the lock holder so that it is released after the lock.
    AvatarRef removed;
    Holder hold(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->characterId == id) {
            removed = std::move(it->avatar);
            entries_.erase(it);
            return;
        }
    }
}

AvatarRef SyncCharaList::Find(uint16_t id) {
    Holder hold(lock_);
    const Entry* entry = FindEntry(id);
    return entry ? entry->avatar : nullptr;
}

bool SyncCharaList::SetWatch(uint16_t id, uint8_t flag) {
    Holder hold(lock_);
    Entry* entry = FindEntry(id);
    if (!entry) {
        return false;
    }
    entry->watch = flag;
    return true;
}

bool SyncCharaList::GetWatch(uint16_t id, uint8_t& flag) {
    Holder hold(lock_);
    const Entry* entry = FindEntry(id);
    if (!entry) {
        return false;
    }
    flag = entry->watch;
    return true;
}

int SyncCharaList::Copy(SightEntry* out) {
    ReleasePrevious(out);
    Holder hold(lock_);
    int count = 0;
    for (const Entry& entry : entries_) {
        if (count == kCopyLimit) {
            break;
        }
        out[count].characterId = entry.characterId;
        out[count].avatar = entry.avatar;
        ++count;
    }
    return count;
}

void SyncCharaList::MarkNews(uint16_t id) {
    const int bit = id % kNewsBits;
    // Release: the change this note stands for is seen by the look that
    // takes it.
    news_[bit / kBitsPerWord].fetch_or(uint64_t{1} << (bit % kBitsPerWord),
                                       std::memory_order_release);
}

bool SyncCharaList::IsNoted(const uint64_t* taken, uint16_t id) {
    const int bit = id % kNewsBits;
    return (taken[bit / kBitsPerWord] >> (bit % kBitsPerWord) & 1) != 0;
}

void SyncCharaList::TakeNews(uint64_t* taken) {
    for (int i = 0; i < kNewsWords; ++i) {
        // Cleared before the change times are read: a change noted after
        // this sets its bit again and is read at the next look. Words without
        // notes are only read, so they stay shared with the other cores.
        taken[i] = news_[i].load(std::memory_order_relaxed) != 0
                       ? news_[i].exchange(0, std::memory_order_acquire)
                       : 0;
    }
}

int SyncCharaList::Look(LookEntry* out) {
    ReleasePrevious(out);
    Holder hold(lock_);
    uint64_t noted[kNewsWords];
    TakeNews(noted);
    int count = 0;
    int looked = 0;
    for (Entry& entry : entries_) {
        if (looked++ == kCopyLimit) {
            break;
        }
        if (!IsNoted(noted, entry.characterId) && entry.seenPositionTime != 0) {
            continue;
        }
        Character::ChangeTimes now;
        entry.avatar->GetCharacter().GetChangeTimes(now);
        const bool firstLook = entry.seenPositionTime == 0;
        LookEntry& look = out[count];
        look.positionChanged = now.position != entry.seenPositionTime;
        look.chatChanged = now.chat != entry.seenChatTime;
        look.chatTime = now.chat;
        look.configChanged = now.config != entry.seenConfigTime;
        look.statusChanged = now.status != entry.seenStatusTime;
        entry.seenPositionTime = now.position;
        entry.seenChatTime = now.chat;
        entry.seenConfigTime = now.config;
        entry.seenStatusTime = now.status;
        if (firstLook || !(look.positionChanged || look.chatChanged || look.configChanged ||
                           look.statusChanged)) {
            continue;
        }
        look.characterId = entry.characterId;
        look.watch = entry.watch != 0;
        look.avatar = entry.avatar;
        ++count;
    }
    if (count < kCopyLimit) {
        out[count].characterId = 0;
    }
    return count;
}

void SyncCharaList::RemoveAll() {
    // Every entry goes, not only the first kCopyLimit; the references are
    // released after the lock, for the reason given at ReleasePrevious.
    std::vector<Entry> removed;
    {
        Holder hold(lock_);
        removed.swap(entries_);
    }
}

int SyncCharaList::Count() {
    Holder hold(lock_);
    return static_cast<int>(entries_.size());
}

}  // namespace world

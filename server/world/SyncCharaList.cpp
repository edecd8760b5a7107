#include "server/world/SyncCharaList.h"

#include <algorithm>
#include <cstddef>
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
        if (entry.characterId == id && !entry.departed) {
            return &entry;
        }
    }
    return nullptr;
}

void SyncCharaList::Add(uint16_t id, AvatarRef avatar, bool arrival) {
    // The entry starts out as seen at the moment it is added: the arrival
    // tells where the character stands and how it looks, and any change
    // from now on is news too, even one made before this list's owner gets
    // to its next look.
    Character::ChangeTimes now{};
    Character::Appearance looks{};
    if (avatar) {
        avatar->GetCharacter().GetChangeTimes(now);
        if (arrival) {
            avatar->GetCharacter().GetAppearance(looks);
        }
    }
    Holder hold(lock_);
    entries_.push_back(Entry{id, 0, arrival, false, 0, 0, looks, now.position, now.chat, now.status,
                             now.config, std::move(avatar)});
    if (arrival) {
        MarkNews(id);
    }
}

void SyncCharaList::Remove(uint16_t id) {
    // Declared before the lock holder so that it is released after the lock.
    AvatarRef removed;
    Holder hold(lock_);
    if (Entry* entry = FindEntry(id)) {
        removed = std::move(entry->avatar);
        entries_.erase(entries_.begin() + (entry - entries_.data()));
    }
}

void SyncCharaList::Depart(uint16_t id, uint16_t x, uint16_t y) {
    AvatarRef removed;
    Holder hold(lock_);
    Entry* entry = FindEntry(id);
    if (entry == nullptr) {
        return;
    }
    removed = std::move(entry->avatar);
    entry->departed = true;
    entry->departX = x;
    entry->departY = y;
    MarkNews(id);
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
        if (entry.departed) {
            continue;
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

bool SyncCharaList::LookAt(Entry& entry, bool noted, LookEntry& look) {
    if (entry.departed) {
        look.characterId = entry.characterId;
        look.avatar.reset();
        look.watch = false;
        look.arrived = entry.arrived;
        look.appearance = entry.arrivedAs;
        look.departed = true;
        look.departX = entry.departX;
        look.departY = entry.departY;
        look.positionChanged = look.chatChanged = look.configChanged = look.statusChanged = false;
        return true;
    }
    if (!noted && entry.seenPositionTime != 0) {
        return false;
    }
    Character& character = entry.avatar->GetCharacter();
    Character::ChangeTimes now;
    character.GetChangeTimes(now);
    const bool firstLook = entry.seenPositionTime == 0;
    look.arrived = entry.arrived;
    look.departed = false;
    // An arrival tells where the character stands now, which covers any
    // step it made since it came into sight.
    look.positionChanged = !look.arrived && now.position != entry.seenPositionTime;
    look.chatChanged = now.chat != entry.seenChatTime;
    look.chatTime = now.chat;
    look.configChanged = now.config != entry.seenConfigTime;
    look.statusChanged = now.status != entry.seenStatusTime;
    entry.seenPositionTime = now.position;
    entry.seenChatTime = now.chat;
    entry.seenConfigTime = now.config;
    entry.seenStatusTime = now.status;
    if (look.arrived) {
        entry.arrived = false;
        character.GetAppearance(look.appearance);
    } else if (firstLook || !(look.positionChanged || look.chatChanged || look.configChanged ||
                              look.statusChanged)) {
        return false;
    }
    look.characterId = entry.characterId;
    look.watch = entry.watch != 0;
    look.avatar = entry.avatar;
    return true;
}

int SyncCharaList::Look(LookEntry* out) {
    ReleasePrevious(out);
    Holder hold(lock_);
    uint64_t noted[kNewsWords];
    TakeNews(noted);
    int count = 0;
    const size_t looked = std::min(entries_.size(), static_cast<size_t>(kCopyLimit));
    bool anyDeparted = false;
    for (size_t i = 0; i < looked; ++i) {
        Entry& entry = entries_[i];
        if (LookAt(entry, IsNoted(noted, entry.characterId), out[count])) {
            anyDeparted = anyDeparted || entry.departed;
            ++count;
        }
    }
    // The departures just reported are gone; later entries keep their order.
    if (anyDeparted) {
        const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(looked);
        entries_.erase(std::remove_if(entries_.begin(), end,
                                      [](const Entry& entry) { return entry.departed; }),
                       end);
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
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const Entry& entry) { return !entry.departed; }));
}

}  // namespace world

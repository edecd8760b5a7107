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
void ReleasePrevious(LookEntry* out, int capacity) {
    for (int i = 0; i < capacity && out[i].characterId != 0; ++i) {
        out[i].avatar.reset();
    }
}

std::atomic<int> gSightBound{kMaxSightBound};

}  // namespace

void SetSightBound(int bound) {
    gSightBound.store(std::clamp(bound, 1, kMaxSightBound));
}

int SightBound() {
    return gSightBound.load(std::memory_order_relaxed);
}

SyncCharaList::SyncCharaList(uint16_t owner) : owner_(owner) {
    entries_.reserve(kInitialCapacity);
    ids_.reserve(kInitialCapacity);
}

SyncCharaList::~SyncCharaList() = default;

// The index of the first of ids[from..size) equal to id; size when none.
// Compared a chunk at a time with no way out inside, which the compiler
// turns into vector compares.
static size_t IndexOfId(const uint16_t* ids, size_t size, uint16_t id, size_t from) {
    constexpr size_t kChunk = 16;
    size_t i = from;
    for (; i + kChunk <= size; i += kChunk) {
        bool any = false;
        for (size_t k = 0; k < kChunk; ++k) {
            any |= ids[i + k] == id;
        }
        if (any) {
            break;
        }
    }
    for (; i < size; ++i) {
        if (ids[i] == id) {
            return i;
        }
    }
    return size;
}

size_t SyncCharaList::IndexOf(uint16_t id, size_t from) const {
    return IndexOfId(ids_.data(), ids_.size(), id, from);
}

void SyncCharaList::EraseAt(size_t index) {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(index));
}

SyncCharaList::Entry* SyncCharaList::FindEntry(uint16_t id) {
    for (size_t i = IndexOf(id, 0); i < entries_.size(); i = IndexOf(id, i + 1)) {
        if (!entries_[i].marks.departed) {
            return &entries_[i];
        }
    }
    return nullptr;
}

void SyncCharaList::Add(uint16_t id, AvatarRef avatar, bool arrival, uint16_t hint) {
    // The entry starts out as seen at the moment it is added: the arrival
    // tells where the character stands and how it looks, and any change
    // from now on is news too, even one made before this list's owner gets
    // to its next look.
    Character::ChangeTimes now{};
    if (avatar) {
        avatar->GetCharacter().GetChangeTimes(now);
    }
    Entry entry{};
    entry.characterId = id;
    entry.marks.arrived = arrival;
    entry.marks.watcherHint = hint;
    entry.seen = Seen{now.position, now.chat, now.status, now.config, now.name};
    entry.avatar = std::move(avatar);
    Holder hold(lock_);
    entries_.push_back(std::move(entry));
    ids_.push_back(id);
    if (id != owner_) {
        others_.store(others_.load() + 1);
    }
    if (arrival) {
        MarkNews(id);
    }
}

bool SyncCharaList::Remove(uint16_t id, uint16_t* hint) {
    // Declared before the lock holder so that it is released after the lock.
    AvatarRef removed;
    Holder hold(lock_);
    Entry* entry = FindEntry(id);
    if (entry == nullptr) {
        return false;
    }
    if (hint != nullptr) {
        *hint = entry->marks.watcherHint;
    }
    removed = std::move(entry->avatar);
    EraseAt(static_cast<size_t>(entry - entries_.data()));
    if (id != owner_) {
        others_.store(others_.load() - 1);
    }
    return true;
}

bool SyncCharaList::Depart(uint16_t id, uint16_t x, uint16_t y, uint16_t* hint) {
    AvatarRef removed;
    Holder hold(lock_);
    // One pass finds the entry in sight and an earlier departure not told
    // yet, if any.
    Entry* entry = nullptr;
    Entry* earlier = nullptr;
    for (size_t i = IndexOf(id, 0); i < entries_.size(); i = IndexOf(id, i + 1)) {
        Entry& candidate = entries_[i];
        if (!candidate.marks.departed) {
            entry = &candidate;
            break;
        }
        earlier = &candidate;
    }
    if (entry == nullptr) {
        return false;
    }
    if (id != owner_) {
        others_.store(others_.load() - 1);
    }
    if (hint != nullptr) {
        *hint = entry->marks.watcherHint;
    }
    // Gone again before any look told of the last departure (so the entry
    // leaving now is an arrival no look has told of either): the earlier
    // departure is told with this one's cell, and this entry goes without
    // news. So a character that keeps stepping in and out of sight between
    // two looks holds at most two entries, and the player learns where it
    // went last.
    if (earlier != nullptr) {
        earlier->gone.x = x;
        earlier->gone.y = y;
        removed = std::move(entry->avatar);
        EraseAt(static_cast<size_t>(entry - entries_.data()));
        return true;
    }
    // An arrival no look has told yet is told as the character looks now,
    // as it leaves.
    Gone gone{Character::Appearance{}, x, y};
    if (entry->marks.arrived && entry->avatar) {
        entry->avatar->GetCharacter().GetAppearance(gone.arrivedAs);
    }
    removed = std::move(entry->avatar);
    entry->marks.departed = true;
    entry->gone = gone;
    MarkNews(id);
    return true;
}

void SyncCharaList::Retell() {
    Holder hold(lock_);
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].marks.departed) {
            continue;
        }
        if (entries_[i].characterId != owner_) {
            entries_[i].marks.arrived = 1;
            entries_[i].marks.watch = 0;
            // A look reads only the noted entries.
            MarkNews(entries_[i].characterId);
        }
        if (kept != i) {
            entries_[kept] = std::move(entries_[i]);
            ids_[kept] = ids_[i];
        }
        ++kept;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(kept), ids_.end());
}

AvatarRef SyncCharaList::Find(uint16_t id) {
    Holder hold(lock_);
    const Entry* entry = FindEntry(id);
    return entry ? entry->avatar : nullptr;
}

bool SyncCharaList::Holds(uint16_t id) {
    Holder hold(lock_);
    return FindEntry(id) != nullptr;
}

bool SyncCharaList::HasRoom() const {
    return others_.load(std::memory_order_relaxed) < SightBound();
}

void SyncCharaList::OthersInSight(std::vector<uint16_t>& out) {
    out.clear();
    {
        Holder hold(lock_);
        for (const Entry& entry : entries_) {
            if (!entry.marks.departed && entry.characterId != owner_) {
                out.push_back(entry.characterId);
            }
        }
    }
    std::sort(out.begin(), out.end());
}

uint16_t SyncCharaList::AddWatcher(uint16_t id, Avatar* watcher) {
    Holder hold(lock_);
    size_t index = watchers_.size();
    if (freeWatchers_.empty()) {
        watchers_.push_back(watcher);
        watcherIds_.push_back(id);
    } else {
        index = freeWatchers_.back();
        freeWatchers_.pop_back();
        watchers_[index] = watcher;
        watcherIds_[index] = id;
    }
    return index < kNoHint ? static_cast<uint16_t>(index) : kNoHint;
}

void SyncCharaList::RemoveWatcher(uint16_t id, uint16_t hint) {
    Holder hold(lock_);
    const size_t size = watcherIds_.size();
    const size_t index =
        hint < size && watcherIds_[hint] == id ? hint : IndexOfId(watcherIds_.data(), size, id, 0);
    if (index == size) {
        return;
    }
    watchers_[index] = nullptr;
    watcherIds_[index] = 0;
    freeWatchers_.push_back(static_cast<uint32_t>(index));
}

void SyncCharaList::CopyWatchers(std::vector<AvatarRef>& out) {
    Holder hold(lock_);
    for (Avatar* watcher : watchers_) {
        // Empty for one whose last holder let it go: it is being deleted.
        AvatarRef held = watcher != nullptr ? watcher->weak_from_this().lock() : nullptr;
        if (held) {
            out.push_back(std::move(held));
        }
    }
}

void SyncCharaList::NoteWatchers(uint16_t id, const Avatar* unwoken,
                                 std::vector<AvatarRef>& toWake) {
    Holder hold(lock_);
    // Every watcher is alive while this lock is held: one being deleted
    // waits for it to take itself out (RemoveAll), so its list and signal are
    // still there. Only those to wake are held beyond the lock.
    for (Avatar* watcher : watchers_) {
        if (watcher == nullptr) {
            continue;
        }
        watcher->SightList().MarkNewsOnce(id);
        // Raised already: its thread's next look comes after this note (the
        // look lowers the signal first), as a raise would find too.
        if (watcher == unwoken || watcher->Signal().IsRaised()) {
            continue;
        }
        if (AvatarRef held = watcher->weak_from_this().lock()) {
            toWake.push_back(std::move(held));
        }
    }
}

int SyncCharaList::WatcherCount() {
    Holder hold(lock_);
    return static_cast<int>(watchers_.size() - freeWatchers_.size());
}

bool SyncCharaList::SetWatch(uint16_t id, uint8_t flag) {
    Holder hold(lock_);
    Entry* entry = FindEntry(id);
    if (!entry) {
        return false;
    }
    entry->marks.watch = flag != 0 ? 1 : 0;
    return true;
}

bool SyncCharaList::GetWatch(uint16_t id, uint8_t& flag) {
    Holder hold(lock_);
    const Entry* entry = FindEntry(id);
    if (!entry) {
        return false;
    }
    flag = entry->marks.watch;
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
        if (entry.marks.departed) {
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
    // Sequentially consistent, as the wake signal raised after it and the
    // look that takes it (platform/posix/WakeSignal.cpp says why): the
    // change this note stands for is seen by that look, or the raise after
    // it finds the signal lowered and raises it for the next.
    news_[bit / kBitsPerWord].fetch_or(uint64_t{1} << (bit % kBitsPerWord),
                                       std::memory_order_seq_cst);
}

void SyncCharaList::MarkNewsOnce(uint16_t id) {
    const int bit = id % kNewsBits;
    const uint64_t mask = uint64_t{1} << (bit % kBitsPerWord);
    std::atomic<uint64_t>& word = news_[bit / kBitsPerWord];
    // Found made: the look that takes the note clears it after this read, in
    // the one order of sequentially consistent operations, and so after the
    // change's stamp before it; the change times it reads then are new.
    if ((word.load(std::memory_order_seq_cst) & mask) == 0) {
        word.fetch_or(mask, std::memory_order_seq_cst);
    }
}

bool SyncCharaList::IsNoted(const uint64_t* taken, uint16_t id) {
    const int bit = id % kNewsBits;
    return (taken[bit / kBitsPerWord] >> (bit % kBitsPerWord) & 1) != 0;
}

bool SyncCharaList::TakeNews(uint64_t* taken) {
    uint64_t any = 0;
    for (int i = 0; i < kNewsWords; ++i) {
        // Cleared before the change times are read: a change noted after
        // this sets its bit again and is read at the next look. Words without
        // notes are only read, so they stay shared with the other cores.
        taken[i] = news_[i].load(std::memory_order_seq_cst) != 0
                       ? news_[i].exchange(0, std::memory_order_seq_cst)
                       : 0;
        any |= taken[i];
    }
    return any != 0;
}

bool SyncCharaList::LookAt(Entry& entry, LookEntry& look) {
    if (entry.marks.departed) {
        look.characterId = entry.characterId;
        look.avatar.reset();
        look.watch = false;
        look.arrived = entry.marks.arrived;
        look.appearance = entry.gone.arrivedAs;
        look.departed = true;
        look.departX = entry.gone.x;
        look.departY = entry.gone.y;
        look.positionChanged = look.chatChanged = look.configChanged = look.statusChanged =
            look.nameChanged = false;
        return true;
    }
    Character& character = entry.avatar->GetCharacter();
    Character::ChangeTimes now;
    character.GetChangeTimes(now);
    look.arrived = entry.marks.arrived;
    look.departed = false;
    // An arrival tells where the character stands now, which covers any
    // step it made since it came into sight.
    look.positionChanged = !look.arrived && now.position != entry.seen.position;
    if (look.positionChanged) {
        // A step made since the times were read is in the cell read here
        // (and its time with it), so the next look does not tell it again.
        character.GetPosition(look.x, look.y, now.position);
    }
    look.chatChanged = now.chat != entry.seen.chat;
    look.chatTime = now.chat;
    look.configChanged = now.config != entry.seen.config;
    look.statusChanged = now.status != entry.seen.status;
    // An arrival's name is asked for by the client that sees it.
    look.nameChanged = !look.arrived && now.name != entry.seen.name;
    entry.seen.position = now.position;
    entry.seen.chat = now.chat;
    entry.seen.config = now.config;
    entry.seen.status = now.status;
    entry.seen.name = now.name;
    if (look.arrived) {
        entry.marks.arrived = false;
        character.GetAppearance(look.appearance);
        entry.seen.position = look.appearance.positionTime;
    } else if (!(look.positionChanged || look.chatChanged || look.configChanged ||
                 look.statusChanged || look.nameChanged)) {
        return false;
    }
    look.characterId = entry.characterId;
    look.watch = entry.marks.watch != 0;
    // Shared only for the news that read more of the character than the
    // look did: a step, an arrival or a departure is told from the look
    // alone, and each reference a crowd's looks take and give back is a
    // write to the one counter that all of them share.
    if (look.chatChanged || look.configChanged || look.statusChanged || look.nameChanged) {
        look.avatar = entry.avatar;
    } else {
        look.avatar.reset();
    }
    return true;
}

void SyncCharaList::FetchAhead(const uint32_t* batch, size_t count) const {
    for (size_t b = 0; b < count; ++b) {
        const auto* entry = reinterpret_cast<const char*>(&entries_[batch[b]]);
        __builtin_prefetch(entry);
        __builtin_prefetch(entry + sizeof(Entry) - 1);
    }
    for (size_t b = 0; b < count; ++b) {
        if (const Avatar* avatar = entries_[batch[b]].avatar.get()) {
            avatar->FetchCharacter();
        }
    }
    for (size_t b = 0; b < count; ++b) {
        if (Avatar* avatar = entries_[batch[b]].avatar.get()) {
            avatar->GetCharacter().FetchChangeTimes();
        }
    }
}

int SyncCharaList::Look(LookEntry* out, int capacity, bool* more) {
    capacity = std::clamp(capacity, 1, kCopyLimit);
    ReleasePrevious(out, capacity);
    Holder hold(lock_);
    uint64_t noted[kNewsWords];
    const bool anyNoted = TakeNews(noted);
    int count = 0;
    // Nothing noted, nothing to tell.
    const size_t looked = anyNoted ? std::min(entries_.size(), static_cast<size_t>(kCopyLimit)) : 0;
    size_t end = looked;  // the entries this look went through
    size_t firstDeparted = looked;
    // Comings and goings are noted as they happen (Add, Depart), so only
    // the noted entries are read: the identifiers, 2 bytes an entry, are
    // gone through, and a crowd's list of mostly quiet entries is not.
    // They are read a batch at a time, fetched ahead (FetchAhead).
    uint32_t batch[kFetchBatch];
    for (size_t from = 0; from < looked && end == looked;) {
        size_t batched = 0;
        // Without a branch on the notes, which fall at random.
        for (; from < looked && batched < kFetchBatch; ++from) {
            batch[batched] = static_cast<uint32_t>(from);
            batched += IsNoted(noted, ids_[from]) ? 1 : 0;
        }
        FetchAhead(batch, batched);
        for (size_t b = 0; b < batched; ++b) {
            const size_t i = batch[b];
            if (count == capacity) {
                // Out is full: this entry and the noted ones after it are
                // the next look's, noted again for it.
                end = i;
                if (more != nullptr) {
                    *more = true;
                }
                break;
            }
            Entry& entry = entries_[i];
            if (LookAt(entry, out[count])) {
                if (entry.marks.departed && firstDeparted == looked) {
                    firstDeparted = i;
                }
                ++count;
            }
        }
    }
    // The noted entries this look did not reach keep their news for the next.
    for (size_t k = end; anyNoted && k < entries_.size(); ++k) {
        if (IsNoted(noted, ids_[k])) {
            MarkNews(ids_[k]);
        }
    }
    // The departures just reported are gone; later entries keep their order.
    if (firstDeparted < end) {
        size_t kept = firstDeparted;
        for (size_t i = firstDeparted; i < end; ++i) {
            if (entries_[i].marks.departed) {
                continue;
            }
            if (kept != i) {
                entries_[kept] = std::move(entries_[i]);
                ids_[kept] = ids_[i];
            }
            ++kept;
        }
        const auto from = static_cast<std::ptrdiff_t>(kept);
        const auto to = static_cast<std::ptrdiff_t>(end);
        entries_.erase(entries_.begin() + from, entries_.begin() + to);
        ids_.erase(ids_.begin() + from, ids_.begin() + to);
    }
    if (count < capacity) {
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
        ids_.clear();
        others_.store(0);
    }
    // One list's lock at a time; the owner's own entry among them too.
    for (const Entry& entry : removed) {
        if (entry.avatar) {
            entry.avatar->SightList().RemoveWatcher(owner_, entry.marks.watcherHint);
        }
    }
}

int SyncCharaList::Count() {
    Holder hold(lock_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) {
        return !entry.marks.departed;
    }));
}

}  // namespace world

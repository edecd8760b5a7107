/*
 * Keeps remote characters in a fixed array, with entryOf_ mapping each identifier to its entry.
 * Give and Release change the map, the used flag and inUse_ together, so the three agree. Released
 * entries keep their Chara for reuse, while Clear destroys them.
 */
#include "client/app/RemotePool.h"

#include "client/characters/Chara.h"
#include "client/characters/SpriteSet.h"
#include "client/panels/StatusPanel.h"

namespace client {
namespace {

constexpr size_t kIdentifiers = 65536;

}  // namespace

RemotePool::RemotePool(CharaNames& names) : names_(&names), entryOf_(kIdentifiers, kNoEntry) {}

// Defined here because destroying the entries' unique_ptr needs the complete Chara type, which the
// header only declares.
RemotePool::~RemotePool() = default;

Chara* RemotePool::Find(uint16_t characterId) const {
    const uint16_t index = entryOf_[characterId];
    return index == kNoEntry ? nullptr : entries_[index].chara.get();
}

// The entry must be free: Take releases a stale one first, or the old identifier would still map
// to it and inUse_ would count it twice.
Chara* RemotePool::Give(uint16_t index, uint16_t characterId) {
    Entry& entry = entries_[index];
    const auto spriteType = static_cast<uint16_t>(characterId % SpriteSet::kTypeCount);
    if (entry.chara) {
        entry.chara->Renew(spriteType);
    } else {
        entry.chara = std::make_unique<Chara>(spriteType, *names_);
    }
    // Outside the world until its first position: not drawn, and the first
    // position is reached at once.
    entry.chara->MoveTo(0, 0);
    entry.characterId = characterId;
    entry.used = true;
    entryOf_[characterId] = index;
    ++inUse_;
    return entry.chara.get();
}

void RemotePool::Release(uint16_t characterId) {
    const uint16_t index = entryOf_[characterId];
    if (index == kNoEntry) {
        return;
    }
    // Its status panel goes with it: nobody is there to watch.
    entries_[index].chara->GetPanel()->Close();
    entries_[index].used = false;
    entryOf_[characterId] = kNoEntry;
    --inUse_;
}

void RemotePool::ReleaseAll() {
    for (Entry& entry : entries_) {
        if (entry.used) {
            Release(entry.characterId);
        }
    }
}

void RemotePool::Clear() {
    for (Entry& entry : entries_) {
        if (entry.used) {
            entryOf_[entry.characterId] = kNoEntry;
        }
        // Assigning an empty entry deletes its Chara, so the next Give makes a new one.
        entry = Entry{};
    }
    inUse_ = 0;
}

}  // namespace client

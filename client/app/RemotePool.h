#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace client {

class Chara;
class CharaNames;

// The remote characters of the identifiers the 100 slots have no room for:
// an entry is given to an identifier on its first message and freed when the
// server sends that character out of the world. Each entry keeps its Chara
// object once made, and renews it for the next identifier, so a long game
// makes at most kCapacity of them.
class RemotePool {
  public:
    // As many as one player's sight list can tell of.
    static constexpr uint16_t kCapacity = 512;

    // The characters' names come from `names`, which must outlive the pool.
    explicit RemotePool(CharaNames& names);
    ~RemotePool();
    RemotePool(const RemotePool&) = delete;
    RemotePool& operator=(const RemotePool&) = delete;

    // The identifier's character, null when it has no entry.
    Chara* Find(uint16_t characterId) const;
    // The identifier's character, given a free entry if it has none, with
    // the sprite type a slot of that number would have and placed nowhere
    // yet (outside the world). When every entry is in use, the first whose
    // character `stale` accepts is taken over; null when none is.
    template <typename Stale>
    Chara* Take(uint16_t characterId, Stale stale);
    // Frees the identifier's entry, if it has one.
    void Release(uint16_t characterId);
    // Every entry in use, in pool order: f(characterId, chara).
    template <typename F>
    void ForEach(F f) const {
        for (const Entry& entry : entries_) {
            if (entry.used) {
                f(entry.characterId, *entry.chara);
            }
        }
    }
    int InUse() const { return inUse_; }
    // Frees every entry, keeping the objects for later identifiers.
    void ReleaseAll();
    // Deletes every character (at the frame loop's shutdown).
    void Clear();

  private:
    struct Entry {
        uint16_t characterId = 0;
        bool used = false;
        std::unique_ptr<Chara> chara;
    };
    static constexpr uint16_t kNoEntry = 0xffff;

    Chara* Give(uint16_t index, uint16_t characterId);

    CharaNames* names_;
    std::array<Entry, kCapacity> entries_;
    // The entry of each identifier, kNoEntry for none: one look-up per
    // message, whatever the number in use.
    std::vector<uint16_t> entryOf_;
    int inUse_ = 0;
};

template <typename Stale>
Chara* RemotePool::Take(uint16_t characterId, Stale stale) {
    if (Chara* chara = Find(characterId)) {
        return chara;
    }
    for (uint16_t i = 0; i < kCapacity; ++i) {
        if (!entries_[i].used) {
            return Give(i, characterId);
        }
    }
    for (uint16_t i = 0; i < kCapacity; ++i) {
        if (stale(*entries_[i].chara)) {
            Release(entries_[i].characterId);
            return Give(i, characterId);
        }
    }
    return nullptr;
}

}  // namespace client

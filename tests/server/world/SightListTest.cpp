/*
 * Runs one random series of operations on a SyncCharaList and on a plain vector model, and
 * requires both to give the same answers. Each change goes to both lists, and each look must
 * report the same news in the same order. After every operation the characters still in sight are
 * compared too, so a difference shows at the step that caused it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "WorldTestSupport.h"
#include "server/world/SyncCharaList.h"

namespace world {
namespace {

// What a sight list should hold, kept the plain way: a vector in order of
// arrival, searched from the front.
struct ModelEntry {
    uint16_t id;
    // A departed entry is out of sight but stays in the list until a look tells it or Retell drops
    // it.
    bool departed;
    bool arrived;
    // The cell of the departure, without meaning until departed is set.
    uint16_t x, y;
};

// An identifier may have several entries. Departures and removals take its first one in sight and
// additions go to the end, so a departed entry stands before those in sight, and there is at most
// one.
class ModelList {
  public:
    explicit ModelList(uint16_t owner) : owner_(owner) {}
    void Add(uint16_t id) { entries_.push_back({id, false, true, 0, 0}); }
    // Leaves no news of the removal; a departure of the same character still waiting is told all
    // the same.
    bool Remove(uint16_t id) {
        const auto at = FirstInSight(id);
        if (at == entries_.end()) {
            return false;
        }
        entries_.erase(at);
        return true;
    }
    // With 7 departed to x 100 and not yet told, then added again, a departure to x 200 changes
    // the waiting entry to 200 and erases the newer one. The next look tells one departure, and
    // the second arrival is never told.
    bool Depart(uint16_t id, uint16_t x, uint16_t y) {
        const auto at = FirstInSight(id);
        if (at == entries_.end()) {
            return false;
        }
        // An earlier departure not told yet takes this one's cell.
        for (auto earlier = at; earlier != entries_.begin();) {
            --earlier;
            if (earlier->id == id && earlier->departed) {
                earlier->x = x;
                earlier->y = y;
                entries_.erase(at);
                return true;
            }
        }
        // The arrived flag stays as it was, so an entry that came and went between two looks tells
        // both at once.
        at->departed = true;
        at->x = x;
        at->y = y;
        return true;
    }
    bool Holds(uint16_t id) { return FirstInSight(id) != entries_.end(); }
    // The news a look of that capacity reports, as (id, arrived, departed,
    // x, y), taking them.
    std::vector<ModelEntry> Look(size_t capacity) {
        std::vector<ModelEntry> told;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!it->arrived && !it->departed) {
                ++it;
                continue;
            }
            // Checked only once a further piece of news is found, which keeps its flags for the
            // next look.
            if (told.size() == capacity) {
                break;
            }
            told.push_back(*it);
            if (it->departed) {
                it = entries_.erase(it);
            } else {
                it->arrived = false;
                ++it;
            }
        }
        return told;
    }
    // Departures not told yet are dropped. The owner's own entry is not announced again, but keeps
    // an arrival still waiting.
    void Retell() {
        std::erase_if(entries_, [](const ModelEntry& e) { return e.departed; });
        for (ModelEntry& e : entries_) {
            e.arrived = e.arrived || e.id != owner_;
        }
    }
    std::vector<uint16_t> InSight() const {
        std::vector<uint16_t> ids;
        for (const ModelEntry& e : entries_) {
            if (!e.departed) {
                ids.push_back(e.id);
            }
        }
        return ids;
    }

  private:
    std::vector<ModelEntry>::iterator FirstInSight(uint16_t id) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [id](const ModelEntry& e) { return e.id == id && !e.departed; });
    }
    uint16_t owner_;
    std::vector<ModelEntry> entries_;
};

std::vector<uint16_t> CopiedIds(SyncCharaList& list) {
    static SightEntry copy[kCopyLimit];
    const int n = list.Copy(copy);
    std::vector<uint16_t> ids;
    for (int i = 0; i < n; ++i) {
        ids.push_back(copy[i].characterId);
        // The static array outlives the call and would otherwise keep the avatars alive.
        copy[i].avatar.reset();
    }
    return ids;
}

// Random comings, goings, removals, retellings and looks of a few or of a
// crowd of characters, some of them told twice, against the plain model:
// the same answers, the same news in the same order, the same entries in
// order of arrival.
TEST(SightList, AgreesWithThePlainListThroughAnyComingsAndGoings) {
    for (const int characters : {6, 40, 300}) {
        SCOPED_TRACE(characters);
        AvatarSet set;
        std::vector<AvatarRef> avatars;
        for (int i = 0; i < characters; ++i) {
            avatars.push_back(set.Make(10, 10, false));
        }
        const uint16_t owner = avatars[0]->GetID();
        SyncCharaList list(owner);
        ModelList model(owner);
        std::mt19937 random(static_cast<unsigned>(characters));
        static LookEntry look[kCopyLimit];
        for (int op = 0; op < 30000; ++op) {
            const AvatarRef& one = avatars[random() % avatars.size()];
            const uint16_t id = one->GetID();
            // Out of 100: 35 additions, 35 departures, 8 removals, 7 lookups, 1 retelling and 14
            // looks, half of them with room for three.
            const unsigned what = random() % 100;
            if (what < 35) {
                // Mostly one entry in sight a character, as the world keeps.
                if (!model.Holds(id) || what < 2) {
                    list.Add(id, one);
                    model.Add(id);
                }
            } else if (what < 70) {
                const auto x = static_cast<uint16_t>(random() % 500);
                ASSERT_EQ(list.Depart(id, x, 7), model.Depart(id, x, 7));
            } else if (what < 78) {
                ASSERT_EQ(list.Remove(id), model.Remove(id));
            } else if (what < 85) {
                ASSERT_EQ(list.Holds(id), model.Holds(id));
            } else if (what < 86) {
                list.Retell();
                model.Retell();
            } else {
                const int capacity = what < 93 ? 3 : kCopyLimit;
                bool more = false;
                const int n = list.Look(look, capacity, &more);
                const std::vector<ModelEntry> told = model.Look(static_cast<size_t>(capacity));
                ASSERT_EQ(static_cast<size_t>(n), told.size()) << "op " << op;
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(look[i].characterId, told[i].id);
                    EXPECT_EQ(look[i].departed, told[i].departed);
                    EXPECT_EQ(look[i].arrived, told[i].arrived);
                    if (told[i].departed) {
                        EXPECT_EQ(look[i].departX, told[i].x);
                    }
                }
            }
            ASSERT_EQ(CopiedIds(list), model.InSight()) << "op " << op;
        }
        for (LookEntry& e : look) {
            e.avatar.reset();
        }
    }
}

}  // namespace
}  // namespace world

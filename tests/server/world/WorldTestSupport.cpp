/*
 * Builds avatars for sight tests and compares each one's sight list with a list worked out by
 * brute force from positions. The set keeps a reference to each avatar it makes, which its
 * destructor uses to take them out of the world. The check reads all places first, then tests
 * block and list avatar by avatar.
 */
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace world {

AvatarSet::~AvatarSet() {
    for (const AvatarRef& avatar : avatars_) {
        avatar->LeaveWorld(true);
    }
}

AvatarRef AvatarSet::Make(uint16_t x, uint16_t y, bool enter) {
    AvatarRef avatar = Avatar::Create(factory_.Create());
    avatar->GetCharacter().SetPosition(x, y);
    if (enter) {
        avatar->EnterWorld(false);
    }
    avatars_.push_back(avatar);
    return avatar;
}

namespace {

bool IsOnItsBlock(Avatar& avatar) {
    uint16_t x, y;
    avatar.GetCharacter().GetPosition(x, y);
    for (Avatar* on = BlockAt(x, y).First(); on; on = WorldBlock::Next(*on)) {
        if (on == &avatar) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ExpectSightInvariant(const std::vector<AvatarRef>& avatars) {
    struct Place {
        uint16_t x, y;
        bool inWorld;
    };
    std::vector<Place> places;
    for (const AvatarRef& avatar : avatars) {
        Place p;
        avatar->GetCharacter().GetPosition(p.x, p.y);
        p.inWorld = avatar->InWorld();
        places.push_back(p);
    }
    static SightEntry copy[kCopyLimit];
    for (size_t n = 0; n < avatars.size(); ++n) {
        Avatar& avatar = *avatars[n];
        const Place& here = places[n];
        // Stays empty for an avatar out of the world, so an entry beyond its own then fails the
        // comparison.
        std::set<uint16_t> expected;
        if (here.inWorld) {
            EXPECT_TRUE(IsOnItsBlock(avatar)) << "character " << avatar.GetID();
            for (size_t m = 0; m < avatars.size(); ++m) {
                const Place& there = places[m];
                // The coordinates widen to int before subtracting, so 3 - 5 gives -2 and a
                // distance of 2, with no wrap. A distance of exactly kSightDistance still counts
                // as seen.
                if (m != n && there.inWorld && std::abs(there.x - here.x) <= kSightDistance &&
                    std::abs(there.y - here.y) <= kSightDistance) {
                    expected.insert(avatars[m]->GetID());
                }
            }
        }
        const int count = avatar.SightList().Copy(copy);
        ASSERT_GE(count, 1);
        EXPECT_EQ(copy[0].characterId, avatar.GetID());
        EXPECT_EQ(copy[0].avatar.get(), &avatar);
        std::set<uint16_t> seen;
        for (int i = 1; i < count; ++i) {
            EXPECT_TRUE(seen.insert(copy[i].characterId).second)
                << "character " << copy[i].characterId << " twice in the list of "
                << avatar.GetID();
            EXPECT_EQ(copy[i].avatar->GetID(), copy[i].characterId);
        }
        EXPECT_EQ(seen, expected) << "sight list of " << avatar.GetID() << " at " << here.x << ","
                                  << here.y;
    }
    // The array is static, so entries left filled would hold their avatars past the test. After
    // lists of 5 and then 2, entries 2 to 4 still come from the first, hence the run to the first
    // empty one.
    for (int i = 0; i < kCopyLimit && copy[i].avatar; ++i) {
        copy[i].avatar.reset();
    }
}

}  // namespace world

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "server/world/Character.h"

namespace world {
namespace {

TEST(CharacterFactory, IdentifiersWrapPastZeroAndSkipThoseInUse) {
    CharacterFactory factory;
    std::vector<std::unique_ptr<Character>> all;
    for (int n = 1; n <= UINT16_MAX; ++n) {
        all.emplace_back(factory.Create());
        ASSERT_EQ(all.back()->GetID(), n);
    }
    EXPECT_EQ(factory.Create(), nullptr);  // every identifier is taken

    // Identifiers 2 and 5 are given back: the count goes on past 0 and 1
    // (1 is still in use) to the first free one, then to the next.
    factory.Release(5);
    factory.Release(2);
    std::unique_ptr<Character> first(factory.Create());
    std::unique_ptr<Character> second(factory.Create());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetID(), 2);
    EXPECT_EQ(second->GetID(), 5);
    EXPECT_EQ(factory.Create(), nullptr);
}

// Other players' threads notice a change by a change time that differs from
// the one they saw, so two changes within one millisecond must still differ.
TEST(Character, ChangesWithinOneMillisecondGetDistinctTimes) {
    platform::DrivenClock clock(5000);
    CharacterFactory factory;
    std::unique_ptr<Character> c(factory.Create());
    Character::ChangeTimes before{};
    c->GetChangeTimes(before);
    c->SetPosition(16, 15);
    c->SetHP(40, 0, 0);
    c->SetAttackMode(true);
    c->AddChatLine("a");
    Character::ChangeTimes first{};
    c->GetChangeTimes(first);
    c->SetPosition(17, 15);
    c->SetHP(35, 0, 0);
    c->SetTarget(3);
    c->AddChatLine("b");
    Character::ChangeTimes second{};
    c->GetChangeTimes(second);

    const uint32_t Character::ChangeTimes::*fields[] = {
        &Character::ChangeTimes::position, &Character::ChangeTimes::status,
        &Character::ChangeTimes::config, &Character::ChangeTimes::chat};
    for (auto field : fields) {
        EXPECT_NE(before.*field, first.*field);
        EXPECT_NE(first.*field, second.*field);
    }
    // Once the clock has moved past them, stamps are the clock again.
    clock.Advance(10);
    c->SetHP(30, 0, 0);
    EXPECT_EQ(c->GetStatusTime(), clock.Now());
}

}  // namespace
}  // namespace world

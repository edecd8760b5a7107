#include "server/world/Character.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "protocol/Layouts.h"

namespace world {
namespace {

TEST(Character, FirstCharactersOfARunAreAlwaysTheSame) {
    CharacterFactory factory;
    std::unique_ptr<Character> first(factory.Create());
    std::unique_ptr<Character> second(factory.Create());
    EXPECT_EQ(first->GetID(), 1);
    EXPECT_EQ(second->GetID(), 2);
    uint8_t record[protocol::kRecordLength] = {};
    first->FillRecord(record);
    const protocol::CharacterRecord r = protocol::ReadRecord(record);
    // The generator is never seeded: the first draw is 41, so the first
    // character of every run looks the same.
    EXPECT_EQ(r.spriteType, 7);
    EXPECT_EQ(r.str, 61);
    EXPECT_EQ(r.intelligence, 82);
    EXPECT_EQ(r.dex, 40);
    EXPECT_STREQ(r.name, "Pirel");
    EXPECT_STREQ(r.guildName, "no guild");
    EXPECT_EQ(r.worldBlockX, 15);
    EXPECT_EQ(r.worldBlockY, 15);
    EXPECT_EQ(r.facing, 4);
    // The three values start full, at Str, intelligence and Dex, which is why the percentages
    // below are 100.
    EXPECT_EQ(r.hp, r.str);
    EXPECT_EQ(r.mp, r.intelligence);
    EXPECT_EQ(r.st, r.dex);
    EXPECT_EQ(r.auxValue1, 100);
    EXPECT_EQ(r.auxValue2, 100);
    EXPECT_EQ(r.auxValue3, 100);
    EXPECT_EQ(r.alive, 1);
    EXPECT_EQ(r.attackMode, 0);
    EXPECT_EQ(r.attackTo, 0);
    EXPECT_EQ(first->GetHPPer(), 100);
    EXPECT_EQ(first->GetMPPer(), 100);
    EXPECT_EQ(first->GetLastHitTime(), 0u);
}

TEST(Character, SettersStampTheirChangeTimeAndCode) {
    platform::DrivenClock clock(5000);
    CharacterFactory factory;
    std::unique_ptr<Character> c(factory.Create());
    EXPECT_EQ(c->GetPositionTime(), 5000u);
    EXPECT_EQ(c->GetConfigTime(), 5000u);

    clock.Set(6000);
    c->SetPosition(16, 15);
    EXPECT_EQ(c->GetPositionTime(), 6000u);
    c->SetFacing(2);
    EXPECT_EQ(c->GetPositionTime(), 6000u);  // facing alone is no news

    struct ConfigCase {
        void (*apply)(Character&);
        uint32_t code;
    };
    const ConfigCase configs[] = {
        {[](Character& x) { x.SetAttackMode(true); }, 1},
        {[](Character& x) { x.SetAttackMode(false); }, 2},
        {[](Character& x) { x.SetMarked(true); }, 3},
        {[](Character& x) { x.SetHidden(false); }, 6},
        {[](Character& x) { x.SetAlive(false); }, 8},
        {[](Character& x) { x.SetTarget(4); }, 9},
    };
    for (const auto& config : configs) {
        // Each setter gets a time of its own, from 6010 to 6060, so a stamp left by the setter
        // before cannot satisfy the check.
        clock.Advance(10);
        config.apply(*c);
        EXPECT_EQ(c->GetConfigComand(), config.code);
        EXPECT_EQ(c->GetConfigTime(), clock.Now());
    }

    clock.Advance(10);
    // The second argument, 9, is what GetEffectSource returns afterwards.
    c->SetMP(3, 9, 0);
    EXPECT_EQ(c->GetStatusKind(), kStatusMP);
    EXPECT_EQ(c->GetEffectSource(), 9);
    EXPECT_EQ(c->GetStatusTime(), clock.Now());
}

TEST(Character, HitsLowerHpAndKillAtFiveOrLess) {
    CharacterFactory factory;
    std::unique_ptr<Character> c(factory.Create());  // Str 61
    c->SetHP(6, 0, 0);
    uint16_t before = 0;
    // The arguments are the damage, who deals it and the effect command; the HP from before the
    // hit comes back in the last. First 6 - 5 = 1 leaves the character alive, then 1 - 5 stops at
    // 0 and kills.
    EXPECT_TRUE(c->TakeHit(5, 2, 10, before));
    EXPECT_EQ(before, 6);
    EXPECT_EQ(c->GetHP(), 1);
    EXPECT_TRUE(c->Alive());
    EXPECT_TRUE(c->TakeHit(5, 2, 10, before));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(c->GetHP(), 0);
    EXPECT_FALSE(c->Alive());
    EXPECT_EQ(c->GetConfigComand(), 8u);
    EXPECT_EQ(c->GetStatusKind(), kStatusHP);
    EXPECT_EQ(c->GetEffectCommand(), 10);
    EXPECT_FALSE(c->TakeHit(5, 2, 10, before));  // the dead take no hits
    EXPECT_EQ(c->GetHPPer(), 0);
}

// Hits and revivals change HP together with who caused it and how, in one
// locked step each. Here every change names as its source the HP it leaves,
// so a copy read while they land on another thread must pair each HP with
// its own source and effect; a copy read field by field would now and then
// show an HP beside the source of the next hit.
TEST(Character, StatusIsCopiedFromOneMoment) {
    CharacterFactory factory;
    std::unique_ptr<Character> c(factory.Create());
    const uint16_t str = c->GetStr();
    c->SetHP(str, str, protocol::kEffectRevived);
    // Copies are made only while the hits land; both loops have a bound.
    constexpr int kCopies = 20000;
    constexpr int kMostChanges = 50000000;
    std::atomic<bool> hitting{false};
    std::atomic<bool> copied{false};
    std::thread hitter([&] {
        hitting.store(true);
        uint16_t hp = str;
        uint16_t before = 0;
        for (int i = 0; i < kMostChanges && !copied.load(); ++i) {
            if (hp == 0) {
                hp = str;
                c->Revive(str, protocol::kEffectRevived);
            } else {
                hp = hp > 5 ? static_cast<uint16_t>(hp - 5) : 0;
                c->TakeHit(5, hp, protocol::kEffectHit, before);
            }
        }
    });
    for (int i = 0; i < kMostChanges && !hitting.load(); ++i) {
        std::this_thread::yield();
    }
    int mixed = 0;
    for (int i = 0; i < kCopies; ++i) {
        Character::Status s;
        c->GetStatus(s);
        const uint16_t effect = s.hp == str ? protocol::kEffectRevived : protocol::kEffectHit;
        if (s.effectSource != s.hp || s.effectCommand != effect || s.kind != kStatusHP) {
            ++mixed;
        }
    }
    copied.store(true);
    hitter.join();
    EXPECT_EQ(mixed, 0) << "of " << kCopies << " copies";
}

// Each death and each revival counts once, however often the state is set.
TEST(Character, SummaryCountsDeathsAndRevivalsAsTheyHappen) {
    CharacterFactory factory;
    std::unique_ptr<Character> c(factory.Create());
    c->SetPosition(16, 58);
    c->SetTarget(2);
    c->SetHP(5, 0, 0);
    uint16_t before = 0;
    // 5 - 5 = 0 is already a death, so the SetAlive(false) that follows finds a dead character and
    // adds nothing to the count.
    ASSERT_TRUE(c->TakeHit(5, 2, 10, before));
    c->SetAlive(false);
    Character::Summary s;
    c->GetSummary(s);
    EXPECT_EQ(s.deaths, 1u);
    EXPECT_EQ(s.revivals, 0u);
    EXPECT_FALSE(s.alive);
    EXPECT_EQ(s.x, 16);
    EXPECT_EQ(s.y, 58);
    EXPECT_EQ(s.target, 2);
    EXPECT_EQ(s.hp, 0);
    EXPECT_STREQ(s.name, "Pirel");
    c->SetAlive(true);
    c->SetAlive(true);
    // More damage than the starting Str of 61, so the character dies again; the hit is accepted
    // only because SetAlive(true) brought it back.
    ASSERT_TRUE(c->TakeHit(200, 2, 10, before));
    c->GetSummary(s);
    EXPECT_EQ(s.deaths, 2u);
    EXPECT_EQ(s.revivals, 1u);
}

TEST(Character, ChatLinesStayFreshFor8000Ms) {
    platform::DrivenClock clock(100000);
    CharacterFactory factory;
    std::unique_ptr<Character> c(factory.Create());
    char line[Character::kChatLineLength];
    EXPECT_FALSE(c->GetLatestChatLine(line));  // nothing said yet

    c->AddChatLine("hello");
    // Said in the millisecond of creation: the change time still moves on.
    EXPECT_EQ(c->GetChatTime(), 100001u);
    // Both sides of the limit: said at 100000, the line is still returned at 108000 and no longer
    // at 108001.
    clock.Advance(8000);
    ASSERT_TRUE(c->GetLatestChatLine(line));
    EXPECT_STREQ(line, "hello");
    clock.Advance(1);
    EXPECT_FALSE(c->GetLatestChatLine(line));
}

TEST(Character, FourLinesKeepTheLatestThreeNewestFirst) {
    platform::DrivenClock clock(100000);
    CharacterFactory factory;
    std::unique_ptr<Character> c(factory.Create());
    // The lines are said at 100000, 103000, 106000 and 109000, and the clock stops at 112000.
    // "one" makes room for "four".
    for (const char* text : {"one", "two", "three", "four"}) {
        c->AddChatLine(text);
        clock.Advance(3000);
    }
    char lines[Character::kChatLineCount][Character::kChatLineLength];
    // Said at +9000, +6000 and +3000 ms ago: only the last two are fresh.
    EXPECT_EQ(c->GetRecentChatLines(lines), 2);
    EXPECT_STREQ(lines[0], "four");
    EXPECT_STREQ(lines[1], "three");
    // A slot past the returned count holds an empty string.
    EXPECT_STREQ(lines[2], "");
    // 1000 ms after "four", "two" is 7000 ms old and all three are fresh.
    clock.Set(110000);
    // The clock went back from 112000, and "two" counts again: freshness is worked out at each
    // call from the present time, not remembered.
    EXPECT_EQ(c->GetRecentChatLines(lines), 3);
    EXPECT_STREQ(lines[2], "two");
}

// A watcher that saw one chat time sends that line, even when the speaker has
// said another since: each line goes out once, none in place of another.
TEST(Character, ChatLineIsFoundByTheChatTimeItSet) {
    platform::DrivenClock clock(100000);
    CharacterFactory factory;
    std::unique_ptr<Character> c(factory.Create());
    c->AddChatLine("first");
    const uint32_t first = c->GetChatTime();
    c->AddChatLine("second");  // in the same millisecond: its own chat time
    const uint32_t second = c->GetChatTime();
    ASSERT_NE(first, second);
    char line[Character::kChatLineLength];
    ASSERT_TRUE(c->GetChatLineSaidAt(first, line));
    EXPECT_STREQ(line, "first");
    ASSERT_TRUE(c->GetChatLineSaidAt(second, line));
    EXPECT_STREQ(line, "second");
    // A time at which nothing was said finds nothing, rather than the nearest line.
    EXPECT_FALSE(c->GetChatLineSaidAt(second + 1, line));
    // Knowing the exact chat time does not help once the line is past its lifetime.
    clock.Advance(protocol::kChatLifetimeMs + 1);
    EXPECT_FALSE(c->GetChatLineSaidAt(second, line));
}

TEST(Character, ChatLineLongerThanTheWireAllowsIsCut) {
    CharacterFactory factory;
    std::unique_ptr<Character> c(factory.Create());
    const std::string text(70, 'a');
    c->AddChatLine(text.c_str());
    char line[Character::kChatLineLength];
    ASSERT_TRUE(c->GetLatestChatLine(line));
    // 61 of the 70 characters stay, and the terminating zero follows them, so the text can be read
    // as a C string.
    EXPECT_EQ(std::strlen(line), 61u);
}

}  // namespace
}  // namespace world

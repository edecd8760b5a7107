/*
 * Checks the three steps of a fight: AttackStep lands a hit on the attacker's target, AttackNotice
 * decides what an observer tells or does when it sees someone choose a target, and RevivalCheck
 * brings the dead back on one block. The fixture prepares an attacker and a target on neighbouring
 * blocks; its tests change a condition or the clock and run a step. Results are read from the
 * characters, from wake signals, from the captured console text and, for notices, from a recording
 * sender.
 */
#include "server/world/Combat.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WorldTestSupport.h"
#include "platform/Clock.h"
#include "platform/ConsoleCapture.h"
#include "protocol/Messages.h"
#include "server/ConsoleText.h"

namespace world {
namespace {

// A fresh character has last hit time 0; a clock that starts this far on lets its first hit land
// without waiting for the interval.
constexpr uint32_t kStart = 1000000;

// An attacker in attack mode with a target next to it, on a driven clock.
class Combat : public ::testing::Test {
  protected:
    void SetUp() override {
        attacker_ = set_.Make(300, 300);
        target_ = set_.Make(301, 301);
        Character& a = attacker_->GetCharacter();
        a.SetAttackMode(true);
        a.SetTarget(target_->GetID());
        target_->GetCharacter().SetHP(97, 0, 0);
    }

    // What one attack step printed.
    std::string Attack() {
        // Take returns the text gathered so far and empties it, so this first call throws away
        // what was printed before the attack.
        console_.Take();
        AttackStep(*attacker_);
        return console_.Take();
    }

    uint16_t TargetHP() { return target_->GetCharacter().GetHP(); }

    // Every line the test's characters print stays here.
    platform::ConsoleCapture console_;
    platform::DrivenClock clock_{kStart};
    AvatarSet set_;
    AvatarRef attacker_;
    AvatarRef target_;
};

TEST_F(Combat, OneHitPerAttackInterval) {
    // The interval shrinks with Dex; both pairs fit 5000 - 40 * Dex: 5000 - 1600 = 3400 and 5000 -
    // 3880 = 1120 ms.
    for (const auto& [dex, interval] : {std::pair{40, 3400u}, std::pair{97, 1120u}}) {
        attacker_->GetCharacter().SetDex(static_cast<uint16_t>(dex), 0, 0);
        target_->GetCharacter().SetHP(97, 0, 0);
        clock_.Advance(10000);
        Attack();  // the first hit after a long pause lands at once
        EXPECT_EQ(TargetHP(), 92) << "Dex " << dex;
        clock_.Advance(interval - 1);
        Attack();
        EXPECT_EQ(TargetHP(), 92) << "Dex " << dex << ", 1 ms early";
        clock_.Advance(1);
        Attack();
        EXPECT_EQ(TargetHP(), 87) << "Dex " << dex << ", on time";
    }
}

TEST(CombatStart, FreshCharacterHitsAtOnce) {
    platform::DrivenClock clock(kStart);
    platform::ConsoleCapture console;
    AvatarSet set;
    AvatarRef a = set.Make(300, 300);
    AvatarRef t = set.Make(300, 301);
    a->GetCharacter().SetAttackMode(true);
    a->GetCharacter().SetTarget(t->GetID());
    const uint16_t hp = t->GetCharacter().GetHP();
    AttackStep(*a);
    EXPECT_EQ(t->GetCharacter().GetHP(), hp - kHitDamage);
}

TEST_F(Combat, ReachIsTheEightBlocksAround) {
    struct Case {
        int dx, dy;
        uint16_t distanceSq;
        bool hit;
    };
    // The distance is dx * dx + dy * dy: a diagonal neighbour gives 2 and still counts, two blocks
    // straight gives 4 and does not. At (7, -7) the target is in sight but out of reach, 49 + 49 =
    // 98.
    const Case cases[] = {{1, 1, 2, true},  {1, 0, 1, true},   {0, 0, 0, true},
                          {2, 0, 4, false}, {-2, 1, 5, false}, {7, -7, 98, false}};
    for (const Case& c : cases) {
        // The target is moved while it is out of the world, so that EnterWorld builds the sight
        // lists for the new place.
        target_->LeaveWorld(false);
        target_->GetCharacter().SetPosition(static_cast<uint16_t>(300 + c.dx),
                                            static_cast<uint16_t>(300 + c.dy));
        target_->EnterWorld(false);
        const uint16_t before = TargetHP();
        clock_.Advance(10000);
        Attack();
        EXPECT_EQ(attacker_->GetCharacter().GetDistanceSq(), c.distanceSq) << c.dx << "," << c.dy;
        EXPECT_EQ(TargetHP(), c.hit ? before - kHitDamage : before) << c.dx << "," << c.dy;
    }
}

TEST_F(Combat, HitLinesAndDeath) {
    struct Case {
        uint16_t hp;
        uint16_t hpAfter;
        bool dies;
        const char* line;
    };
    // With 3 HP the printed line shows the plain difference, 3 - 5 = -2, while the stored HP stops
    // at 0. Exactly 5 HP is already deadly.
    const Case cases[] = {
        {6, 1, false, "TargetHP:1 \n"},
        {5, 0, true, "TargetHP:0 \n"},
        {3, 0, true, "TargetHP:-2 \n"},
    };
    for (const Case& c : cases) {
        Character& t = target_->GetCharacter();
        t.SetAlive(true);  // ConfigComand 7 unless the hit kills
        t.SetHP(c.hp, 0, 0);
        clock_.Advance(10000);
        const std::string expected = "CharacterID:" + std::to_string(attacker_->GetID()) +
                                     " AttackTo:" + std::to_string(target_->GetID()) + " Dam=5 " +
                                     c.line;
        EXPECT_EQ(Attack(), expected);
        EXPECT_EQ(t.GetHP(), c.hpAfter);
        EXPECT_EQ(t.Alive(), !c.dies);
        EXPECT_EQ(t.GetConfigComand(),
                  c.dies ? uint32_t{protocol::kConfigDied} : uint32_t{protocol::kConfigRevived});
        EXPECT_EQ(t.GetEffectSource(), attacker_->GetID());
        EXPECT_EQ(t.GetEffectCommand(), protocol::kEffectHit);
        EXPECT_EQ(attacker_->GetCharacter().GetLastHitTime(), clock_.Now());
    }
}

TEST_F(Combat, HitWakesTheTargetAndWhoSeesIt) {
    AvatarRef bystander = set_.Make(305, 305);
    AvatarRef farAway = set_.Make(320, 320);
    for (const AvatarRef& a : set_.All()) {
        a->Signal().Clear();
    }
    Attack();
    // The bystander is 4 blocks from the target, within the sight of 7; the far one is 19 away.
    EXPECT_TRUE(target_->Signal().Clear());
    EXPECT_TRUE(bystander->Signal().Clear());
    EXPECT_FALSE(farAway->Signal().Clear());
}

TEST_F(Combat, NoHitWithoutSightLifeOrAttackMode) {
    struct Case {
        const char* what;
        void (*arrange)(Avatar& attacker, Avatar& target);
    };
    const Case cases[] = {
        {"target out of the sight list", [](Avatar&, Avatar& t) { t.LeaveWorld(false); }},
        {"dead target", [](Avatar&, Avatar& t) { t.GetCharacter().SetAlive(false); }},
        {"dead attacker", [](Avatar& a, Avatar&) { a.GetCharacter().SetAlive(false); }},
        {"attack mode off", [](Avatar& a, Avatar&) { a.GetCharacter().SetAttackMode(false); }},
    };
    for (const Case& c : cases) {
        console_.Take();
        c.arrange(*attacker_, *target_);
        clock_.Advance(10000);
        AttackStep(*attacker_);
        EXPECT_EQ(console_.Take(), "") << c.what;
        // Setting a character dead leaves its HP alone, so 97 holds for the dead target as well.
        EXPECT_EQ(TargetHP(), 97) << c.what;
        // Back to the ready state of SetUp.
        attacker_->GetCharacter().SetAlive(true);
        attacker_->GetCharacter().SetAttackMode(true);
        target_->GetCharacter().SetAlive(true);
        target_->EnterWorld(false);
    }
}

// Hits from several attackers at the same moment all count.
TEST_F(Combat, SimultaneousHitsAllCount) {
    std::vector<AvatarRef> attackers;
    for (int dx = 0; dx <= 2; ++dx) {
        for (int dy = 0; dy <= 2; ++dy) {
            // The target's own block; the remaining eight are its neighbours, one new attacker on
            // each. attacker_ stands on one of them too but makes no attack here.
            if (dx == 1 && dy == 1)
                continue;
            AvatarRef a =
                set_.Make(static_cast<uint16_t>(300 + dx), static_cast<uint16_t>(300 + dy));
            a->GetCharacter().SetAttackMode(true);
            a->GetCharacter().SetTarget(target_->GetID());
            attackers.push_back(a);
        }
    }
    std::vector<std::thread> threads;
    for (const AvatarRef& a : attackers) {
        threads.emplace_back([a] { AttackStep(*a); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // 97 - 8 * 5 = 57; if two threads read the same HP before writing, a hit would be lost and the
    // value would be higher.
    EXPECT_EQ(TargetHP(), 97 - 8 * kHitDamage);
}

TEST_F(Combat, RevivalOnlyOnTheRevivalBlock) {
    Character& c = target_->GetCharacter();
    target_->LeaveWorld(false);
    c.SetPosition(kRevivalX, kRevivalY - 1);
    target_->EnterWorld(false);
    c.SetAlive(false);
    c.SetHP(0, attacker_->GetID(), protocol::kEffectHit);
    c.SetHidden(true);
    RevivalCheck(*target_);
    EXPECT_FALSE(c.Alive());
    EXPECT_TRUE(c.Hidden());
    ASSERT_TRUE(target_->Step(protocol::Direction::Down));
    // Several HP changes in one millisecond push the status time ahead of the clock, to keep each
    // stamp distinct. Moving on 5 ms lets the revival be stamped with the clock's own time, as
    // checked below.
    clock_.Advance(5);
    RevivalCheck(*target_);
    EXPECT_TRUE(c.Alive());
    EXPECT_EQ(c.GetHP(), c.GetStr());
    EXPECT_EQ(c.GetConfigComand(), protocol::kConfigRevived);
    EXPECT_EQ(c.GetStatusKind(), kStatusHP);
    EXPECT_EQ(c.GetEffectSource(), target_->GetID());
    EXPECT_EQ(c.GetEffectCommand(), protocol::kEffectRevived);
    EXPECT_EQ(c.GetStatusTime(), clock_.Now());
    // The hiding ends with the revival, told after it; the next change of
    // configuration is news of its own.
    EXPECT_FALSE(c.Hidden());
    // This form of the getter also reports whether the hiding ended together with the last change
    // of configuration.
    bool showed = false;
    EXPECT_EQ(c.GetConfigComand(showed), protocol::kConfigRevived);
    EXPECT_TRUE(showed);
    c.SetAttackMode(true);
    EXPECT_EQ(c.GetConfigComand(showed), protocol::kConfigAttackOn);
    EXPECT_FALSE(showed);
}

// Records what an attack notice sends.
class RecordingSender : public NoticeSender {
  public:
    void SendConfig(uint16_t id, uint8_t code) override {
        // to_string turns the code into a number; appended as a uint8_t it would be a raw
        // character.
        sent.push_back("config " + std::to_string(id) + " " + std::to_string(code));
    }
    void SendAttacking(uint16_t attacker, uint16_t target) override {
        sent.push_back("attackto " + std::to_string(attacker) + " " + std::to_string(target));
    }
    std::vector<std::string> sent;
};

// Observer P (2) sees Q (1) choose a target; a third character is 3.
TEST(AttackNotice, TellsOrFightsBack) {
    struct Case {
        const char* what;
        uint16_t qTarget;
        bool pAttacking;
        uint16_t pTarget;
        std::vector<std::string> sent;
        std::string printed;
        uint16_t pTargetAfter;
    };
    const std::string packetSent = GWA_PACKET_SENT;
    // Q choosing a third character is only passed on. Q choosing P depends on P: already fighting
    // Q, it sends nothing; busy with another, it reports the attack and keeps its target; idle, it
    // switches attack mode on, takes Q as target and sends the configuration before the attack.
    const Case cases[] = {
        {"someone else attacked",
         3,
         false,
         0,
         {"attackto 1 3"},
         "CharacterID:2 I see CharaID:1 is attacking TargetCharaID:3 !\n",
         0},
        {"attacked by own target",
         2,
         true,
         1,
         {},
         "CharacterID:2 I have been alrady attacking TargetCharaID:1 !\n",
         1},
        {"attacked while attacking another",
         2,
         true,
         3,
         {"attackto 1 2"},
         "CharacterID:2 Character:1 is attacking me. but,I have been alrady attacking "
         "TargetCharaID:3 !\n",
         3},
        {"counter-attack",
         2,
         false,
         0,
         {"config 1 1", "attackto 1 2"},
         "CharacterID:2 case 9 RC_CONFIG" + packetSent + " Chara:1 ConfigComand=1\n" +
             "CharacterID:2 RC_ATTACKTO" + packetSent + " CharacterID=1 TargetCharaID=2\n",
         1},
    };
    platform::ConsoleCapture console;
    for (const Case& c : cases) {
        // A new factory per case starts the identifiers at 1 again. Q has to be created first,
        // because the expected texts name it as 1 and P as 2.
        CharacterFactory factory;
        AvatarRef q = Avatar::Create(factory.Create());
        AvatarRef p = Avatar::Create(factory.Create());
        if (c.pAttacking) {
            p->GetCharacter().SetAttackMode(true);
            p->GetCharacter().SetTarget(c.pTarget);
        }
        q->GetCharacter().SetTarget(c.qTarget);
        RecordingSender sender;
        console.Take();
        AttackNotice(*p, q->GetCharacter(), q->GetID(), sender);
        EXPECT_EQ(console.Take(), c.printed) << c.what;
        EXPECT_EQ(sender.sent, c.sent) << c.what;
        EXPECT_EQ(p->GetCharacter().Target(), c.pTargetAfter) << c.what;
        EXPECT_EQ(p->GetCharacter().AttackMode(), c.pAttacking || c.qTarget == 2) << c.what;
        if (!c.pAttacking && c.qTarget == 2) {
            // Only the latest code is kept: the target is set after attack mode, so its code is
            // the one left.
            EXPECT_EQ(p->GetCharacter().GetConfigComand(), protocol::kConfigTargetChosen);
        }
        // An avatar is listed in its own sight list and so keeps itself alive; LeaveWorld(true)
        // drops that entry, even though neither avatar entered the world here.
        p->LeaveWorld(true);
        q->LeaveWorld(true);
    }
}

// A character killed just before its thread sees that its killer chose it
// must stay dead for everyone: no counter-attack overwrites its death code.
TEST(AttackNotice, TheDeadDoNotFightBack) {
    CharacterFactory factory;
    AvatarRef q = Avatar::Create(factory.Create());
    AvatarRef p = Avatar::Create(factory.Create());
    q->GetCharacter().SetTarget(p->GetID());
    p->GetCharacter().SetHP(5, 0, 0);
    uint16_t hpBefore = 0;
    ASSERT_TRUE(p->GetCharacter().TakeHit(5, q->GetID(), protocol::kEffectHit, hpBefore));
    RecordingSender sender;
    platform::ConsoleCapture console;
    // But for P being dead this would be the counter-attack case: idle, and chosen by Q.
    AttackNotice(*p, q->GetCharacter(), q->GetID(), sender);
    EXPECT_EQ(console.Take(), "");
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_FALSE(p->GetCharacter().AttackMode());
    EXPECT_EQ(p->GetCharacter().GetConfigComand(), protocol::kConfigDied);
    p->LeaveWorld(true);
    q->LeaveWorld(true);
}

}  // namespace
}  // namespace world

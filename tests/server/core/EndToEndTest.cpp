// The real server program, started on a free loopback port and played by
// bots. Every wait is bounded.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Tcp.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "server/net/ClientThread.h"
#include "tests/support/ConsoleWords.h"
#include "tests/support/MessageBytes.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

// "ﾊﾟｹｯﾄ受信" and "ﾊﾟｹｯﾄ送信" as the console shows them, in short.
#define RECEIVED GWA_UTF8_PACKET_RECEIVED
#define SENT GWA_UTF8_PACKET_SENT

namespace e2e {
namespace {

using bots::Bot;
using bots::Message;
using Bytes = std::vector<uint8_t>;
using Messages = std::vector<Message>;
using testsupport::Build;
using testsupport::Config;

constexpr char kHost[] = "127.0.0.1";

Bytes AttackTo(uint16_t attacker, uint16_t target) {
    return Build(protocol::WriteAttackTo, attacker, target);
}
Bytes MyStatus(uint16_t id, uint16_t hp, uint16_t mp, uint16_t st) {
    return Build(protocol::WriteMyStatus, id, hp, mp, st);
}
Bytes Effect(uint16_t source, uint16_t id, uint16_t effect) {
    return Build(protocol::WriteEffect, source, id, effect);
}
Bytes Position(uint16_t id, uint16_t x, uint16_t y) {
    return Build(protocol::WritePosition, id, x, y);
}
// The figure of a character come into sight, as the player's record has it.
Bytes Sprite(uint16_t id, const Bot& player) {
    return Build(protocol::WriteSprite, id, player.Record().spriteType);
}

Bot::Wanted Is(const Bytes& bytes) {
    return [bytes](const Message& m) { return m.bytes == bytes; };
}

std::vector<Bytes> BytesOf(const Messages& messages) {
    std::vector<Bytes> all;
    for (const Message& m : messages) {
        all.push_back(m.bytes);
    }
    return all;
}

// The figures, positions and configuration codes among the messages that
// are about the character, in order.
std::vector<Bytes> BytesAbout(const Messages& messages, uint16_t id) {
    std::vector<Bytes> about;
    for (const Message& m : messages) {
        if ((m.Type() == protocol::RC_CHARACTER_SPRITE &&
             protocol::ReadSprite(m.Data()).characterId == id) ||
            (m.Type() == protocol::RC_POSITION &&
             protocol::ReadPosition(m.Data()).characterId == id) ||
            (m.Type() == protocol::RC_CONFIG && protocol::ReadConfig(m.Data()).characterId == id)) {
            about.push_back(m.bytes);
        }
    }
    return about;
}

// Whether `second` comes right after `first` somewhere in the messages.
bool HasPair(const Messages& messages, const Bytes& first, const Bytes& second) {
    for (size_t i = 0; i + 1 < messages.size(); ++i) {
        if (messages[i].bytes == first && messages[i + 1].bytes == second) {
            return true;
        }
    }
    return false;
}

// Collects the bot's messages until `done` holds for all collected so far.
bool CollectUntil(Bot& bot, Messages& collected, const std::function<bool(const Messages&)>& done) {
    Message message;
    while (!done(collected)) {
        if (!bot.Next(message, ServerProcess::kTimeoutMs)) {
            return false;
        }
        collected.push_back(message);
    }
    return true;
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server_.Start()) << server_.Errors(); }

    // Every test ends with an orderly stop, so that the sanitizers see the
    // whole shutdown too.
    void TearDown() override {
        server_.Terminate();
        int code = -1;
        EXPECT_TRUE(server_.WaitForExit(code));
        EXPECT_EQ(code, 0) << server_.Errors();
    }

    std::unique_ptr<Bot> Join() {
        auto bot = std::make_unique<Bot>();
        EXPECT_TRUE(bot->Connect(kHost, server_.Port()));
        return bot;
    }

    // Players joining side by side, numbered in the order they connect: all
    // connect before any record is read (the server's listen queue, the
    // system's maximum, holds them all), and the accept thread takes waiting
    // connections in the order they came. Then each has been told where
    // every other one stands (an arrival, dropped here), so that every change
    // from now on is news to them, and no arrival is left to mix with it.
    std::vector<std::unique_ptr<Bot>> JoinMany(int count) {
        std::vector<std::unique_ptr<Bot>> bots;
        for (int i = 0; i < count; ++i) {
            bots.push_back(std::make_unique<Bot>());
            EXPECT_TRUE(bots.back()->Open(kHost, server_.Port()));
        }
        for (auto& bot : bots) {
            EXPECT_TRUE(bot->ReadRecord());
        }
        for (auto& bot : bots) {
            std::set<uint16_t> untold;
            for (auto& other : bots) {
                if (other != bot) {
                    untold.insert(other->Id());
                }
            }
            Message m;
            while (!untold.empty() && bot->Next(m, ServerProcess::kTimeoutMs)) {
                if (m.Type() == protocol::RC_POSITION) {
                    untold.erase(protocol::ReadPosition(m.Data()).characterId);
                }
            }
            EXPECT_TRUE(untold.empty())
                << "character " << bot->Id() << " not told of " << untold.size() << " others";
        }
        return bots;
    }

    // Nothing reached the bot that earlier requests or changes caused: two
    // round trips cover the pass that handled them and, a tick later, the
    // next look.
    static void ExpectNothing(Bot& bot) {
        Messages before;
        ASSERT_TRUE(bot.Sync(before, 2));
        EXPECT_EQ(BytesOf(before), std::vector<Bytes>{});
    }

    ServerProcess server_;
};

TEST_F(EndToEnd, PlayersHearOfTheirNeighboursChangesButNotOfTheirOwn) {
    auto bots = JoinMany(2);
    Bot* a = bots[0].get();
    Bot* b = bots[1].get();
    const protocol::CharacterRecord& r = a->Record();
    EXPECT_EQ(r.characterId, 1);
    EXPECT_STREQ(r.name, "Pirel");
    EXPECT_STREQ(r.guildName, "no guild");
    EXPECT_EQ(r.worldBlockX, 15);
    EXPECT_EQ(r.worldBlockY, 15);
    EXPECT_EQ(r.facing, protocol::kFacingDown);
    EXPECT_EQ(r.spriteType, 7);
    EXPECT_EQ(r.str, 61);
    EXPECT_EQ(r.intelligence, 82);
    EXPECT_EQ(r.dex, 40);
    EXPECT_EQ(r.hp, 61);
    EXPECT_EQ(r.alive, 1);
    EXPECT_EQ(b->Id(), 2);
    // Told once where the other stands (while joining), neither is told
    // anything more while both stand still.
    ExpectNothing(*a);
    ExpectNothing(*b);

    ASSERT_TRUE(a->Step(protocol::Direction::Right));
    Message position;
    Messages before;
    ASSERT_TRUE(b->WaitFor([](const Message& m) { return m.Type() == protocol::RC_POSITION; },
                           position, &before));
    EXPECT_TRUE(before.empty());
    EXPECT_EQ(position.bytes, Build(protocol::WritePosition, 1, 16, 15));
    ExpectNothing(*a);
    EXPECT_TRUE(server_.WaitForOutput("ChatacterID:1 wWorldBlockX:16 wWorldBlockY:15\n"));

    // A chat line with a control byte reaches nobody; the next one does.
    ASSERT_TRUE(a->Chat("hi \x01!"));
    EXPECT_TRUE(server_.WaitForOutput(
        "CharacterID:1 RC_SEND_CHATDATA refused: the line holds a control character\n"));
    const std::string line = "hi!";
    ASSERT_TRUE(a->Chat(line));
    Message chat;
    ASSERT_TRUE(b->WaitFor([](const Message& m) { return m.Type() == protocol::RC_CHATDATA; }, chat,
                           &before));
    const protocol::TextMessage text = protocol::ReadChat(chat.Data());
    EXPECT_EQ(text.characterId, 1);
    EXPECT_EQ(std::string(text.text, text.length), line);
    ExpectNothing(*a);
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:1 RC_SEND_CHATDATA hi! \n"));
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:2 RC_CHATDATA" SENT " \n"));
}

// Coming into sight is news on both sides: where the other stands, at once,
// though neither moves. Going out of sight is news too: where the other
// went, outside the view. Each is told once.
TEST_F(EndToEnd, WhoComesIntoSightOrLeavesItIsNewsOnBothSides) {
    auto still = Join();
    auto comer = Join();
    Messages before;
    ASSERT_TRUE(comer->Sync(before, 2));
    EXPECT_EQ(BytesOf(before), (std::vector<Bytes>{Sprite(1, *still), Position(1, 15, 15)}));
    before.clear();
    ASSERT_TRUE(still->Sync(before, 2));
    EXPECT_EQ(BytesOf(before), (std::vector<Bytes>{Sprite(2, *comer), Position(2, 15, 15)}));

    ASSERT_TRUE(comer->Send(Bytes(8, protocol::RC_MOVE_RIGHT)));
    Message found;
    ASSERT_TRUE(still->WaitFor(Is(Position(2, 23, 15)), found));
    before.clear();
    ASSERT_TRUE(comer->WaitFor(Is(Position(1, 15, 15)), found, &before));
    EXPECT_EQ(BytesOf(before), std::vector<Bytes>{});
    ExpectNothing(*still);
    ExpectNothing(*comer);

    // The 8 steps took all a player may take at once; the next is allowed
    // 200 ms later.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(1000 / net::ClientThread::kStepsPerSecond + 10));
    ASSERT_TRUE(comer->Step(protocol::Direction::Left));
    before.clear();
    ASSERT_TRUE(still->WaitFor(Is(Position(2, 22, 15)), found, &before));
    EXPECT_EQ(BytesOf(before), std::vector<Bytes>{Sprite(2, *comer)});
    before.clear();
    ASSERT_TRUE(comer->WaitFor(Is(Position(1, 15, 15)), found, &before));
    EXPECT_EQ(BytesOf(before), std::vector<Bytes>{Sprite(1, *still)});
    ExpectNothing(*still);
    ExpectNothing(*comer);
}

// Twenty players come into a watcher's sight and leave the world again as
// fast as they can: the watcher hears of each arrival and each departure
// once, arrival first, however its looks fall between them.
TEST_F(EndToEnd, ComingsAndGoingsInQuickSuccessionAreEachToldOnceInOrder) {
    auto watcher = Join();
    std::vector<std::unique_ptr<Bot>> visitors;
    for (int i = 0; i < 20; ++i) {
        visitors.push_back(std::make_unique<Bot>());
        ASSERT_TRUE(visitors.back()->Open(kHost, server_.Port()));
        if (visitors.size() % 5 == 0) {
            for (size_t k = visitors.size() - 5; k < visitors.size(); ++k) {
                ASSERT_TRUE(visitors[k]->ReadRecord());
            }
            for (size_t k = visitors.size() - 5; k < visitors.size(); ++k) {
                visitors[k]->Close();
            }
        }
    }
    Messages seen;
    ASSERT_TRUE(CollectUntil(*watcher, seen, [](const Messages& m) { return m.size() >= 60; }));
    ExpectNothing(*watcher);
    for (uint16_t id = 2; id <= 21; ++id) {
        EXPECT_EQ(BytesAbout(seen, id),
                  (std::vector<Bytes>{Sprite(id, *visitors[id - 2]), Position(id, 15, 15),
                                      Position(id, 0, 0)}))
            << id;
    }
}

// Requests whose whole effect on the sender is its direct answer (or none).
TEST_F(EndToEnd, RequestsAreAnsweredOnlyWhereTheyMustBe) {
    auto bots = JoinMany(2);
    Bot* a = bots[0].get();
    Bot* b = bots[1].get();
    struct Case {
        const char* what;
        Bytes request;
        std::vector<Bytes> answers;
        const char* line;  // printed for the request, if any
    };
    const Case cases[] = {
        {"attack mode off while off", {protocol::RC_SEND_CONFIG, 0, 0, 2}, {}, nullptr},
        {"hiding while alive", {protocol::RC_SEND_CONFIG, 0, 0, 5}, {}, nullptr},
        {"a code without meaning", {protocol::RC_SEND_CONFIG, 0, 0, 3}, {}, nullptr},
        {"the target already chosen",
         {protocol::RC_SEND_ATTACKTO, 1, 0, 0, 0},
         {},
         "CharacterID:1 RC_SEND_ATTACKTO" RECEIVED " TargetCharaID:0 \n"},
        {"watching with flag 0 still answers",
         {protocol::RC_WATCH_STATUS, 2, 0, 0},
         {{protocol::RC_SEND_STATUS, 2, 0, 100, 100}},
         "CharacterID:1 RC_SEND_STATUS" SENT " Character:2 HPPer:100 MPPer:100 \n"},
        {"watching one out of sight", {protocol::RC_WATCH_STATUS, 9, 0, 1}, {}, nullptr},
        {"the name of a neighbour",
         {protocol::RC_ASK_CHARACTERNAME, 2, 0},
         {{protocol::RC_SEND_CHARACTERNAME, 5, 2, 0, 0, 'P', 'i', 'r', 'e', 'l'}},
         "CharacterID:1 RC_SEND_CHARACTERNAME" SENT " Pirel Length=10\n"},
        {"the name of one out of sight", {protocol::RC_ASK_CHARACTERNAME, 9, 0}, {}, nullptr},
        {"a type nobody sends", Bytes{protocol::RC_UNUSED_14, 0, 0, 0, 0, 0, 0}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(a->Send(c.request));
        Messages answers;
        ASSERT_TRUE(a->Sync(answers));
        EXPECT_EQ(BytesOf(answers), c.answers);
        if (c.line) {
            EXPECT_TRUE(server_.WaitForOutput(c.line));
        }
    }
    // None of it changed the sender's character in the neighbour's eyes.
    ExpectNothing(*b);
    EXPECT_EQ(CountOf(server_.Output(), "RC_CONFIG"), 0);
}

TEST_F(EndToEnd, TheTargetFightsBackAndTheAttackerIsToldNothingMore) {
    auto bots = JoinMany(2);
    Bot* a = bots[0].get();  // Str 61, Int 82, Dex 40
    Bot* b = bots[1].get();  // Str 52, Int 94, Dex 94
    ASSERT_TRUE(a->SendConfig(protocol::kConfigAttackOn));
    Message found;
    ASSERT_TRUE(b->WaitFor(Is(Config(1, protocol::kConfigAttackOn)), found));

    ASSERT_TRUE(a->AttackTo(2));
    // The counter-attack (its two messages) and the first hit on b (its own
    // status, then the effect), in whichever order the passes meet.
    Messages toB;
    EXPECT_TRUE(CollectUntil(*b, toB, [](const Messages& m) {
        return HasPair(m, Config(1, protocol::kConfigAttackOn), AttackTo(1, 2)) &&
               HasPair(m, MyStatus(2, 47, 94, 94), Effect(1, 2, protocol::kEffectHit));
    }));
    // b's first hit lands at once too.
    Messages toA;
    EXPECT_TRUE(CollectUntil(*a, toA, [](const Messages& m) {
        return HasPair(m, MyStatus(1, 56, 82, 40), Effect(2, 1, protocol::kEffectHit));
    }));
    for (const Message& m : toA) {
        EXPECT_NE(m.Type(), protocol::RC_ATTACKTO);  // a attacks b already
    }
    EXPECT_TRUE(
        server_.WaitForOutput("CharacterID:2 case 9 RC_CONFIG" SENT " Chara:1 ConfigComand=1\n"));
    EXPECT_TRUE(
        server_.WaitForOutput("CharacterID:2 RC_ATTACKTO" SENT " CharacterID=1 TargetCharaID=2\n"));
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:1 AttackTo:2 Dam=5 TargetHP:47 \n"));
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:2 AttackTo:1 Dam=5 TargetHP:56 \n"));
    EXPECT_TRUE(
        server_.WaitForOutput("CharacterID:1 I have been alrady attacking TargetCharaID:2 !\n"));
}

TEST_F(EndToEnd, TheDeadMayHideAndComeBackOnTheRevivalBlock) {
    // Ten fresh attackers each land a first hit at once: enough for the
    // fifth character's 46 HP.
    auto bots = JoinMany(11);
    Bot& target = *bots[4];
    Bot& watcher = *bots[0];
    ASSERT_EQ(target.Id(), 5);
    ASSERT_EQ(target.Record().str, 46);
    // Already attacking, the target is told of the attacks but does not
    // turn on one of them.
    ASSERT_TRUE(target.SendConfig(protocol::kConfigAttackOn));
    Message found;
    ASSERT_TRUE(watcher.WaitFor(Is(Config(5, protocol::kConfigAttackOn)), found));
    for (auto& bot : bots) {
        if (bot.get() != &target) {
            ASSERT_TRUE(bot->SendConfig(protocol::kConfigAttackOn));
            ASSERT_TRUE(bot->AttackTo(5));
        }
    }

    // Death: its own configuration first, then its status at HP 0 and the
    // effect of the hit.
    Messages toTarget;
    ASSERT_TRUE(target.WaitFor(Is(Config(5, protocol::kConfigDied)), found, nullptr));
    ASSERT_TRUE(CollectUntil(target, toTarget, [](const Messages& m) { return m.size() == 2; }));
    EXPECT_EQ(toTarget[0].bytes, MyStatus(5, 0, 61, 88));
    EXPECT_EQ(toTarget[1].Type(), protocol::RC_EFFECT_COMMAND);
    const protocol::EffectMessage hit = protocol::ReadEffect(toTarget[1].Data());
    EXPECT_EQ(hit.characterId, 5);
    EXPECT_EQ(hit.effect, protocol::kEffectHit);
    EXPECT_TRUE(server_.WaitForOutput("TargetHP:-4 \n"));
    ASSERT_TRUE(watcher.WaitFor(Is(Config(5, protocol::kConfigDied)), found));

    // Hiding: the others are told, the dead player itself nothing.
    ASSERT_TRUE(target.SendConfig(protocol::kConfigHiddenOn));
    ASSERT_TRUE(watcher.WaitFor(Is(Config(5, protocol::kConfigHiddenOn)), found));
    Messages own;
    ASSERT_TRUE(target.Sync(own, 2));
    for (const Message& m : own) {
        EXPECT_FALSE(m.Type() == protocol::RC_CONFIG &&
                     protocol::ReadConfig(m.Data()).characterId == 5);
    }

    // A newcomer sees it as it is: dead and hidden (still in attack mode),
    // and the attackers in attack mode, each right after where it stands.
    auto newcomer = Join();
    Messages arrivals;
    ASSERT_TRUE(newcomer->Sync(arrivals, 2));
    EXPECT_EQ(arrivals.size(), 35u);
    for (uint16_t id = 1; id <= 11; ++id) {
        std::vector<Bytes> expected{Sprite(id, *bots[id - 1]), Position(id, 15, 15)};
        if (id == 5) {
            expected.push_back(Config(id, protocol::kConfigDied));
            expected.push_back(Config(id, protocol::kConfigHiddenOn));
        }
        expected.push_back(Config(id, protocol::kConfigAttackOn));
        EXPECT_EQ(BytesAbout(arrivals, id), expected) << id;
    }

    // 43 steps down to (15, 58), as fast as the server takes them: the first
    // few at once, then one a little more often than each 200 ms. Back to
    // life with full HP in the pass of the last step. The newcomer walks
    // beside the target; a latecomer stops 8 blocks short of the revival
    // block, out of sight.
    constexpr int kSteps = 58 - 15;
    constexpr int kLateSteps = kSteps - protocol::kSightDistance - 1;
    auto late = Join();
    const int burst = static_cast<int>(net::ClientThread::kStepBurst);
    for (Bot* walker : {&target, newcomer.get(), late.get()}) {
        ASSERT_TRUE(walker->Send(Bytes(burst, protocol::RC_MOVE_DOWN)));
    }
    for (int step = burst; step < kSteps; ++step) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(1000 / net::ClientThread::kStepsPerSecond + 10));
        ASSERT_TRUE(target.Step(protocol::Direction::Down));
        ASSERT_TRUE(newcomer->Step(protocol::Direction::Down));
        if (step < kLateSteps) {
            ASSERT_TRUE(late->Step(protocol::Direction::Down));
        }
    }
    toTarget.clear();
    ASSERT_TRUE(target.WaitFor(Is(Config(5, protocol::kConfigRevived)), found, nullptr));
    ASSERT_TRUE(CollectUntil(target, toTarget, [](const Messages& m) { return m.size() == 2; }));
    EXPECT_EQ(toTarget[0].bytes, MyStatus(5, 46, 61, 88));
    EXPECT_EQ(toTarget[1].bytes, Effect(5, 5, protocol::kEffectRevived));
    EXPECT_TRUE(
        server_.WaitForOutput("CharacterID:5 case1-8 RC_CONFIG" SENT " Chara:5 ConfigComand=7\n"));
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:5 RC_EFFECT_COMMAND" SENT
                                      "(self) Character:5 Target:5 EffectCommand:0 \n"));

    // Alive, it could never take the hiding back, so the revival ends it:
    // the one beside it is told so after the revival, and the latecomer,
    // coming into sight, finds it alive and shown (still in attack mode).
    Messages beside;
    ASSERT_TRUE(CollectUntil(*newcomer, beside, [](const Messages& m) {
        return !m.empty() && m.back().bytes == Config(5, protocol::kConfigHiddenOff);
    }));
    // The codes after its last position: on the way the two may have lost
    // sight of each other for a moment, a burst of steps ahead.
    std::vector<Bytes> configs;
    for (const Bytes& about : BytesAbout(beside, 5)) {
        if (about[0] == protocol::RC_POSITION) {
            configs.clear();
        } else {
            configs.push_back(about);
        }
    }
    EXPECT_EQ(configs, (std::vector<Bytes>{Config(5, protocol::kConfigRevived),
                                           Config(5, protocol::kConfigHiddenOff)}));
    EXPECT_TRUE(server_.WaitForOutput("CharacterID:" + std::to_string(newcomer->Id()) +
                                      " case1-8 RC_CONFIG" SENT " Chara:5 ConfigComand=6\n"));
    // Two rounds: the target's departure from the latecomer's sight, made by
    // its last step a moment ago, may still wait for the latecomer's tick.
    Messages lateBefore;
    ASSERT_TRUE(late->Sync(lateBefore, 2));
    ASSERT_TRUE(late->Step(protocol::Direction::Down));
    Messages arrival;
    ASSERT_TRUE(late->WaitFor(Is(Position(5, 15, 58)), found, &arrival));
    arrival.push_back(found);
    ASSERT_TRUE(late->Sync(arrival, 2));
    EXPECT_EQ(BytesAbout(arrival, 5), (std::vector<Bytes>{Sprite(5, target), Position(5, 15, 58),
                                                          Config(5, protocol::kConfigAttackOn)}));
}

// A chat message with a length byte of 62 is refused and dropped at once,
// with the buffer behind it: a request sent later still counts.
TEST_F(EndToEnd, ARefusedChatMessageCostsNoLaterRequest) {
    auto bots = JoinMany(2);
    Bot* a = bots[0].get();
    Bot* b = bots[1].get();
    ASSERT_TRUE(a->Send({protocol::RC_SEND_CHATDATA, 62, 1, 0, 'x'}));
    // Printed before anything else arrives: the drop does not wait for the
    // next bytes, which it would drop too.
    ASSERT_TRUE(server_.WaitForOutput("AllClearBuffer GwSi_ReadBuffer[GwSi_wStartPoint]:255\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(a->Step(protocol::Direction::Right));
    Message position;
    ASSERT_TRUE(
        b->WaitFor([](const Message& m) { return m.Type() == protocol::RC_POSITION; }, position));
    EXPECT_EQ(position.bytes, Build(protocol::WritePosition, 1, 16, 15));
    EXPECT_TRUE(server_.WaitForOutput("ChatacterID:1 wWorldBlockX:16 wWorldBlockY:15\n"));
    EXPECT_EQ(CountOf(server_.Output(), "AllClearBuffer"), 1);
    EXPECT_EQ(CountOf(server_.Output(), "RC_SEND_CHATDATA"), 0);
}

TEST_F(EndToEnd, PlayersWhoLeaveAreDeletedAndOutOfSight) {
    auto bots = JoinMany(3);
    Bot* a = bots[0].get();
    Bot* closing = bots[1].get();
    Bot* resetting = bots[2].get();
    Messages names;
    ASSERT_TRUE(a->AskName(2) && a->AskName(3) && a->Sync(names));
    EXPECT_EQ(names.size(), 2u);

    closing->Close();
    resetting->Reset();
    EXPECT_TRUE(server_.WaitForOutput("Connection Failar! CharacterID:2\n"));
    EXPECT_TRUE(server_.WaitForOutput("Connection Failar! CharacterID:3\n"));
    EXPECT_TRUE(server_.WaitForOutput("DeleteClient Pointer=", 2));

    // Both left a's sight: each was sent to (0, 0), a cell no view shows.
    Messages departures;
    ASSERT_TRUE(CollectUntil(*a, departures, [](const Messages& m) { return m.size() == 2; }));
    std::vector<Bytes> sent = BytesOf(departures);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<Bytes>{Position(2, 0, 0), Position(3, 0, 0)}));
    names.clear();
    ASSERT_TRUE(a->AskName(2) && a->AskName(3) && a->WatchStatus(3, 1) && a->Sync(names));
    EXPECT_EQ(BytesOf(names), std::vector<Bytes>{});
    // Identifiers are not given again while the count has not wrapped.
    EXPECT_EQ(Join()->Id(), 4);
}

TEST_F(EndToEnd, ThreeAtOnceAreTakenInAndStopInOrder) {
    Bot bots[3];
    for (Bot& bot : bots) {
        ASSERT_TRUE(bot.Open(kHost, server_.Port()));
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(bots[i].ReadRecord());
        EXPECT_EQ(bots[i].Id(), i + 1);
    }
    EXPECT_TRUE(server_.WaitForOutput("NewClient is Accepted Now!!! Pointer=", 3));

    // Words that are not a number, and other numbers, are skipped.
    ASSERT_TRUE(server_.Type("5 7 quit\n0\n"));
    int code = -1;
    ASSERT_TRUE(server_.WaitForExit(code));
    EXPECT_EQ(code, 0);
    const std::string output = server_.Output();
    EXPECT_EQ(CountOf(output, "TerminateThread"), 0);
    EXPECT_EQ(CountOf(output, "ClientThread exit :this="), 3);
    EXPECT_EQ(CountOf(output, "DeleteClient Pointer="), 3);
    const size_t exitLine = output.find("AcceptThread exit :this=");
    ASSERT_NE(exitLine, std::string::npos);
    EXPECT_GT(exitLine, output.rfind("DeleteClient Pointer="));
    EXPECT_EQ(output.compare(output.size() - 1, 1, "\n"), 0);
}

TEST_F(EndToEnd, TheEndOfInputDoesNotStopTheServerButSigtermDoes) {
    server_.CloseInput();
    auto a = Join();  // still taking players in after its input ended
    ASSERT_EQ(a->Id(), 1);
    ExpectNothing(*a);
    server_.Terminate();
    int code = -1;
    ASSERT_TRUE(server_.WaitForExit(code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(CountOf(server_.Output(), "DeleteClient Pointer="), 1);
    EXPECT_EQ(CountOf(server_.Output(), "AcceptThread exit :this="), 1);
}

// With a sight bound of two, players on the start block are shown the two
// nearest, and what they are shown changes as the others walk and leave.
constexpr int kBound = 2;

// What a client would draw: the cell of every other character it was told
// of, (0, 0) being no cell it shows.
class Shown {
  public:
    explicit Shown(Bot& bot) : bot_(bot) {}

    // Reads until each (id, x, y) is where the character is shown (x 0: not
    // shown), for at most timeoutMs; false if that did not come about. No
    // more than the bound is shown at any moment.
    bool WaitUntil(const std::vector<std::pair<uint16_t, std::pair<int, int>>>& wanted,
                   uint32_t timeoutMs = 8000) {
        const uint32_t start = platform::NowMs();
        while (!Holds(wanted)) {
            const uint32_t spent = platform::NowMs() - start;
            Message m;
            if (spent >= timeoutMs || !bot_.Next(m, timeoutMs - spent)) {
                return false;
            }
            if (m.Type() != protocol::RC_POSITION) {
                continue;
            }
            const protocol::PositionMessage p = protocol::ReadPosition(m.Data());
            if (p.x == 0 && p.y == 0) {
                at_.erase(p.characterId);
            } else {
                at_[p.characterId] = {p.x, p.y};
            }
            EXPECT_LE(static_cast<int>(at_.size()), kBound) << "shown to " << bot_.Id();
        }
        return true;
    }
    std::string Describe() const {
        std::string text;
        for (const auto& [id, cell] : at_) {
            text += std::to_string(id) + "@" + std::to_string(cell.first) + "," +
                    std::to_string(cell.second) + " ";
        }
        return text;
    }

  private:
    bool Holds(const std::vector<std::pair<uint16_t, std::pair<int, int>>>& wanted) const {
        for (const auto& [id, cell] : wanted) {
            const auto at = at_.find(id);
            if (cell.first == 0 ? at != at_.end() : at == at_.end() || at->second != cell) {
                return false;
            }
        }
        return true;
    }

    Bot& bot_;
    std::map<uint16_t, std::pair<int, int>> at_;
};

// A server with a sight bound of two: the same players, told of fewer.
class CrowdEndToEnd : public EndToEnd {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start({{"--sight-bound", std::to_string(kBound)}})) << server_.Errors();
    }
    static void Walk(Bot& bot, protocol::Direction direction, int steps) {
        for (int i = 0; i < steps; ++i) {
            ASSERT_TRUE(bot.Step(direction));
        }
    }
};

TEST_F(CrowdEndToEnd, TheNearestAreShownOneWhoComesNearerAppearsOneWhoLeavesMakesRoom) {
    auto watcher = Join();
    Shown shown(*watcher);
    auto far = Join();
    auto middle = Join();
    auto near = Join();
    const uint16_t f = far->Id();
    const uint16_t m = middle->Id();
    const uint16_t n = near->Id();
    // The first two to come are shown, on the start block.
    ASSERT_TRUE(shown.WaitUntil({{f, {15, 15}}, {m, {15, 15}}, {n, {0, 0}}})) << shown.Describe();

    // They walk off, one six and one three blocks: the one who stayed is
    // nearer than the one six away.
    Walk(*far, protocol::Direction::Right, 6);
    Walk(*middle, protocol::Direction::Down, 3);
    ASSERT_TRUE(shown.WaitUntil({{n, {15, 15}}, {m, {15, 18}}, {f, {0, 0}}})) << shown.Describe();

    // The far one comes back to stand next to the watcher: now the middle
    // one is the farthest.
    Walk(*far, protocol::Direction::Left, 5);
    ASSERT_TRUE(shown.WaitUntil({{f, {16, 15}}, {n, {15, 15}}, {m, {0, 0}}})) << shown.Describe();

    // The nearest leaves: the middle one is shown again.
    near->Close();
    ASSERT_TRUE(shown.WaitUntil({{f, {16, 15}}, {m, {15, 18}}, {n, {0, 0}}})) << shown.Describe();
}

TEST(ServerStart, APortInUseIsReportedAndEndsTheServer) {
    platform::TcpListener holder;
    ASSERT_TRUE(holder.Listen(0, 1));
    ServerProcess server;
    EXPECT_FALSE(server.StartOn(holder.Port()));
    int code = -1;
    ASSERT_TRUE(server.WaitForExit(code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(server.Errors().find("cannot listen on TCP port " + std::to_string(holder.Port())),
              std::string::npos);
}

}  // namespace
}  // namespace e2e

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WorldTestSupport.h"
#include "platform/Clock.h"
#include "platform/ConsoleCapture.h"
#include "server/world/Avatar.h"
#include "server/world/SyncCharaList.h"

namespace world {
namespace {

using protocol::Direction;

// A crowd past a sight bound of a few, set for one test.
class Crowd : public ::testing::Test {
  protected:
    void TearDown() override { SetSightBound(kMaxSightBound); }
    static void Bound(int bound) { SetSightBound(bound); }

    // Who the avatar is told of, itself apart.
    static std::set<uint16_t> Told(Avatar& a) {
        std::vector<uint16_t> ids;
        a.SightList().OthersInSight(ids);
        return {ids.begin(), ids.end()};
    }
    static std::set<uint16_t> Ids(std::initializer_list<AvatarRef> avatars) {
        std::set<uint16_t> ids;
        for (const AvatarRef& a : avatars) {
            ids.insert(a->GetID());
        }
        return ids;
    }
    // What its next look tells: "+id" for an arrival, "-id@x,y" for a
    // departure, in the look's order.
    static std::string News(Avatar& a) {
        static LookEntry look[kCopyLimit];
        const int count = a.SightList().Look(look);
        std::string words;
        for (int i = 0; i < count; ++i) {
            const LookEntry& e = look[i];
            if (e.arrived) {
                words += "+" + std::to_string(e.characterId) + " ";
            }
            if (e.departed) {
                words += "-" + std::to_string(e.characterId) + "@" + std::to_string(e.departX) +
                         "," + std::to_string(e.departY) + " ";
            }
            look[i].avatar.reset();
        }
        return words;
    }
    // As each player's thread would: refreshes every list that wants it.
    static void RefreshAll(const std::vector<AvatarRef>& avatars) {
        for (const AvatarRef& a : avatars) {
            if (a->WantsRefresh()) {
                a->Refresh();
            }
        }
    }

    platform::ConsoleCapture quiet_;
    AvatarSet set_;
};

// Every list holds only characters in sight, at most the bound of them; one
// that is not crowded holds all in sight; one that is crowded and wants no
// refresh is full and shows a figure on as many occupied cells in sight as
// the bound allows; every entry is matched by a watcher.
void ExpectBoundedSight(const std::vector<AvatarRef>& avatars) {
    const int bound = SightBound();
    std::vector<int> watching(avatars.size(), 0);
    for (const AvatarRef& a : avatars) {
        if (!a->InWorld()) {
            continue;
        }
        uint16_t x, y;
        a->GetCharacter().GetPosition(x, y);
        std::set<uint16_t> inSight;
        std::set<std::pair<int, int>> occupied;
        for (const AvatarRef& b : avatars) {
            uint16_t bx, by;
            b->GetCharacter().GetPosition(bx, by);
            if (b != a && b->InWorld() && std::abs(bx - x) <= kSightDistance &&
                std::abs(by - y) <= kSightDistance) {
                inSight.insert(b->GetID());
                occupied.insert({bx, by});
            }
        }
        std::vector<uint16_t> ids;
        a->SightList().OthersInSight(ids);
        const std::set<uint16_t> told(ids.begin(), ids.end());
        EXPECT_EQ(told.size(), ids.size()) << "a character twice in the list of " << a->GetID();
        EXPECT_LE(static_cast<int>(told.size()), bound) << a->GetID();
        std::set<std::pair<int, int>> shown;
        for (const uint16_t id : told) {
            EXPECT_TRUE(inSight.count(id)) << id << " told to " << a->GetID() << " out of sight";
            for (size_t n = 0; n < avatars.size(); ++n) {
                if (avatars[n]->GetID() == id) {
                    ++watching[n];
                    uint16_t bx, by;
                    avatars[n]->GetCharacter().GetPosition(bx, by);
                    shown.insert({bx, by});
                }
            }
        }
        if (!a->Crowded()) {
            EXPECT_EQ(told, inSight) << "sight list of " << a->GetID();
        } else if (!a->WantsRefresh()) {
            EXPECT_EQ(static_cast<int>(told.size()), bound) << a->GetID();
            EXPECT_EQ(shown.size(), std::min(occupied.size(), static_cast<size_t>(bound)))
                << "cells shown to " << a->GetID();
        }
    }
    for (size_t n = 0; n < avatars.size(); ++n) {
        // Its own entry watches it too.
        EXPECT_EQ(avatars[n]->SightList().WatcherCount(), watching[n] + 1) << avatars[n]->GetID();
    }
}

// With a bound of three, a player is told of the three nearest whatever the
// order they came in; one who comes nearer takes the place of the farthest,
// and one who leaves makes room for the next nearest.
TEST_F(Crowd, TheNearestAreToldOneWhoComesNearerAppearsOneWhoLeavesMakesRoom) {
    Bound(3);
    AvatarRef me = set_.Make(500, 500);
    // Farthest first: the first three fill the list.
    AvatarRef at6 = set_.Make(506, 500);
    AvatarRef at5 = set_.Make(500, 505);
    AvatarRef at4 = set_.Make(496, 500);
    AvatarRef at3 = set_.Make(500, 497);
    AvatarRef at2 = set_.Make(502, 502);
    AvatarRef at1 = set_.Make(501, 500);
    const std::string six = std::to_string(at6->GetID());
    EXPECT_EQ(Told(*me), Ids({at6, at5, at4}));
    ASSERT_TRUE(me->Crowded());
    ASSERT_TRUE(me->WantsRefresh()) << "nearer ones came";
    me->Refresh();
    EXPECT_EQ(Told(*me), Ids({at1, at2, at3}));
    // The three that came first were told and are gone again, to a cell no
    // view shows; the nearest come instead.
    const std::string news = News(*me);
    for (const AvatarRef& a : {at1, at2, at3}) {
        EXPECT_NE(news.find("+" + std::to_string(a->GetID()) + " "), std::string::npos) << news;
    }
    EXPECT_NE(news.find("-" + six + "@0,0"), std::string::npos) << news;
    ExpectBoundedSight(set_.All());

    // The farthest walks in next to the player: it takes the place of the
    // one three away.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(at6->Step(Direction::Left));
    }
    ASSERT_TRUE(at6->Step(Direction::Down));
    EXPECT_TRUE(me->WantsRefresh());
    me->Refresh();
    EXPECT_EQ(Told(*me), Ids({at1, at2, at6}));
    EXPECT_EQ(News(*me), "-" + std::to_string(at3->GetID()) + "@0,0 +" + six + " ");

    // One told of leaves the world: the next nearest is told.
    at1->LeaveWorld(false);
    EXPECT_TRUE(me->WantsRefresh());
    me->Refresh();
    EXPECT_EQ(Told(*me), Ids({at2, at3, at6}));
    EXPECT_EQ(News(*me),
              "-" + std::to_string(at1->GetID()) + "@0,0 +" + std::to_string(at3->GetID()) + " ");
    ExpectBoundedSight(set_.All());
}

// A stack of many on one cell shows one figure there, and the bound's rest
// go to the other occupied cells first, however the player came to them.
TEST_F(Crowd, EveryOccupiedCellShowsAFigureBeforeAStackShowsMore) {
    // The stack's cell, four others, and the cell of the other one who
    // comes: six cells.
    Bound(6);
    std::vector<AvatarRef> stack;
    for (int i = 0; i < 10; ++i) {
        stack.push_back(set_.Make(601, 600));
    }
    std::vector<AvatarRef> singles;
    for (int i = 0; i < 4; ++i) {
        singles.push_back(set_.Make(static_cast<uint16_t>(604 + i), 606));
    }
    // Entering last: told at once.
    AvatarRef late = set_.Make(600, 600);
    // Entering first and walking in: told as it steps.
    AvatarRef walker = set_.Make(600, 591);
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(walker->Step(Direction::Down));
        if (walker->WantsRefresh()) {
            walker->Refresh();
        }
    }
    // Now each sees the stack, the four and the other: six cells.
    RefreshAll(set_.All());
    for (Avatar* a : {late.get(), walker.get()}) {
        const std::set<uint16_t> told = Told(*a);
        int fromStack = 0;
        for (const AvatarRef& s : stack) {
            fromStack += told.count(s->GetID()) ? 1 : 0;
        }
        EXPECT_EQ(fromStack, 1) << a->GetID();
        for (const AvatarRef& s : singles) {
            EXPECT_TRUE(told.count(s->GetID())) << s->GetID() << " to " << a->GetID();
        }
        EXPECT_TRUE(told.count((a == late.get() ? walker : late)->GetID())) << a->GetID();
    }
    ExpectBoundedSight(set_.All());
}

// Many on one cell: every list holds the bound, no more, and a newcomer is
// told of the bound as well; one who leaves makes room in the lists it was
// in, filled at their refresh.
TEST_F(Crowd, APackedCellCostsEachPlayerTheBound) {
    Bound(4);
    for (int i = 0; i < 30; ++i) {
        set_.Make(700, 700);
        RefreshAll(set_.All());
        ExpectBoundedSight(set_.All());
        if (HasFailure()) {
            FAIL() << "after " << i + 1 << " came";
        }
    }
    for (const AvatarRef& a : set_.All()) {
        EXPECT_EQ(a->SightList().Count(), 5) << a->GetID();
    }
    // The first ones are in most lists; the first leaves.
    AvatarRef first = set_.All().front();
    EXPECT_GT(first->SightList().WatcherCount(), 5);
    first->LeaveWorld(false);
    RefreshAll(set_.All());
    ExpectBoundedSight(set_.All());
}

// Random entries, steps and departures around one place with a bound of
// three, each player refreshing when it wants to, as its thread does.
TEST_F(Crowd, StaysBoundedThroughRandomOperations) {
    Bound(3);
    std::mt19937 random(4242);
    auto near = [&] { return static_cast<uint16_t>(800 + random() % 12); };
    for (int n = 0; n < 24; ++n) {
        set_.Make(near(), near(), random() % 4 != 0);
    }
    std::vector<AvatarRef>& all = set_.All();
    const Direction moves[] = {Direction::Right, Direction::Left, Direction::Down, Direction::Up};
    for (int op = 0; op < 1500; ++op) {
        Avatar& a = *all[random() % all.size()];
        if (!a.InWorld()) {
            a.GetCharacter().SetPosition(near(), near());
            a.EnterWorld(false);
        } else if (random() % 20 == 0) {
            a.LeaveWorld(false);
        } else {
            a.Step(moves[random() % 4]);
        }
        if (random() % 3 == 0) {
            RefreshAll(all);
        }
        ExpectBoundedSight(all);
        if (HasFailure()) {
            FAIL() << "after operation " << op;
        }
    }
}

// A look a few entries at a time tells each piece of news once, in order,
// those past a full chunk at the next: arrivals, and a step made after the
// look that found it noted.
TEST_F(Crowd, ALookInChunksTellsEveryNewsOnce) {
    platform::DrivenClock clock(90000);
    AvatarRef me = set_.Make(900, 900);
    std::vector<AvatarRef> others;
    for (int i = 0; i < 10; ++i) {
        others.push_back(set_.Make(static_cast<uint16_t>(901 + i % 5), 901));
    }
    constexpr int kChunk = 3;
    LookEntry look[kChunk];
    auto lookAll = [&](std::vector<uint16_t>& arrived, std::vector<uint16_t>& moved) {
        int looks = 0;
        for (bool more = true; more && looks < 20; ++looks) {
            more = false;
            const int count = me->SightList().Look(look, kChunk, &more);
            EXPECT_LE(count, kChunk);
            for (int i = 0; i < count; ++i) {
                (look[i].arrived ? arrived : moved).push_back(look[i].characterId);
                if (!look[i].arrived) {
                    EXPECT_TRUE(look[i].positionChanged);
                }
                look[i].avatar.reset();
            }
        }
        return looks;
    };
    std::vector<uint16_t> arrived, moved;
    EXPECT_EQ(lookAll(arrived, moved), 4);
    std::vector<uint16_t> expected;
    for (const AvatarRef& a : others) {
        expected.push_back(a->GetID());
    }
    EXPECT_EQ(arrived, expected);
    EXPECT_TRUE(moved.empty());

    clock.Advance(10);
    for (const AvatarRef& a : others) {
        ASSERT_TRUE(a->Step(Direction::Down));
    }
    arrived.clear();
    EXPECT_EQ(lookAll(arrived, moved), 4);
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(moved, expected);
    moved.clear();
    EXPECT_EQ(lookAll(arrived, moved), 1);
    EXPECT_TRUE(moved.empty()) << "told twice";
}

// Threads step, refresh and look in one crowded area at once; the thread
// sanitizer finds no race and the lists stay bounded.
TEST_F(Crowd, StaysBoundedWithThreadsMovingAndRefreshing) {
    Bound(3);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5;
    constexpr int kOps = 1500;
    for (int n = 0; n < kThreads * kPerThread; ++n) {
        set_.Make(static_cast<uint16_t>(400 + n % 6), 405);
    }
    std::vector<AvatarRef>& all = set_.All();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t + 7);
            static thread_local LookEntry look[kCopyLimit];
            for (int op = 0; op < kOps; ++op) {
                Avatar& a = *all[t * kPerThread + random() % kPerThread];
                uint16_t x, y;
                a.GetCharacter().GetPosition(x, y);
                Direction move = random() % 2 ? Direction::Right : Direction::Left;
                if (x <= 398) {
                    move = Direction::Right;
                } else if (x >= 412) {
                    move = Direction::Left;
                }
                a.Step(move);
                if (a.WantsRefresh()) {
                    a.Refresh();
                }
                a.SightList().Look(look);
            }
            for (LookEntry& e : look) {
                e.avatar.reset();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    RefreshAll(all);
    ExpectBoundedSight(all);
}

}  // namespace
}  // namespace world

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "WorldTestSupport.h"
#include "platform/Clock.h"
#include "platform/ConsoleCapture.h"
#include "protocol/Messages.h"
#include "protocol/Terrain.h"
#include "server/world/Avatar.h"
#include "server/world/Walls.h"
#include "server/world/WorldBlock.h"

namespace world {
namespace {

using protocol::Direction;
using protocol::kMoveMax;
using protocol::kMoveMin;

bool Sees(Avatar& viewer, Avatar& viewed) {
    return viewer.SightList().Find(viewed.GetID()) != nullptr;
}

// Keeps stdout free of the position lines the steps print.
class QuietTest : public ::testing::Test {
  protected:
    platform::ConsoleCapture quiet_;
};

using Sight = QuietTest;

TEST_F(Sight, SevenBlocksApartSeeEachOtherEightDoNot) {
    AvatarSet set;
    AvatarRef a = set.Make(100, 100);
    AvatarRef near = set.Make(107, 100);
    AvatarRef far = set.Make(100, 108);
    AvatarRef corner = set.Make(93, 93);
    EXPECT_TRUE(Sees(*a, *near) && Sees(*near, *a));
    EXPECT_TRUE(Sees(*a, *corner) && Sees(*corner, *a));
    EXPECT_FALSE(Sees(*a, *far) || Sees(*far, *a));

    AvatarRef b = set.Make(108, 100);
    EXPECT_FALSE(Sees(*a, *b) || Sees(*b, *a));
    ASSERT_TRUE(b->Step(Direction::Left));
    EXPECT_TRUE(Sees(*a, *b) && Sees(*b, *a));
    ASSERT_TRUE(b->Step(Direction::Right));
    EXPECT_FALSE(Sees(*a, *b) || Sees(*b, *a));
    ExpectSightInvariant(set.All());
}

TEST_F(Sight, NewAvatarHasOnlyItsOwnEntryWithWatchOne) {
    CharacterFactory factory;
    AvatarRef a = Avatar::Create(factory.Create());
    SightEntry copy[kCopyLimit];
    ASSERT_EQ(a->SightList().Copy(copy), 1);
    EXPECT_EQ(copy[0].characterId, a->GetID());
    EXPECT_EQ(copy[0].avatar, a);
    uint8_t watch = 0;
    EXPECT_TRUE(a->SightList().GetWatch(a->GetID(), watch));
    EXPECT_EQ(watch, 1);
    EXPECT_FALSE(a->InWorld());
    copy[0].avatar.reset();
    a->LeaveWorld(true);
}

TEST_F(Sight, EnteringWithSelfAddsTheOwnEntryAgain) {
    AvatarSet set;
    AvatarRef a = set.Make(300, 300, false);
    a->EnterWorld(true);
    EXPECT_EQ(a->SightList().Count(), 2);
    a->LeaveWorld(true);
    EXPECT_EQ(a->SightList().Count(), 1);
    a->SightList().Remove(a->GetID());  // the second own entry, for the checks at the end
}

// Each kind of change, once its character has woken its watchers, marks its
// own flag once, at the next look only; a character that just came into
// sight is an arrival at the first look, and has no marks until it changes.
TEST_F(Sight, LookMarksEachChangeOnce) {
    platform::DrivenClock clock(50000);
    AvatarSet set;
    AvatarRef watcher = set.Make(200, 200);
    AvatarRef mover = set.Make(201, 200);
    static LookEntry look[kCopyLimit];
    // Through the watcher's list, or through the mover's own (its own entry).
    auto lookAtMover = [&](Avatar* looker = nullptr) -> LookEntry {
        const int count = (looker ? looker : watcher.get())->SightList().Look(look);
        for (int i = 0; i < count; ++i) {
            if (look[i].characterId == mover->GetID()) {
                return look[i];
            }
        }
        return {};  // no news of it
    };
    auto marks = [](const LookEntry& e) {
        return std::vector<bool>{e.positionChanged, e.chatChanged, e.configChanged, e.statusChanged,
                                 e.nameChanged};
    };
    const std::vector<bool> none{false, false, false, false, false};
    const LookEntry arrival = lookAtMover();
    EXPECT_TRUE(arrival.arrived);
    EXPECT_EQ(marks(arrival), none);
    // An arrival is told from the look alone: it holds no avatar.
    EXPECT_EQ(arrival.avatar, nullptr);
    clock.Advance(10);
    EXPECT_FALSE(lookAtMover().arrived);
    EXPECT_EQ(marks(lookAtMover()), none);

    // shared: the news is read from the character after the look, which
    // therefore holds its avatar.
    struct Case {
        const char* what;
        void (*change)(Avatar&);
        std::vector<bool> expected;
        bool shared;
    };
    const Case cases[] = {
        {"position",
         [](Avatar& a) { a.Step(Direction::Right); },
         {true, false, false, false, false},
         false},
        {"chat",
         [](Avatar& a) {
             a.Change([](Character& c) {
                 c.AddChatLine("hi");
                 return true;
             });
         },
         {false, true, false, false, false},
         true},
        {"config",
         [](Avatar& a) {
             a.Change([](Character& c) {
                 c.SetAttackMode(true);
                 return true;
             });
         },
         {false, false, true, false, false},
         true},
        {"status",
         [](Avatar& a) {
             a.Change([](Character& c) {
                 c.SetHP(10, 0, 0);
                 return true;
             });
         },
         {false, false, false, true, false},
         true},
        {"name",
         [](Avatar& a) {
             a.Change([](Character& c) {
                 c.SetName("Alice");
                 return true;
             });
         },
         {false, false, false, false, true},
         true},
    };
    for (const Case& c : cases) {
        clock.Advance(10);
        c.change(*mover);
        const LookEntry news = lookAtMover();
        EXPECT_EQ(marks(news), c.expected) << c.what;
        EXPECT_EQ(news.avatar.get(), c.shared ? mover.get() : nullptr) << c.what;
        EXPECT_EQ(marks(lookAtMover()), none) << c.what << ", looked at twice";
    }
    // The mover's own look sees its own changes too (a revival, a hit taken).
    lookAtMover(mover.get());
    clock.Advance(10);
    mover->Change([](Character& c) {
        c.SetHP(20, 0, 0);
        return true;
    });
    EXPECT_EQ(marks(lookAtMover(mover.get())),
              (std::vector<bool>{false, false, false, true, false}));
    for (LookEntry& e : look) {
        e.avatar.reset();
    }
}

// A change made after a character came into sight but before the watcher's
// first look at it is still news at that look.
TEST_F(Sight, ChangeBeforeTheFirstLookIsNotLost) {
    platform::DrivenClock clock(50000);
    AvatarSet set;
    AvatarRef watcher = set.Make(200, 200);
    AvatarRef speaker = set.Make(201, 200);
    clock.Advance(10);
    speaker->Change([](Character& c) {
        c.AddChatLine("hello");
        return true;
    });
    static LookEntry look[kCopyLimit];
    const int count = watcher->SightList().Look(look);
    bool sawChat = false;
    for (int i = 0; i < count; ++i) {
        if (look[i].characterId == speaker->GetID()) {
            sawChat = look[i].chatChanged && !look[i].positionChanged;
        }
    }
    EXPECT_TRUE(sawChat);
    for (LookEntry& e : look) {
        e.avatar.reset();
    }
}

// What a look reported, one word per piece of news: "+id@x,y" for an arrival
// (with "dead" and "hidden" when it looks so), "-id@x,y" for a departure.
std::string Arrivals(Avatar& looker) {
    static LookEntry look[kCopyLimit];
    const int count = looker.SightList().Look(look);
    std::string words;
    for (int i = 0; i < count; ++i) {
        const LookEntry& e = look[i];
        if (e.arrived) {
            words += "+" + std::to_string(e.characterId) + "@" + std::to_string(e.appearance.x) +
                     "," + std::to_string(e.appearance.y) + (e.appearance.alive ? "" : " dead") +
                     (e.appearance.hidden ? " hidden" : "") + " ";
        }
        if (e.departed) {
            EXPECT_EQ(e.avatar, nullptr);
            words += "-" + std::to_string(e.characterId) + "@" + std::to_string(e.departX) + "," +
                     std::to_string(e.departY) + " ";
        }
        look[i].avatar.reset();
    }
    return words;
}

// Comings and goings between two looks: each character's are reported at
// the next look, once, in its own order, and nothing at the one after; one
// that came and went several times is told once where it went last.
// Stepping out of sight tells the new cell, leaving the world (0, 0).
TEST_F(Sight, ArrivalsAndDeparturesBetweenTwoLooksComeOnceInOrder) {
    AvatarSet set;
    AvatarRef watcher = set.Make(200, 200);
    AvatarRef leaver = set.Make(203, 203);
    AvatarRef walker = set.Make(208, 200);
    const std::string w = std::to_string(walker->GetID());
    const std::string l = std::to_string(leaver->GetID());
    const std::string me = std::to_string(watcher->GetID());
    EXPECT_EQ(Arrivals(*watcher), "+" + l + "@203,203 ");
    Arrivals(*walker);

    // Ten times in and out of sight (the last time a row further down),
    // then in again and a step within it: told as one coming (as it looked
    // when it went again) and going, to where it went last, then where it
    // stands.
    for (int i = 0; i < 10; ++i) {
        if (i == 9) {
            ASSERT_TRUE(walker->Step(Direction::Down));
        }
        ASSERT_TRUE(walker->Step(Direction::Left));
        ASSERT_TRUE(walker->Step(Direction::Right));
    }
    ASSERT_TRUE(walker->Step(Direction::Left));
    ASSERT_TRUE(walker->Step(Direction::Down));
    std::string expected = "+" + w + "@208,200 -" + w + "@208,201 +" + w + "@207,202 ";
    const std::string expectedByWalker =
        "+" + me + "@200,200 -" + me + "@200,200 +" + me + "@200,200 ";
    leaver->LeaveWorld(true);
    expected += "-" + l + "@0,0 ";
    AvatarRef ghost = set.Make(199, 199, false);
    ghost->GetCharacter().SetAlive(false);
    ghost->GetCharacter().SetHidden(true);
    ghost->EnterWorld(false);
    const std::string g = std::to_string(ghost->GetID());

    // The leaver's entry came before the walker's, the ghost's after.
    const std::string seen = Arrivals(*watcher);
    EXPECT_EQ(seen, "-" + l + "@0,0 " + expected.substr(0, expected.size() - l.size() - 6) + "+" +
                        g + "@199,199 dead hidden ");
    EXPECT_EQ(Arrivals(*walker), "-" + l + "@0,0 " + expectedByWalker);
    EXPECT_EQ(Arrivals(*watcher), "");
    EXPECT_EQ(watcher->SightList().Count(), 3);
    set.All().erase(set.All().begin() + 1);
    ExpectSightInvariant(set.All());
}

// A departed entry holds no avatar: two players who lose sight of each other
// and are never looked at again are both freed.
TEST_F(Sight, DeparturesKeepNobodyAlive) {
    CharacterFactory factory;
    std::weak_ptr<Avatar> first;
    std::weak_ptr<Avatar> second;
    {
        AvatarRef a = Avatar::Create(factory.Create());
        AvatarRef b = Avatar::Create(factory.Create());
        a->GetCharacter().SetPosition(600, 600);
        b->GetCharacter().SetPosition(607, 600);
        a->EnterWorld(false);
        b->EnterWorld(false);
        ASSERT_TRUE(b->Step(Direction::Right));
        ASSERT_TRUE(b->Step(Direction::Left));
        first = a;
        second = b;
        a->LeaveWorld(true);
        b->LeaveWorld(true);
    }
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
}

struct RefusedStep {
    uint16_t x, y;
    Direction move;
    // The cell stepped into holds a wall (water) of the world map.
    bool intoWall = false;
};

// A map of grass with water on one cell, while the object lives.
class OneWall {
  public:
    OneWall(int x, int y) {
        std::vector<uint16_t> tiles(static_cast<size_t>(kWorldSize) * kWorldSize, 0);
        tiles[static_cast<size_t>(y) * kWorldSize + static_cast<size_t>(x)] =
            protocol::kBlockingTiles[6].first;
        Walls::Load(tiles);
    }
    ~OneWall() { Walls::Clear(); }
    OneWall(const OneWall&) = delete;
    OneWall& operator=(const OneWall&) = delete;
};

class RefusedSteps : public QuietTest, public ::testing::WithParamInterface<RefusedStep> {};

// The step at a range limit must give up before taking any lock: another
// thread holds the area's locks the whole time.
TEST_P(RefusedSteps, TakeNoLockAndChangeNothing) {
    const RefusedStep s = GetParam();
    std::unique_ptr<OneWall> wall;
    if (s.intoWall) {
        const protocol::StepRule& rule = protocol::StepOf(s.move);
        wall = std::make_unique<OneWall>(s.x + rule.dx, s.y + rule.dy);
    }
    platform::DrivenClock clock(70000);
    AvatarSet set;
    AvatarRef a = set.Make(s.x, s.y);
    const uint32_t positionTime = a->GetCharacter().GetPositionTime();
    clock.Advance(100);

    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        LockArea(s.x, s.y);
        locked.set_value();
        release.get_future().wait();
        UnlockArea(s.x, s.y);
    });
    locked.get_future().wait();
    auto step = std::async(std::launch::async, [&] { return a->Step(s.move); });
    const bool finished = step.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    holder.join();
    EXPECT_TRUE(finished) << "the refused step waited for a block lock";
    EXPECT_FALSE(step.get());

    uint16_t x, y;
    a->GetCharacter().GetPosition(x, y);
    EXPECT_EQ(x, s.x);
    EXPECT_EQ(y, s.y);
    EXPECT_EQ(a->GetCharacter().GetPositionTime(), positionTime);
    EXPECT_EQ(a->GetCharacter().GetFacing(), protocol::kFacingDown);
}

INSTANTIATE_TEST_SUITE_P(AtRangeLimits, RefusedSteps,
                         ::testing::Values(RefusedStep{992, 500, Direction::Right},
                                           RefusedStep{7, 500, Direction::Left},
                                           RefusedStep{500, 992, Direction::Down},
                                           RefusedStep{500, 7, Direction::Up},
                                           RefusedStep{500, 500, static_cast<Direction>(4)},
                                           RefusedStep{500, 500, Direction::Right, true},
                                           RefusedStep{500, 500, Direction::Up, true}));

TEST(LockArea, TakesTheClampedThreeByThreeGroups) {
    struct Case {
        uint16_t x, y;
        LockGroupRange expected;
    };
    const Case cases[] = {
        {7, 992, {0, 1, 98, 99}},
        {55, 55, {4, 6, 4, 6}},
        {999, 0, {98, 99, 0, 1}},
        {10, 19, {0, 2, 0, 2}},
    };
    for (const Case& c : cases) {
        const LockGroupRange got = AreaGroups(c.x, c.y);
        EXPECT_EQ(got.iFirst, c.expected.iFirst) << c.x << "," << c.y;
        EXPECT_EQ(got.iLast, c.expected.iLast) << c.x << "," << c.y;
        EXPECT_EQ(got.jFirst, c.expected.jFirst) << c.x << "," << c.y;
        EXPECT_EQ(got.jLast, c.expected.jLast) << c.x << "," << c.y;

        // Another thread holding the area holds exactly those locks.
        std::promise<void> locked, release;
        std::thread holder([&] {
            LockArea(c.x, c.y);
            locked.set_value();
            release.get_future().wait();
            UnlockArea(c.x, c.y);
        });
        locked.get_future().wait();
        for (int j = 0; j < kLockGroups; ++j) {
            for (int i = 0; i < kLockGroups; ++i) {
                const bool inArea = i >= c.expected.iFirst && i <= c.expected.iLast &&
                                    j >= c.expected.jFirst && j <= c.expected.jLast;
                BlockLock& lock = BlockLockAt(i, j);
                const bool free = lock.try_lock();
                if (free) {
                    lock.unlock();
                }
                EXPECT_EQ(free, !inArea) << "group " << i << "," << j;
            }
        }
        release.set_value();
        holder.join();
    }
}

// An avatar lives while anything holds it, and is freed once it has left
// the world and the last holder let go.
TEST_F(Sight, LeftAvatarLivesWhileACopyHoldsIt) {
    AvatarSet set;
    AvatarRef stay = set.Make(400, 400);
    std::weak_ptr<Avatar> gone;
    static SightEntry copy[kCopyLimit];
    {
        AvatarRef leaving = set.Make(403, 397);
        set.All().pop_back();
        gone = leaving;
        ASSERT_EQ(stay->SightList().Copy(copy), 2);
        leaving->LeaveWorld(true);
    }
    EXPECT_FALSE(Sees(*stay, *copy[1].avatar));
    EXPECT_EQ(stay->SightList().Count(), 1);
    ASSERT_FALSE(gone.expired());
    EXPECT_EQ(copy[1].avatar->GetCharacter().GetHP(), copy[1].avatar->GetCharacter().GetStr());
    stay->SightList().Copy(copy);  // the next copy releases what the last one held
    EXPECT_TRUE(gone.expired());
    copy[0].avatar.reset();
    ExpectSightInvariant(set.All());
}

// Random entries, steps (range limits included) and departures in two
// clusters, one at each corner of the movement range; after every operation
// every sight list holds exactly the characters in sight.
TEST_F(Sight, StaysExactThroughRandomOperations) {
    AvatarSet set;
    std::mt19937 random(12345);
    std::vector<AvatarRef> avatars;
    auto coordinate = [&](int base) { return static_cast<uint16_t>(base + random() % 24); };
    for (int n = 0; n < 36; ++n) {
        const int base = n % 2 == 0 ? kMoveMin : kMoveMax - 23;
        avatars.push_back(set.Make(coordinate(base), coordinate(base), random() % 4 != 0));
    }
    const Direction moves[] = {Direction::Right, Direction::Left, Direction::Down, Direction::Up};
    for (int op = 0; op < 2000; ++op) {
        Avatar& a = *avatars[random() % avatars.size()];
        if (!a.InWorld()) {
            const int base = a.GetID() % 2 == 1 ? kMoveMin : kMoveMax - 23;
            a.GetCharacter().SetPosition(coordinate(base), coordinate(base));
            a.EnterWorld(false);
        } else if (random() % 20 == 0) {
            a.LeaveWorld(false);
        } else {
            const Direction move = moves[random() % 4];
            uint16_t x, y;
            a.GetCharacter().GetPosition(x, y);
            const bool atLimit = (move == Direction::Right && x == kMoveMax) ||
                                 (move == Direction::Left && x == kMoveMin) ||
                                 (move == Direction::Down && y == kMoveMax) ||
                                 (move == Direction::Up && y == kMoveMin);
            EXPECT_EQ(a.Step(move), !atLimit);
        }
        ExpectSightInvariant(avatars);
        if (HasFailure()) {
            FAIL() << "after operation " << op;
        }
    }
}

// Threads step, leave and enter their own avatars in one crowded area at the
// same time while another looks at lists and wakes watchers; the relation is
// exact once they are done, and the thread sanitizer finds no race.
// A mover walks a winding way over every cell its watcher sees, never on a
// cell twice, while the watcher looks as fast as it can: each position it is
// told lies further along the way than the one before, so a step made while a
// look is under way is told once, at that look or the next, never twice.
TEST_F(Sight, EachStepIsToldOnceWhileTheWatcherLooksDuringTheSteps) {
    constexpr int kSide = 2 * kSightDistance + 1;
    constexpr int kCentre = 500;
    constexpr int kLeft = kCentre - kSightDistance;
    constexpr int kTop = kCentre - kSightDistance;
    constexpr int kRounds = 50;
    AvatarSet set;
    AvatarRef watcher = set.Make(kCentre, kCentre);
    AvatarRef mover = set.Make(kLeft, kTop);
    const uint16_t moverId = mover->GetID();
    // How far along the way a cell lies: rows alternate their direction.
    auto along = [](int x, int y) {
        const int row = y - kTop;
        return row * kSide + (row % 2 == 0 ? x - kLeft : kLeft + kSide - 1 - x);
    };
    std::atomic<int> looks{0};
    std::atomic<bool> walking{true};
    // Before each row the walker lets the watcher look at least once (for at
    // most a second), so that on a busy machine the looks still fall among
    // the steps instead of all before or after them.
    auto awaitLook = [&looks](int seen) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (looks.load() <= seen && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
    };
    std::thread walker([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (int row = 0; row < kSide; ++row) {
                awaitLook(looks.load());
                for (int k = 0; k + 1 < kSide; ++k) {
                    mover->Step(row % 2 == 0 ? Direction::Right : Direction::Left);
                }
                if (row + 1 < kSide) {
                    mover->Step(Direction::Down);
                }
            }
            // Back to the start: out of the world and in again.
            mover->LeaveWorld(false);
            mover->GetCharacter().SetPosition(kLeft, kTop);
            mover->EnterWorld(false);
        }
        walking = false;
    });
    static LookEntry look[kCopyLimit];
    int told = 0;
    int repeated = 0;
    int last = -1;  // how far along the last cell told lies; -1: none
    while (walking) {
        const int count = watcher->SightList().Look(look);
        ++looks;
        for (int i = 0; i < count; ++i) {
            const LookEntry& e = look[i];
            if (e.characterId != moverId) {
                continue;
            }
            if (e.departed) {
                last = -1;
            } else if (e.arrived) {
                last = along(e.appearance.x, e.appearance.y);
            } else if (e.positionChanged) {
                const int at = along(e.x, e.y);
                ++told;
                repeated += at <= last ? 1 : 0;
                last = at;
            }
        }
    }
    walker.join();
    for (LookEntry& e : look) {
        e.avatar.reset();
    }
    EXPECT_GT(told, 0);
    EXPECT_EQ(repeated, 0) << "of " << told << " positions told";
}

TEST_F(Sight, StaysExactWithThreadsMovingInOneArea) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 6;
    constexpr int kOps = 2000;
    constexpr int kLow = 490;
    constexpr int kHigh = 515;
    AvatarSet set;
    std::vector<AvatarRef> avatars;
    for (int n = 0; n < kThreads * kPerThread; ++n) {
        avatars.push_back(set.Make(static_cast<uint16_t>(kLow + n), kLow + 5));
    }
    std::atomic<bool> moving{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t + 1);
            for (int op = 0; op < kOps; ++op) {
                Avatar& a = *avatars[t * kPerThread + random() % kPerThread];
                if (!a.InWorld()) {
                    a.EnterWorld(false);
                    continue;
                }
                if (random() % 25 == 0) {
                    a.LeaveWorld(false);
                    continue;
                }
                uint16_t x, y;
                a.GetCharacter().GetPosition(x, y);
                // Random steps, turned back at the edges of the area.
                const Direction moves[] = {Direction::Right, Direction::Left, Direction::Down,
                                           Direction::Up};
                Direction move = moves[random() % 4];
                if (x <= kLow)
                    move = Direction::Right;
                if (x >= kHigh)
                    move = Direction::Left;
                if (y <= kLow)
                    move = Direction::Down;
                if (y >= kHigh)
                    move = Direction::Up;
                a.Step(move);
            }
        });
    }
    std::thread looker([&] {
        static LookEntry look[kCopyLimit];
        while (moving) {
            for (const AvatarRef& a : avatars) {
                a->SightList().Look(look);
                Avatar::TellWatchersOf(&a, 1, true);
            }
        }
        for (LookEntry& e : look) {
            e.avatar.reset();
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }
    moving = false;
    looker.join();
    ExpectSightInvariant(avatars);
}

}  // namespace
}  // namespace world

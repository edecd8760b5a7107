#include "server/world/Avatar.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Console.h"
#include "server/ConsoleText.h"
#include "server/world/Walls.h"

namespace world {
namespace {

bool IsInWorld(int x, int y) {
    return x >= 0 && x < kWorldSize && y >= 0 && y < kWorldSize;
}

bool InSightOf(int x, int y, int otherX, int otherY) {
    return std::abs(x - otherX) <= kSightDistance && std::abs(y - otherY) <= kSightDistance;
}

// Calls visit(x, y) for every cell of the world in the sight square around
// (cx, cy), nearest first: the centre, then ring after ring outwards (a ring
// being the cells kSightDistance or fewer apart in X and in Y at the same
// greater of the two distances).
template <typename Visit>
void ForSquareByRing(int cx, int cy, Visit visit) {
    auto cell = [&](int x, int y) {
        if (IsInWorld(x, y)) {
            visit(x, y);
        }
    };
    cell(cx, cy);
    for (int r = 1; r <= kSightDistance; ++r) {
        for (int x = cx - r; x <= cx + r; ++x) {
            cell(x, cy - r);
            cell(x, cy + r);
        }
        for (int y = cy - r + 1; y <= cy + r - 1; ++y) {
            cell(cx - r, y);
            cell(cx + r, y);
        }
    }
}

// On a block where, besides the one meeting them, more than the bound stand
// besides any one of them, every one of them sees more than it may be told
// of already: its list is full, or it wants a Refresh that will find
// whoever comes. Meeting them is skipped, so that a crowd on one cell costs
// each newcomer the bound, not the crowd.
bool IsPacked(const WorldBlock& block, bool meetingStandsOnIt) {
    return block.Count() - (meetingStandsOnIt ? 1 : 0) >= SightBound() + 2;
}

}  // namespace

AvatarRef Avatar::Create(Character* character) {
    AvatarRef avatar(new Avatar(character));
    Tell(*avatar, *avatar, false);
    avatar->sightList_.SetWatch(avatar->id_, 1);
    return avatar;
}

Avatar::Avatar(Character* character)
    : character_(character), id_(character->GetID()), sightList_(character->GetID()) {}

Avatar::~Avatar() {
    sightList_.RemoveAll();
}

void Avatar::Tell(Avatar& watcher, Avatar& seen, bool arrival) {
    const uint16_t hint = seen.sightList_.AddWatcher(watcher.id_, &watcher);
    watcher.sightList_.Add(seen.id_, seen.shared_from_this(), arrival, hint);
}

void Avatar::TellIfRoom(Avatar& watcher, Avatar& seen) {
    if (watcher.sightList_.HasRoom()) {
        Tell(watcher, seen);
    } else {
        watcher.BecomeCrowded();
    }
}

bool Avatar::Untell(Avatar& watcher, Avatar& seen, bool depart, uint16_t x, uint16_t y) {
    uint16_t hint = SyncCharaList::kNoHint;
    const bool held = depart ? watcher.sightList_.Depart(seen.id_, x, y, &hint)
                             : watcher.sightList_.Remove(seen.id_, &hint);
    if (held) {
        seen.sightList_.RemoveWatcher(watcher.id_, hint);
    }
    return held;
}

void Avatar::BecomeCrowded() {
    if (crowded_.exchange(true)) {
        return;
    }
    uint16_t x, y;
    character_->GetPosition(x, y);
    CrowdedIn(x / kLockGroupSize, y / kLockGroupSize).push_back(this);
}

void Avatar::NoLongerCrowded() {
    if (!crowded_.exchange(false)) {
        return;
    }
    uint16_t x, y;
    character_->GetPosition(x, y);
    std::vector<Avatar*>& crowded = CrowdedIn(x / kLockGroupSize, y / kLockGroupSize);
    const auto at = std::find(crowded.begin(), crowded.end(), this);
    if (at != crowded.end()) {
        *at = crowded.back();
        crowded.pop_back();
    }
}

void Avatar::RoomMade() {
    if (crowded_) {
        refreshWanted_ = true;
    }
}

void Avatar::AskCrowdedAround(int x, int y) {
    const LockGroupRange area = AreaGroups(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    for (int j = area.jFirst; j <= area.jLast; ++j) {
        for (int i = area.iFirst; i <= area.iLast; ++i) {
            for (Avatar* crowded : CrowdedIn(i, j)) {
                uint16_t cx, cy;
                crowded->character_->GetPosition(cx, cy);
                if (crowded != this && InSightOf(x, y, cx, cy) &&
                    !crowded->refreshWanted_.exchange(true)) {
                    parted_.push_back(crowded->shared_from_this());
                }
            }
        }
    }
}

void Avatar::MeetBlock(int x, int y, Round round, bool ownBlock) {
    if (!IsInWorld(x, y)) {
        return;
    }
    const WorldBlock& block = BlockAt(x, y);
    const bool packed = IsPacked(block, ownBlock);
    bool first = true;
    for (Avatar* other = block.First(); other; other = WorldBlock::Next(*other)) {
        if (other == this) {
            continue;
        }
        const bool isFirst = first;
        first = false;
        if (round == Round::First) {
            if (isFirst) {
                TellIfRoom(*this, *other);
            }
            if (packed) {
                return;
            }
            TellIfRoom(*other, *this);
        } else if (!isFirst) {
            if (!sightList_.HasRoom()) {
                BecomeCrowded();
                return;
            }
            Tell(*this, *other);
        }
    }
}

void Avatar::PartBlock(int x, int y, uint16_t toX, uint16_t toY) {
    if (!IsInWorld(x, y)) {
        return;
    }
    for (Avatar* other = BlockAt(x, y).First(); other; other = WorldBlock::Next(*other)) {
        if (other == this) {
            continue;
        }
        // The other player learns where this one went; its thread is woken
        // once the block locks are released.
        if (Untell(*other, *this, true, toX, toY)) {
            other->RoomMade();
            WakeAfterLocks(*other);
        }
        if (Untell(*this, *other, true, static_cast<uint16_t>(x), static_cast<uint16_t>(y))) {
            RoomMade();
        }
    }
}

void Avatar::PartFromAll() {
    // Through the two lists rather than the blocks of the square: on a
    // packed block that is the bound and the watchers, not the crowd.
    std::vector<AvatarRef> watchers;
    sightList_.CopyWatchers(watchers);
    for (const AvatarRef& other : watchers) {
        if (other.get() != this && Untell(*other, *this, true, 0, 0)) {
            other->RoomMade();
            WakeAfterLocks(*other);
        }
    }
    std::vector<uint16_t> told;
    sightList_.OthersInSight(told);
    for (const uint16_t id : told) {
        if (const AvatarRef other = sightList_.Find(id)) {
            Untell(*this, *other, false, 0, 0);
        }
    }
}

void Avatar::WakeAfterLocks(Avatar& other) {
    // Raised already: the other's thread lowers it before its next look,
    // which then finds the departure just noted (as a raise would find).
    // So a crowd's step holds a reference of the few that need waking.
    if (!other.signal_.IsRaised()) {
        parted_.push_back(other.shared_from_this());
    }
}

void Avatar::WakeParted() {
    for (const AvatarRef& other : parted_) {
        other->Wake();
    }
    // Released here, outside every lock: one may be the last reference.
    parted_.clear();
}

void Avatar::EnterWorld(bool withSelf) {
    uint16_t x, y;
    character_->GetPosition(x, y);
    if (inWorld_ || !IsInWorld(x, y)) {
        return;
    }
    LockArea(x, y);
    BlockAt(x, y).Add(*this);
    inWorld_ = true;
    if (withSelf) {
        Tell(*this, *this, false);
    }
    for (const Round round : {Round::First, Round::Rest}) {
        ForSquareByRing(x, y, [&](int column, int row) {
            MeetBlock(column, row, round, column == x && row == y);
        });
    }
    // A newcomer may stand nearer to a crowded player than some it is told
    // of; on a packed block it stands no nearer than the others there.
    if (!IsPacked(BlockAt(x, y), true)) {
        AskCrowdedAround(x, y);
    }
    UnlockArea(x, y);
    WakeParted();
}

bool Avatar::Step(protocol::Direction direction) {
    if (!inWorld_) {
        return false;
    }
    uint16_t x, y;
    character_->GetPosition(x, y);
    if (!protocol::MayStep(x, y, direction)) {
        return false;
    }
    const protocol::StepRule& rule = protocol::StepOf(direction);
    const int dx = rule.dx;
    const int dy = rule.dy;
    const int newX = x + dx;
    const int newY = y + dy;
    // Into a wall, water or a house: refused as a step off the edge is. Only
    // a modified client asks for it; the others would see it stand there.
    if (Walls::IsWall(newX, newY)) {
        return false;
    }

    // Where the players who lose sight of it are told it went.
    const struct { uint16_t x, y; } to{static_cast<uint16_t>(newX), static_cast<uint16_t>(newY)};
    LockArea(x, y);
    BlockAt(x, y).Remove(id_);
    // Out of its old group's crowded list before the move, into the new
    // one's after it.
    const bool crowded = crowded_.load();
    NoLongerCrowded();
    character_->SetPosition(to.x, to.y);
    character_->SetFacing(rule.facing);
    BlockAt(newX, newY).Add(*this);
    if (crowded) {
        BecomeCrowded();
        // What is nearest has changed.
        refreshWanted_ = true;
    }
    // Along the edge of the square: the row or column that came into sight
    // lies kSightDistance ahead of the new position, the one gone out of sight
    // one further behind it. The departures first, so that the room they
    // make is there for the arrivals.
    for (int k = -kSightDistance; k <= kSightDistance; ++k) {
        if (dx != 0) {
            PartBlock(newX - dx * (kSightDistance + 1), y + k, to.x, to.y);
        } else {
            PartBlock(x + k, newY - dy * (kSightDistance + 1), to.x, to.y);
        }
    }
    for (const Round round : {Round::First, Round::Rest}) {
        for (int k = -kSightDistance; k <= kSightDistance; ++k) {
            if (dx != 0) {
                MeetBlock(newX + dx * kSightDistance, y + k, round, false);
            } else {
                MeetBlock(x + k, newY + dy * kSightDistance, round, false);
            }
        }
    }
    AskCrowdedAround(newX, newY);
    UnlockArea(x, y);
    WakeParted();
    // Printed outside the block locks, so a slow console never holds up the
    // players around.
    platform::ConsolePrint(console::kPositionChanged, id_, newX, newY);
    const AvatarRef self = shared_from_this();
    TellWatchersOf(&self, 1, true);
    return true;
}

void Avatar::LeaveWorld(bool withSelf) {
    // Kept until the end: the references given up here may be the last.
    const AvatarRef self = shared_from_this();
    if (inWorld_) {
        uint16_t x, y;
        character_->GetPosition(x, y);
        LockArea(x, y);
        BlockAt(x, y).Remove(id_);
        inWorld_ = false;
        NoLongerCrowded();
        refreshWanted_ = false;
        PartFromAll();
        UnlockArea(x, y);
        WakeParted();
    }
    if (withSelf) {
        Untell(*this, *this, false, 0, 0);
    }
}

void Avatar::Refresh() {
    refreshWanted_ = false;
    if (!inWorld_ || !crowded_) {
        return;
    }
    uint16_t x, y;
    character_->GetPosition(x, y);
    const size_t bound = static_cast<size_t>(SightBound());
    std::vector<uint16_t> told;
    // The cells in ring order that hold others, and the one of each that
    // shows it: one told of already when there is one, so that a stacked
    // cell keeps the figure it shows.
    struct Cell {
        int x, y;
        Avatar* shown;
    };
    std::vector<Cell> cells;
    std::vector<Avatar*> wanted;
    wanted.reserve(bound);
    bool more = false;
    LockArea(x, y);
    sightList_.OthersInSight(told);
    const auto isTold = [&told](uint16_t id) {
        return std::binary_search(told.begin(), told.end(), id);
    };
    ForSquareByRing(x, y, [&](int column, int row) {
        Avatar* first = nullptr;
        Avatar* shown = nullptr;
        size_t looked = 0;
        const WorldBlock& block = BlockAt(column, row);
        for (Avatar* other = block.First(); other && looked <= bound;
             other = WorldBlock::Next(*other)) {
            if (other == this) {
                continue;
            }
            ++looked;
            first = first ? first : other;
            if (isTold(other->id_)) {
                shown = other;
                break;
            }
        }
        if (first == nullptr) {
            return;
        }
        shown = shown ? shown : first;
        cells.push_back({column, row, shown});
        if (wanted.size() < bound) {
            wanted.push_back(shown);
        } else {
            more = true;
        }
    });
    for (const Cell& cell : cells) {
        for (Avatar* other = BlockAt(cell.x, cell.y).First(); other && !more;
             other = WorldBlock::Next(*other)) {
            if (other == this || other == cell.shown) {
                continue;
            }
            if (wanted.size() == bound) {
                more = true;
            } else {
                wanted.push_back(other);
            }
        }
    }
    std::vector<uint16_t> wantedIds;
    wantedIds.reserve(wanted.size());
    for (const Avatar* other : wanted) {
        wantedIds.push_back(other->id_);
    }
    std::sort(wantedIds.begin(), wantedIds.end());
    for (const uint16_t id : told) {
        if (std::binary_search(wantedIds.begin(), wantedIds.end(), id)) {
            continue;
        }
        // Still in sight, but no longer shown: gone to a cell no view shows.
        if (const AvatarRef other = sightList_.Find(id)) {
            Untell(*this, *other, true, 0, 0);
        }
    }
    for (Avatar* other : wanted) {
        if (!isTold(other->id_)) {
            Tell(*this, *other);
        }
    }
    if (more) {
        BecomeCrowded();
    } else {
        NoLongerCrowded();
    }
    UnlockArea(x, y);
}

void Avatar::Wake() {
    signal_.Raise();
}

void Avatar::TellWatchersOf(const AvatarRef* changed, size_t count, bool wakeChanged) {
    // Kept from call to call, so that a change allocates nothing; a crowd's
    // worth of capacity is given back.
    constexpr size_t kKeptCapacity = 4096;
    thread_local std::vector<AvatarRef> toWake;
    // Every note is made (under each changed one's list lock) before any
    // signal is raised.
    for (size_t c = 0; c < count; ++c) {
        changed[c]->sightList_.NoteWatchers(changed[c]->id_,
                                            wakeChanged ? nullptr : changed[c].get(), toWake);
    }
    if (count > 1) {
        // A player who sees several of them is woken once.
        std::sort(toWake.begin(), toWake.end());
        toWake.erase(std::unique(toWake.begin(), toWake.end()), toWake.end());
    }
    for (const AvatarRef& watcher : toWake) {
        if (wakeChanged || count == 1 ||
            std::none_of(changed, changed + count,
                         [&](const AvatarRef& one) { return one == watcher; })) {
            watcher->Wake();
        }
    }
    // Outside every lock: one may be the last reference.
    toWake.clear();
    if (toWake.capacity() > kKeptCapacity) {
        toWake.shrink_to_fit();
    }
}

}  // namespace world

#include "server/world/Avatar.h"

#include "platform/Console.h"
#include "server/ConsoleText.h"
#include "server/world/Walls.h"

namespace world {
namespace {

bool IsInWorld(int x, int y) {
    return x >= 0 && x < kWorldSize && y >= 0 && y < kWorldSize;
}

}  // namespace

AvatarRef Avatar::Create(Character* character) {
    AvatarRef avatar(new Avatar(character));
    avatar->sightList_.Add(avatar->id_, avatar, false);
    avatar->sightList_.SetWatch(avatar->id_, 1);
    return avatar;
}

Avatar::Avatar(Character* character) : character_(character), id_(character->GetID()) {}

Avatar::~Avatar() {
    sightList_.RemoveAll();
}

void Avatar::MeetBlock(int x, int y, bool withSelf) {
    if (!IsInWorld(x, y)) {
        return;
    }
    for (Avatar* other = BlockAt(x, y).First(); other; other = WorldBlock::Next(*other)) {
        if (other != this) {
            other->sightList_.Add(id_, shared_from_this());
            sightList_.Add(other->id_, other->shared_from_this());
        } else if (withSelf) {
            sightList_.Add(id_, shared_from_this(), false);
        }
    }
}

void Avatar::PartBlock(int x, int y, uint16_t toX, uint16_t toY, bool leaving) {
    if (!IsInWorld(x, y)) {
        return;
    }
    for (Avatar* other = BlockAt(x, y).First(); other; other = WorldBlock::Next(*other)) {
        if (other == this) {
            continue;
        }
        // The other player learns where this one went, or that it left the
        // world; its thread is woken once the block locks are released.
        other->sightList_.Depart(id_, toX, toY);
        parted_.push_back(other->shared_from_this());
        if (leaving) {
            sightList_.Remove(other->id_);
        } else {
            sightList_.Depart(other->id_, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        }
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
    for (int row = y - kSightDistance; row <= y + kSightDistance; ++row) {
        for (int column = x - kSightDistance; column <= x + kSightDistance; ++column) {
            MeetBlock(column, row, withSelf);
        }
    }
    UnlockArea(x, y);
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
    character_->SetPosition(to.x, to.y);
    character_->SetFacing(rule.facing);
    BlockAt(newX, newY).Add(*this);
    // Along the edge of the square: the row or column that came into sight
    // lies kSightDistance ahead of the new position, the one gone out of sight
    // one further behind it.
    for (int k = -kSightDistance; k <= kSightDistance; ++k) {
        if (dx != 0) {
            MeetBlock(newX + dx * kSightDistance, y + k, false);
            PartBlock(newX - dx * (kSightDistance + 1), y + k, to.x, to.y, false);
        } else {
            MeetBlock(x + k, newY + dy * kSightDistance, false);
            PartBlock(x + k, newY - dy * (kSightDistance + 1), to.x, to.y, false);
        }
    }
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
        for (int row = y - kSightDistance; row <= y + kSightDistance; ++row) {
            for (int column = x - kSightDistance; column <= x + kSightDistance; ++column) {
                PartBlock(column, row, 0, 0, true);
            }
        }
        UnlockArea(x, y);
        WakeParted();
    }
    if (withSelf) {
        sightList_.Remove(id_);
    }
}

void Avatar::Wake() {
    signal_.Raise();
}

void Avatar::TellWatchersOf(const AvatarRef* changed, size_t count, bool wakeChanged) {
    SightEntry watchers[kCopyLimit];
    if (count == 1) {
        const int seen = changed[0]->sightList_.Copy(watchers);
        for (int i = 0; i < seen; ++i) {
            watchers[i].avatar->sightList_.MarkNews(changed[0]->id_);
        }
        for (int i = 0; i < seen; ++i) {
            if (wakeChanged || watchers[i].avatar != changed[0]) {
                watchers[i].avatar->Wake();
            }
        }
        return;
    }
    // A player who sees several of them is woken once.
    std::vector<bool> queued(size_t{1} << 16, false);
    if (!wakeChanged) {
        for (size_t c = 0; c < count; ++c) {
            queued[changed[c]->id_] = true;
        }
    }
    std::vector<AvatarRef> woken;
    for (size_t c = 0; c < count; ++c) {
        const int seen = changed[c]->sightList_.Copy(watchers);
        for (int i = 0; i < seen; ++i) {
            Avatar& watcher = *watchers[i].avatar;
            watcher.sightList_.MarkNews(changed[c]->id_);
            if (!queued[watcher.id_]) {
                queued[watcher.id_] = true;
                woken.push_back(watchers[i].avatar);
            }
        }
    }
    for (const AvatarRef& watcher : woken) {
        watcher->Wake();
    }
}

}  // namespace world

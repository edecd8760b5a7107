#include "server/world/WorldBlock.h"

#include <algorithm>
#include <utility>

#include "server/world/Avatar.h"

namespace world {
namespace {

// The million blocks hold two pointers each and need no construction, so the
// grid is ready before any code runs and costs no memory until a block is
// used. Its destructor is trivial: nothing happens to it at exit, when other
// threads may still be running.
constinit WorldBlock gBlocks[kWorldSize * kWorldSize];

// Created before main and never deleted, for the same reason.
BlockLock* const gBlockLocks = new BlockLock[kLockGroups * kLockGroups];
std::vector<Avatar*>* const gCrowded = new std::vector<Avatar*>[kLockGroups * kLockGroups];

int ClampGroup(int group) {
    return std::clamp(group, 0, kLockGroups - 1);
}

}  // namespace

void WorldBlock::Add(Avatar& avatar) {
    avatar.heldByBlock_ = avatar.shared_from_this();
    avatar.nextOnBlock_ = nullptr;
    if (last_) {
        last_->nextOnBlock_ = &avatar;
    } else {
        first_ = &avatar;
    }
    last_ = &avatar;
    ++count_;
}

bool WorldBlock::Remove(uint16_t id) {
    Avatar* previous = nullptr;
    for (Avatar* avatar = first_; avatar; previous = avatar, avatar = avatar->nextOnBlock_) {
        if (avatar->GetID() != id) {
            continue;
        }
        (previous ? previous->nextOnBlock_ : first_) = avatar->nextOnBlock_;
        if (last_ == avatar) {
            last_ = previous;
        }
        avatar->nextOnBlock_ = nullptr;
        --count_;
        // Released on return, once the chain is whole again.
        const AvatarRef held = std::move(avatar->heldByBlock_);
        return true;
    }
    return false;
}

Avatar* WorldBlock::Next(const Avatar& avatar) {
    return avatar.nextOnBlock_;
}

WorldBlock& BlockAt(int x, int y) {
    return gBlocks[y * kWorldSize + x];
}

BlockLock& BlockLockAt(int i, int j) {
    return gBlockLocks[j * kLockGroups + i];
}

std::vector<Avatar*>& CrowdedIn(int i, int j) {
    return gCrowded[j * kLockGroups + i];
}

LockGroupRange AreaGroups(uint16_t x, uint16_t y) {
    const int i = x / kLockGroupSize;
    const int j = y / kLockGroupSize;
    return {ClampGroup(i - 1), ClampGroup(i + 1), ClampGroup(j - 1), ClampGroup(j + 1)};
}

void LockArea(uint16_t x, uint16_t y) {
    const LockGroupRange area = AreaGroups(x, y);
    for (int j = area.jFirst; j <= area.jLast; ++j) {
        for (int i = area.iFirst; i <= area.iLast; ++i) {
            BlockLockAt(i, j).lock();
        }
    }
}

void UnlockArea(uint16_t x, uint16_t y) {
    const LockGroupRange area = AreaGroups(x, y);
    for (int j = area.jLast; j >= area.jFirst; --j) {
        for (int i = area.iLast; i >= area.iFirst; --i) {
            BlockLockAt(i, j).unlock();
        }
    }
}

}  // namespace world

#pragma once

#include <cstdint>
#include <vector>

#include "platform/RecursiveLock.h"

namespace world {

inline constexpr int kWorldSize = 1000;
// One BlockLock guards a group of kLockGroupSize x kLockGroupSize blocks.
inline constexpr int kLockGroupSize = 10;
inline constexpr int kLockGroups = kWorldSize / kLockGroupSize;

class Avatar;

// The characters standing on one block, in order of arrival. The chain runs
// through the avatars themselves (a character stands on one block at a time),
// so adding and removing allocate nothing; an avatar on a block holds a
// shared reference to itself on the block's behalf, released when it leaves.
// A block has no lock of its own: its BlockLock guards it.
class WorldBlock {
  public:
    // Appends the avatar.
    void Add(Avatar& avatar);
    // Unlinks the first avatar with that identifier; false when there is none.
    bool Remove(uint16_t id);
    Avatar* First() const { return first_; }
    static Avatar* Next(const Avatar& avatar);
    // How many stand on it.
    int Count() const { return count_; }

  private:
    Avatar* first_ = nullptr;
    Avatar* last_ = nullptr;
    int count_ = 0;
};

using BlockLock = platform::RecursiveLock;

// The block at (x, y), both in 0..kWorldSize-1.
WorldBlock& BlockAt(int x, int y);
// The lock of group (i, j), both in 0..kLockGroups-1.
BlockLock& BlockLockAt(int i, int j);

// The avatars standing in group (i, j) whose sight holds characters they are
// not told of (Avatar: crowded), guarded by that group's BlockLock.
std::vector<Avatar*>& CrowdedIn(int i, int j);

// The lock groups of the 3 x 3 area around a position, clamped to the grid.
struct LockGroupRange {
    int iFirst, iLast, jFirst, jLast;
};
LockGroupRange AreaGroups(uint16_t x, uint16_t y);

// Takes the locks of AreaGroups(x, y), j ascending and within one j i
// ascending, so that every thread takes overlapping areas in the same order.
// A character's sight square, and its square after one step, lie inside.
void LockArea(uint16_t x, uint16_t y);
// Leaves the same locks; give the same position as to LockArea.
void UnlockArea(uint16_t x, uint16_t y);

}  // namespace world

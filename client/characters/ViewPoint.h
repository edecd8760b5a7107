#pragma once

#include <cstdint>
#include <mutex>

#include "protocol/GameRules.h"

namespace client {

// The player's place in the world as everything drawn relative to him sees
// it: his current pixel position, his target cell and the frame clock that
// every glide reads. The state exists once per process, behind one lock; the
// first construction sets it, later ones leave it alone. Objects hold nothing.
class ViewPoint {
  public:
    static constexpr int32_t kCellPixels = 32;
    static constexpr uint16_t kStartCellX = protocol::kStartBlock.x;
    static constexpr uint16_t kStartCellY = protocol::kStartBlock.y;

    ViewPoint();
    virtual ~ViewPoint();

    // Forgets the set-up, so that the next construction starts the player on
    // the start cell with a fresh clock (tests start each case afresh).
    static void ResetViewPoint();

    void Lock();
    void Unlock();

    bool GetCell(uint16_t* x, uint16_t* y);
    bool GetPixel(int32_t* x, int32_t* y);
    bool GetClock(uint32_t* clock);

  protected:
    // The class-wide values; read and written only under the lock.
    struct Shared {
        int32_t pixelX = kStartCellX * kCellPixels;
        int32_t pixelY = kStartCellY * kCellPixels;
        uint16_t cellX = kStartCellX;
        uint16_t cellY = kStartCellY;
        uint32_t clock = 0;
    };
    static Shared shared_;
    static std::mutex lock_;

  private:
    static bool initialised_;
};

}  // namespace client

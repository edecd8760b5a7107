#pragma once

#include <cstdint>

#include "client/characters/Glide.h"
#include "client/characters/SpriteSet.h"
#include "client/characters/ViewPoint.h"

namespace client {

// Glides one character other than the player from cell to cell, in its own
// fields, against the shared frame clock.
class CharaMotion : public virtual ViewPoint, public virtual SpriteSet {
  public:
    CharaMotion();
    ~CharaMotion() override;

    // Starts a 300 ms glide from the current position to the cell when the
    // cell is at most one cell from the last one it was sent to, in X and in
    // Y; a cell further away is reached at once, as a character that comes
    // into sight or was last seen far away must not cross the screen to get
    // there. The frame clock is left alone.
    bool MoveTo(uint16_t cellX, uint16_t cellY);
    // The cell it was last sent to.
    void GetTargetCell(uint16_t* cellX, uint16_t* cellY) const {
        *cellX = targetCellX_;
        *cellY = targetCellY_;
    }
    // Advances the glide to the frame clock; stores and gives the position.
    bool Update(int32_t* x, int32_t* y);
    bool GetDirection(uint16_t* direction);

  private:
    uint16_t targetCellX_ = 0;
    uint16_t targetCellY_ = 0;
    int32_t currentX_ = 0;
    int32_t currentY_ = 0;
    Glide glide_;
    uint16_t direction_ = Glide::kDown;
};

}  // namespace client

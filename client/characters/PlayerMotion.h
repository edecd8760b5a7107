#pragma once

#include <cstdint>

#include "client/characters/Glide.h"
#include "client/characters/ViewPoint.h"

namespace client {

// Glides the player from cell to cell. The player's position, target cell
// and the frame clock are the class-wide values of ViewPoint; this object
// keeps the glide under way and the facing direction.
class PlayerMotion : public virtual ViewPoint {
  public:
    PlayerMotion();
    ~PlayerMotion() override;

    // Starts a 300 ms glide from the current position to the cell and sets
    // the frame clock to now. The direction is left alone.
    bool MoveTo(uint16_t cellX, uint16_t cellY);
    // Puts the player on the cell at once, without a glide: where the
    // server says he stands after refusing a step.
    bool JumpTo(uint16_t cellX, uint16_t cellY);
    // Frame clock <- now; once per frame, before anything is drawn.
    bool Tick();
    // Advances the glide to the frame clock; stores and gives the position.
    bool Update(int32_t* x, int32_t* y);
    bool GetDirection(uint16_t* direction);
    // Set by the login record and by a step into a blocked cell, which turns
    // the player without moving him.
    bool SetDirection(uint16_t direction);

  private:
    Glide glide_{.progress = Glide::kDone};
    uint16_t direction_ = Glide::kDown;
};

}  // namespace client

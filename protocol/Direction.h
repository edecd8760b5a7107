#pragma once

// The four directions a character steps in. The world and the frame loop move
// by Direction; only the edge turns it into a move message and back.

#include <cstddef>
#include <cstdint>

#include "protocol/Constants.h"
#include "protocol/Messages.h"

namespace protocol {

enum class Direction : uint8_t { Up, Right, Down, Left };

// What a step in one direction does: its change of x and y, the facing it
// gives the character and the message that asks for it.
struct StepRule {
    Direction direction;
    int8_t dx;
    int8_t dy;
    Facing facing;
    MessageType move;
};

// Indexed by Direction.
inline constexpr StepRule kStepRules[] = {
    {Direction::Up, 0, -1, kFacingUp, RC_MOVE_UP},
    {Direction::Right, 1, 0, kFacingRight, RC_MOVE_RIGHT},
    {Direction::Down, 0, 1, kFacingDown, RC_MOVE_DOWN},
    {Direction::Left, -1, 0, kFacingLeft, RC_MOVE_LEFT},
};

constexpr bool IsDirection(Direction direction) {
    return static_cast<uint8_t>(direction) < sizeof kStepRules / sizeof kStepRules[0];
}

// The rule of a direction; `direction` must be one (IsDirection).
constexpr const StepRule& StepOf(Direction direction) {
    return kStepRules[static_cast<uint8_t>(direction)];
}

namespace detail {

constexpr bool StepRulesMatch() {
    size_t i = 0;
    for (const StepRule& rule : kStepRules) {
        if (static_cast<size_t>(rule.direction) != i++ ||
            rule.dx * rule.dx + rule.dy * rule.dy != 1 || SpecOf(rule.move).length != 1 ||
            SpecOf(rule.move).route != Route::ClientToServer) {
            return false;
        }
    }
    return i == 4;
}

}  // namespace detail

static_assert(detail::StepRulesMatch(), "one rule per direction, each a one-block move message");

// Whether a step from (x, y) in `direction` stays within the movement range
// (Constants.h). The one rule of both programs: the server refuses a step it
// fails, and the client does not take it.
constexpr bool MayStep(int x, int y, Direction direction) {
    if (!IsDirection(direction)) {
        return false;
    }
    const StepRule& rule = StepOf(direction);
    const int along = rule.dx != 0 ? x : y;
    return rule.dx + rule.dy > 0 ? along < kMoveMax : along > kMoveMin;
}

}  // namespace protocol

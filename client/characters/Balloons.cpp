#include "client/characters/Balloons.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace client {

namespace {

void MoveBy(Rect& r, int32_t dx, int32_t dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// A balloon wider or taller than the view keeps its left or top edge in it.
void MoveInside(Rect& r, const Rect& view) {
    if (r.right > view.right) {
        MoveBy(r, view.right - r.right, 0);
    }
    if (r.left < view.left) {
        MoveBy(r, view.left - r.left, 0);
    }
    if (r.bottom > view.bottom) {
        MoveBy(r, 0, view.bottom - r.bottom);
    }
    if (r.top < view.top) {
        MoveBy(r, 0, view.top - r.top);
    }
}

}  // namespace

bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void PlaceBalloons(std::vector<Rect>& balloons, const Rect& view) {
    std::vector<size_t> order(balloons.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return balloons[a].bottom > balloons[b].bottom; });
    std::vector<size_t> placed;
    for (const size_t index : order) {
        Rect& balloon = balloons[index];
        MoveInside(balloon, view);
        // Each move goes above one placed balloon, so as many moves as
        // there are placed balloons settle it.
        for (size_t moves = 0; moves <= placed.size(); ++moves) {
            const auto covered = std::find_if(placed.begin(), placed.end(), [&](size_t other) {
                return Overlap(balloon, balloons[other]);
            });
            if (covered == placed.end()) {
                break;
            }
            const int32_t up = balloons[*covered].top - balloon.bottom;
            if (balloon.top + up < view.top) {
                break;  // no room above: it stays where it is
            }
            MoveBy(balloon, 0, up);
        }
        placed.push_back(index);
    }
}

}  // namespace client

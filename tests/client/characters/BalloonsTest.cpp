/*
 * Checks how PlaceBalloons shifts a list of rectangles in place: boxes that stick out are moved
 * back into the view at their old size, and overlapping ones are pushed upwards until they part.
 * The tests read the results from the same vector by index, so the order of the list has to stay.
 */
#include "client/characters/Balloons.h"

#include <gtest/gtest.h>

#include <vector>

namespace client {
namespace {

constexpr Rect kView{32, 32, 448, 448};

bool Inside(const Rect& r) {
    return r.left >= kView.left && r.right <= kView.right && r.top >= kView.top &&
           r.bottom <= kView.bottom;
}

Rect Box(int32_t left, int32_t top, int32_t width, int32_t height) {
    return Rect{left, top, left + width, top + height};
}

TEST(Balloons, NearTheEdgeMoveInsideTheViewWhole) {
    const struct {
        const char* what;
        Rect wanted;
        Rect placed;
    } cases[] = {
        {"left edge", Box(0, 200, 100, 14), Box(32, 200, 100, 14)},
        {"right edge", Box(400, 200, 100, 14), Box(348, 200, 100, 14)},
        {"top edge", Box(200, 20, 100, 42), Box(200, 32, 100, 42)},
        {"inside stays", Box(200, 200, 100, 14), Box(200, 200, 100, 14)},
        {"wider than the view keeps its start", Box(0, 200, 500, 14), Box(32, 200, 500, 14)},
    };
    // Right edge: 400 + 100 = 500 is 52 beyond 448, so left becomes 348. A box 500 wide cannot fit
    // into 416 pixels; it starts at 32 and runs out on the right to 532.
    for (const auto& c : cases) {
        std::vector<Rect> one{c.wanted};
        PlaceBalloons(one, kView);
        EXPECT_EQ(one[0].left, c.placed.left) << c.what;
        EXPECT_EQ(one[0].top, c.placed.top) << c.what;
        EXPECT_EQ(one[0].right, c.placed.right) << c.what;
        EXPECT_EQ(one[0].bottom, c.placed.bottom) << c.what;
    }
}

TEST(Balloons, NeighboursSpeakingAtOnceStackUpwardsWithoutCovering) {
    // Three speakers side by side a cell apart, and one a cell below them:
    // their lines are wider than a cell, so all four would overlap.
    std::vector<Rect> boxes = {Box(150, 190, 120, 28), Box(182, 190, 120, 14),
                               Box(214, 190, 120, 42), Box(182, 222, 120, 14)};
    PlaceBalloons(boxes, kView);
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(Inside(boxes[i])) << i;
        EXPECT_EQ(boxes[i].right - boxes[i].left, 120) << "sizes stay";
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << i << " and " << j;
        }
    }
    // The lowest speaker's balloon stays where it was wanted.
    EXPECT_EQ(boxes[3].top, 222);
}

TEST(Balloons, WithNoRoomAboveOneStaysInsideTheView) {
    // Both want their top at 40, which leaves 8 pixels above, too few for a balloon 14 high. The
    // test asks that both stay in view, not that they keep clear of each other.
    std::vector<Rect> boxes = {Box(200, 40, 100, 14), Box(200, 40, 100, 14)};
    PlaceBalloons(boxes, kView);
    EXPECT_TRUE(Inside(boxes[0]));
    EXPECT_TRUE(Inside(boxes[1]));
}

}  // namespace
}  // namespace client

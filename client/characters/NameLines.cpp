/*
 * Gathers the names of one frame's figures and writes them below the sprites. Adding a name either
 * opens a line or raises the count of the line already on that cell; drawing turns each line into
 * text, places it and empties the list. The placing of a single name is a free function, so it
 * also works without a list.
 */
#include "client/characters/NameLines.h"

#include <algorithm>

#include "client/characters/Balloons.h"
#include "client/characters/CharaLayers.h"

namespace client {

namespace {

constexpr int32_t kCell = 32;
// Between the figure's feet and its name.
constexpr int32_t kNameGap = 1;

// The cell a sprite lies on, or mostly on while it glides.
int32_t CellOf(int32_t pixel) {
    // Half a cell is added to round to the nearest: pixel 47 gives 63 >> 5 = 1, pixel 48 gives 64
    // >> 5 = 2.
    return (pixel + kCell / 2) >> 5;
}

std::string TextOf(const std::string& name, int others) {
    return others == 0 ? name : name + " +" + std::to_string(others);
}

}  // namespace

void NameLines::Add(int32_t x, int32_t y, const std::string& name, uint32_t color) {
    for (Line& line : lines_) {
        if (CellOf(line.x) == CellOf(x) && CellOf(line.y) == CellOf(y)) {
            ++line.others;
            return;
        }
    }
    lines_.push_back(Line{x, y, name, color, 0});
}

std::vector<std::string> NameLines::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(lines_.size());
    for (const Line& line : lines_) {
        texts.push_back(TextOf(line.name, line.others));
    }
    return texts;
}

void NameLines::Draw(Graphics& graphics, SurfaceHandle layer, const std::vector<Rect>* balloons) {
    for (const Line& line : lines_) {
        DrawNameUnder(graphics, layer, line.x, line.y, TextOf(line.name, line.others).c_str(),
                      line.color, balloons);
    }
    lines_.clear();
}

bool DrawNameUnder(Graphics& graphics, SurfaceHandle layer, int32_t x, int32_t y, const char* name,
                   uint32_t color, const std::vector<Rect>* balloons) {
    constexpr int32_t kLeft = CharaLayers::kViewLeft;
    constexpr int32_t kRight = CharaLayers::kViewRight;
    TextSize size;
    graphics.MeasureSmallText(name, &size);
    // The inner max keeps the upper bound from falling below the lower, as std::clamp requires; a
    // text wider than the view starts at its left edge.
    const int32_t left =
        std::clamp(x + kCell / 2 - size.cx / 2, kLeft, std::max(kLeft, kRight - size.cx));
    // Near the bottom the name slides up over the figure: at y = 416 with a text 12 high, min(449,
    // 436) gives 436.
    const int32_t top = std::min(y + kCell + kNameGap, kRight - size.cy);
    if (top < kLeft) {
        return false;
    }
    const Rect box{left, top, left + size.cx, top + size.cy};
    if (balloons != nullptr && std::any_of(balloons->begin(), balloons->end(),
                                           [&](const Rect& b) { return Overlap(box, b); })) {
        return false;
    }
    graphics.DrawSmallText(layer, left, top, name, color);
    return true;
}

}  // namespace client

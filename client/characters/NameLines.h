#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/display/Graphics.h"

namespace client {

// The names under the figures of one frame. Each figure drawn with a name
// adds it here, where its sprite lies; the names of figures on one cell are
// folded into one line under the first of them, with the count of the
// others ("Alice +2"), so that none is written over another. Drawn after
// every figure, so that no figure covers a name.
class NameLines {
  public:
    // Colours of the names (0x00BBGGRR): players' names dark blue, the
    // made-up names of wandering characters dark green.
    static constexpr uint32_t kPlayerNameColor = 0x803010;
    static constexpr uint32_t kMadeUpNameColor = 0x106010;

    // A name under the sprite whose top-left corner is at (x, y) on the
    // screen. The first name added on a cell leads its line.
    void Add(int32_t x, int32_t y, const std::string& name, uint32_t color);
    // The lines as they will be drawn, in the order added: for tests.
    std::vector<std::string> Texts() const;
    // Each line under its cell's first sprite, kept inside the view and left
    // out where it would lie under one of the balloons; then forgets them.
    void Draw(Graphics& graphics, SurfaceHandle layer, const std::vector<Rect>* balloons);

  private:
    struct Line {
        int32_t x;
        int32_t y;
        std::string name;
        uint32_t color;
        int others;
    };
    std::vector<Line> lines_;
};

// One name under the sprite whose top-left corner is at (x, y), centred on
// it and kept inside the view square; false when nothing was drawn (no room,
// or a balloon covers the place).
bool DrawNameUnder(Graphics& graphics, SurfaceHandle layer, int32_t x, int32_t y, const char* name,
                   uint32_t color, const std::vector<Rect>* balloons);

}  // namespace client

#pragma once

#include <vector>

#include "client/display/Graphics.h"

namespace client {

// Where the chat balloons of one frame go: each starts where its speaker
// wants it (centred above the head) and is moved inside the view, then up
// above any balloon already placed that it would cover. The balloons lowest
// on the screen are placed first, so a crowd's lines stack upwards. Only
// when the view has no room left above does one stay on top of another.
void PlaceBalloons(std::vector<Rect>& balloons, const Rect& view);

bool Overlap(const Rect& a, const Rect& b);

}  // namespace client

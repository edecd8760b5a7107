#pragma once

// Reading and painting a surface's palette indices in display tests.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "client/display/Graphics.h"

namespace testsupport {

// The palette index at (x, y) of the surface in `slot`, read through a lock.
inline uint8_t PixelAt(client::Graphics& graphics, uint32_t slot, int x, int y) {
    EXPECT_TRUE(graphics.LockSurface(slot));
    const client::SurfaceDescription& d = client::Graphics::GetSurfaceDescription();
    const uint8_t value = d.pixels[y * d.pitch + x];
    graphics.UnlockSurface(slot);
    return value;
}

// Fills the surface in `slot` with one index, then sets single pixels
// {x, y, index}.
inline void Paint(client::Graphics& graphics, uint32_t slot, uint8_t background,
                  const std::vector<std::array<int, 3>>& dots) {
    ASSERT_TRUE(graphics.LockSurface(slot));
    const client::SurfaceDescription& d = client::Graphics::GetSurfaceDescription();
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            d.pixels[y * d.pitch + x] = background;
        }
    }
    for (const auto& dot : dots) {
        d.pixels[dot[1] * d.pitch + dot[0]] = static_cast<uint8_t>(dot[2]);
    }
    graphics.UnlockSurface(slot);
}

}  // namespace testsupport

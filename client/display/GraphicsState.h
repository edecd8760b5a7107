#pragma once

#include <cstdint>

#include "client/display/Graphics.h"
#include "platform/display/Display.h"

namespace platform {
class Surface;
class Palette;
class Font;
}  // namespace platform

namespace client {

// The display layer's state, one per process, shared by the files that
// implement Graphics.
struct GraphicsState {
    platform::Application* instance = nullptr;
    platform::Window* window = nullptr;
    bool initialized = false;
    platform::Display* display = nullptr;
    platform::Surface* surfaces[Graphics::kSlotCount] = {};
    platform::Palette* palettes[Graphics::kSlotCount] = {};
    int32_t presentMethod = PresentFastCopy;
    SurfaceDescription description;
    platform::Font* font = nullptr;
    platform::Font* smallFont = nullptr;  // for names under the characters
    // The 1,024 bytes last read from a palette file: blue, green, red,
    // reserved per entry, as a BMP colour table stores them.
    uint8_t colorTable[1024] = {};
    platform::PaletteEntry paletteEntries[256];
};

GraphicsState& TheGraphicsState();

// The surface of a slot, or null for an empty slot or a slot outside the
// table.
platform::Surface* SurfaceInSlot(uint32_t slot);

// Reads the 1,024-byte colour table at byte 54 of a palette file into the
// layer's colour table; a missing or short file leaves it as it was.
void ReadColorTable(const char* path);

}  // namespace client

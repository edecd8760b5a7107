#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace client {

// Helpers that give a map test its own "dat" folder and a headless screen.
namespace map_fixture {

// A fresh scratch folder with an empty "dat" folder inside, the working
// folder until it goes.
std::unique_ptr<testsupport::ScratchFolder> EnterFreshFolder(const std::string& name);

// Writes an uncompressed bottom-up 8-bit BMP file; `pixels` holds the rows
// top row first.
bool WriteBitmap(const std::string& path, int32_t width, int32_t height,
                 const std::vector<uint8_t>& pixels);

// Writes the tile sheet of the map (every tile of it) with the pixel that
// `pixel` gives for each sheet position.
bool WriteTileSheet(uint8_t (*pixel)(int32_t x, int32_t y));

// Sets up the display layer on a headless application; false when it does
// not come up.
bool StartHeadlessDisplay();

// The back buffer's palette indices, 640 per row, top row first; all 0 when
// it cannot be read.
std::vector<uint8_t> BackBufferPixels();

}  // namespace map_fixture

}  // namespace client

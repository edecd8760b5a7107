#include "MapFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/display/Graphics.h"
#include "tests/support/HeadlessScreen.h"

namespace client {

namespace map_fixture {
namespace {

void PutLittleEndian(std::ofstream& file, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::unique_ptr<testsupport::ScratchFolder> EnterFreshFolder(const std::string& name) {
    auto folder = std::make_unique<testsupport::ScratchFolder>(name);
    std::error_code error;
    std::filesystem::create_directory("dat", error);
    return folder;
}

bool WriteBitmap(const std::string& path, int32_t width, int32_t height,
                 const std::vector<uint8_t>& pixels) {
    std::ofstream file(path, std::ios::binary);
    const uint32_t rowBytes = (static_cast<uint32_t>(width) + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 1024;
    file.put('B');
    file.put('M');
    PutLittleEndian(file, offset + rowBytes * height, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, offset, 4);
    PutLittleEndian(file, 40, 4);
    PutLittleEndian(file, width, 4);
    PutLittleEndian(file, height, 4);
    PutLittleEndian(file, 1, 2);  // planes
    PutLittleEndian(file, 8, 2);  // bits per pixel
    PutLittleEndian(file, 0, 4);  // uncompressed
    PutLittleEndian(file, rowBytes * height, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 256, 4);
    PutLittleEndian(file, 0, 4);
    for (uint32_t index = 0; index < 256; ++index) {
        PutLittleEndian(file, index * 0x010101u, 4);  // a grey ramp
    }
    for (int32_t y = height - 1; y >= 0; --y) {
        file.write(reinterpret_cast<const char*>(pixels.data() + static_cast<size_t>(y) * width),
                   width);
        for (uint32_t pad = width; pad < rowBytes; ++pad) {
            file.put(0);
        }
    }
    return static_cast<bool>(file);
}

bool StartHeadlessDisplay() {
    platform::Application* application = testsupport::HeadlessApplication();
    if (application == nullptr) {
        return false;
    }
    Graphics::SetWindow(application, testsupport::HeadlessWindow());
    Graphics graphics;  // the first construction sets the layer up
    return !graphics.IsSurfaceSlotFree(Graphics::kPrimarySlot);
}

std::vector<uint8_t> BackBufferPixels() {
    Graphics graphics;
    std::vector<uint8_t> screen(Graphics::kScreenWidth * Graphics::kScreenHeight, 0);
    if (!graphics.LockSurface(Graphics::kBackBufferSlot)) {
        return screen;
    }
    const SurfaceDescription& description = Graphics::GetSurfaceDescription();
    for (int32_t y = 0; y < Graphics::kScreenHeight; ++y) {
        std::copy(description.pixels + y * description.pitch,
                  description.pixels + y * description.pitch + Graphics::kScreenWidth,
                  screen.begin() + y * Graphics::kScreenWidth);
    }
    graphics.UnlockSurface(Graphics::kBackBufferSlot);
    return screen;
}

}  // namespace map_fixture

}  // namespace client

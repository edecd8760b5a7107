#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class Display;
class DeviceContext;

struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// An 8-bit surface of palette indices, made by a Display. Blits and fills
// are refused while either surface is locked or its drawing context is out.
class Surface {
  public:
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Bytes from one row to the next; at least the width.
    int Pitch() const { return pitch_; }

    // The whole surface's pixels, top row first. Refused while locked or while
    // the drawing context is out. Changes made through a lock of the primary
    // show at the next present.
    bool Lock(uint8_t** pixels, int32_t* pitch);
    bool Unlock();

    // Copies `rect` of `source` (all of it when null) with its top-left
    // corner at (x, y). No clipping: a rectangle that is not inside the
    // source, or does not fit inside this surface at (x, y), is refused and
    // nothing is drawn. With `useColorKey`, pixels equal to the source's key
    // are skipped (refused when the source has no key).
    bool BltFast(int32_t x, int32_t y, Surface* source, const PixelRect* rect, bool useColorKey);
    bool Fill(uint8_t index);

    void SetColorKey(uint8_t key);
    bool GetColorKey(uint8_t* key) const;

    // A drawing context for bitmap copies and text; one at a time. What it
    // draws on the primary shows when it is given back.
    DeviceContext* GetDC();
    bool ReleaseDC(DeviceContext* context);

    // The primary's back buffer; null on any other surface. Deleting the
    // primary deletes it.
    Surface* AttachedBackBuffer() const { return backBuffer_; }
    // On the primary: exchanges the pictures of the primary and its back
    // buffer and shows the new primary, waiting for the display's refresh.
    bool Flip();

  private:
    friend class Display;
    friend class DeviceContext;
    Surface(Display* display, int width, int height, bool primary);
    bool Busy() const;
    uint8_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * pitch_; }
    void Changed();

    Display* display_;
    bool primary_;
    int width_;
    int height_;
    int pitch_;
    std::vector<uint8_t> pixels_;
    bool hasKey_ = false;
    uint8_t key_ = 0;
    bool locked_ = false;
    bool contextOut_ = false;
    std::unique_ptr<DeviceContext> context_;
    Surface* backBuffer_ = nullptr;
};

}  // namespace platform

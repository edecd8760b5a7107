#include "platform/display/Surface.h"

#include <algorithm>
#include <cstring>

#include "platform/display/DeviceContext.h"
#include "platform/display/Display.h"

namespace platform {
namespace {

// Copies the pixels that are not `key`. Written as a select on rows that do
// not overlap, in blocks of a fixed size, so that the compiler vectorises it.
void KeyedCopy(const uint8_t* __restrict in, uint8_t* __restrict out, size_t count, uint8_t key) {
    constexpr size_t kBlock = 16;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        for (size_t j = i; j < i + kBlock; ++j) {
            out[j] = in[j] != key ? in[j] : out[j];
        }
    }
    for (; i < count; ++i) {
        out[i] = in[i] != key ? in[i] : out[i];
    }
}

}  // namespace

Surface::Surface(Display* display, int width, int height, bool primary)
    : display_(display),
      primary_(primary),
      width_(width),
      height_(height),
      // Rows start on 8-byte boundaries, as video memory often has them, so
      // callers that walk rows by the width instead of the pitch show it.
      pitch_((width + 7) & ~7),
      pixels_(static_cast<size_t>(pitch_) * static_cast<size_t>(height), 0) {}

Surface::~Surface() {
    delete backBuffer_;
    display_->Forget(this);
}

bool Surface::Busy() const {
    return locked_ || contextOut_;
}

void Surface::Changed() {
    if (primary_) {
        display_->ShowPrimary(true);
    }
}

bool Surface::Lock(uint8_t** pixels, int32_t* pitch) {
    if (Busy()) {
        return false;
    }
    locked_ = true;
    *pixels = pixels_.data();
    *pitch = pitch_;
    return true;
}

bool Surface::Unlock() {
    if (!locked_) {
        return false;
    }
    locked_ = false;
    return true;
}

bool Surface::BltFast(int32_t x, int32_t y, Surface* source, const PixelRect* rect,
                      bool useColorKey) {
    if (source == nullptr || Busy() || source->Busy() || (useColorKey && !source->hasKey_)) {
        return false;
    }
    const PixelRect whole{0, 0, source->width_, source->height_};
    const PixelRect r = rect != nullptr ? *rect : whole;
    if (r.left < 0 || r.top < 0 || r.right > source->width_ || r.bottom > source->height_ ||
        r.left >= r.right || r.top >= r.bottom) {
        return false;
    }
    const int64_t w = int64_t{r.right} - r.left;
    const int64_t h = int64_t{r.bottom} - r.top;
    if (x < 0 || y < 0 || x + w > width_ || y + h > height_) {
        return false;
    }
    // Copying a surface onto itself goes through a copy of the rectangle so
    // that overlapping areas come out as they were before the blit.
    std::vector<uint8_t> copy;
    const uint8_t* from = source->Row(r.top) + r.left;
    int fromPitch = source->pitch_;
    if (source == this) {
        copy.resize(static_cast<size_t>(w * h));
        for (int64_t row = 0; row < h; ++row) {
            std::memcpy(copy.data() + row * w, from + row * fromPitch, static_cast<size_t>(w));
        }
        from = copy.data();
        fromPitch = static_cast<int>(w);
    }
    for (int64_t row = 0; row < h; ++row) {
        const uint8_t* in = from + row * fromPitch;
        uint8_t* out = Row(static_cast<int>(y + row)) + x;
        if (!useColorKey) {
            std::memcpy(out, in, static_cast<size_t>(w));
            continue;
        }
        KeyedCopy(in, out, static_cast<size_t>(w), source->key_);
    }
    Changed();
    return true;
}

bool Surface::Fill(uint8_t index) {
    if (Busy()) {
        return false;
    }
    std::fill(pixels_.begin(), pixels_.end(), index);
    Changed();
    return true;
}

void Surface::SetColorKey(uint8_t key) {
    hasKey_ = true;
    key_ = key;
}

bool Surface::GetColorKey(uint8_t* key) const {
    if (!hasKey_) {
        return false;
    }
    *key = key_;
    return true;
}

DeviceContext* Surface::GetDC() {
    if (Busy()) {
        return nullptr;
    }
    if (!context_) {
        context_ = std::make_unique<DeviceContext>(this);
    }
    *context_ = DeviceContext(this);
    contextOut_ = true;
    return context_.get();
}

bool Surface::ReleaseDC(DeviceContext* context) {
    if (!contextOut_ || context != context_.get()) {
        return false;
    }
    contextOut_ = false;
    // Measuring text on the primary must not put it on screen again.
    if (context->drew_) {
        Changed();
    }
    return true;
}

bool Surface::Flip() {
    if (!primary_ || backBuffer_ == nullptr || Busy() || backBuffer_->Busy()) {
        return false;
    }
    pixels_.swap(backBuffer_->pixels_);
    display_->ShowPrimary(true);
    return true;
}

}  // namespace platform

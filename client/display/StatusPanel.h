#pragma once

#include <cstdint>

#include "client/display/Graphics.h"
#include "client/display/Input.h"

namespace client {

// The status record of one character: twenty short text lines, a panel
// bitmap and a screen position, with a mark that says whether the player has
// opened it. The list of opened panels, most recently opened first, is
// class-wide. No operation closes a panel, and a panel is not drawn.
class StatusPanel : public virtual Graphics, public virtual Input {
  public:
    static constexpr uint32_t kLineCount = 20;
    // A line holds this many bytes and a terminating zero.
    static constexpr uint32_t kMaxLineLength = 63;
    static constexpr uint32_t kOpenPanelCapacity = 256;
    static constexpr int32_t kWidth = 192;
    static constexpr int32_t kHeight = 256;
    static constexpr uint8_t kColorKey = 254;
    static constexpr const char* kBitmapPath = "dat/GwIta1_256_2";

    StatusPanel();
    ~StatusPanel() override;

    // Copies text into the line, cut to kMaxLineLength bytes without
    // splitting a two-byte character. False for a line number of 20 or more.
    bool SetLine(const char* text, uint32_t line);
    // The line's text; an empty text for a line number of 20 or more.
    const char* GetLine(uint32_t line) const;

    // Puts the panel at the front of the open list. False when already open.
    bool Open();
    bool IsOpen() const { return open_ != 0; }

    // Centres the panel on the mouse position (x, y), which is where the
    // caller found the cursor. Always true.
    bool PlaceAt(int32_t x, int32_t y);

    int32_t GetX() const { return panelX_; }
    int32_t GetY() const { return panelY_; }
    bool IsDragging() const { return dragging_ != 0; }
    SurfaceHandle GetBitmap() const { return bitmap_; }

    // The open list: entry 0 is the panel opened last; null past the count.
    static uint32_t GetOpenPanelCount();
    static StatusPanel* GetOpenPanel(uint32_t index);
    static int32_t GetGrabOffsetX();
    static int32_t GetGrabOffsetY();

  private:
    int32_t panelX_ = 0;
    int32_t panelY_ = 0;
    int32_t panelWidth_ = kWidth;
    int32_t panelHeight_ = kHeight;
    uint8_t open_ = 0;
    uint8_t dragging_ = 0;
    char lines_[kLineCount][kMaxLineLength + 1] = {};
    SurfaceHandle bitmap_;
};

}  // namespace client

#pragma once

#include <cstdint>

#include "client/display/Graphics.h"
#include "client/display/Input.h"

namespace client {

// The status record of one character: twenty short text lines, a panel
// bitmap and a screen position, with a mark that says whether the player has
// opened it. The list of opened panels, most recently opened first, is
// class-wide. Open panels are drawn over the game, the newest on top; a
// click on one closes it, and pressing on one and dragging moves it. A
// panel always lies wholly on the screen, and one that is destroyed leaves
// the open list.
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
    // The lines are written on the ruled lines of the bitmap: the first
    // line's top-left corner, and the distance from one line to the next.
    static constexpr int32_t kTextX = 14;
    static constexpr int32_t kTextY = 31;
    static constexpr int32_t kLineSpacing = 16;
    // The bitmap's bottom border; no line is written across it.
    static constexpr int32_t kTextBottom = kHeight - 12;
    // A press and release on a panel closer together than this (in pixels,
    // on either axis) is a click; farther apart, the panel was dragged.
    static constexpr int32_t kClickSlop = 3;
    // The lines the game writes; their formats are all in ShowFirstLines,
    // ShowPercentages, ShowName and ShowNameAndPlace.
    static constexpr uint32_t kNameLine = 0;
    static constexpr uint32_t kSpeciesLine = 1;
    static constexpr uint32_t kHpLine = 2;
    static constexpr uint32_t kMpLine = 3;
    static constexpr uint32_t kXLine = 5;
    static constexpr uint32_t kYLine = 6;

    StatusPanel();
    ~StatusPanel() override;

    // Copies text into the line, cut to kMaxLineLength bytes without
    // splitting a two-byte character. False for a line number of 20 or more.
    bool SetLine(const char* text, uint32_t line);
    // The line's text; an empty text for a line number of 20 or more.
    const char* GetLine(uint32_t line) const;
    // A watched character's status message: "HP%    57", "MP%    80".
    void ShowPercentages(int hpPercent, int mpPercent);
    // When the player opens the panel: "NAME: Pirel", "X: 224", "Y: 256",
    // the name cut to the line without splitting a character.
    void ShowNameAndPlace(const char* name, int32_t x, int32_t y);
    // The place lines alone: "X: 15", "Y: 58" (the frame loop writes the
    // character's world cell there every frame while the panel is open).
    void ShowPlace(int32_t x, int32_t y);
    // The name line alone, when a character's chosen name arrives while its
    // panel is open.
    void ShowName(const char* name);

    // Puts the panel at the front of the open list. False when already open.
    bool Open();
    // Takes the panel out of the open list. False when it is not open.
    bool Close();
    bool IsOpen() const { return open_ != 0; }

    // Centres the panel on the mouse position (x, y), which is where the
    // caller found the cursor, and makes it follow the mouse until the left
    // button is let go.
    void PlaceAt(int32_t x, int32_t y);
    // Puts the top-left corner at (x, y), moved as little as needed to keep
    // the whole panel on the screen.
    void MoveTo(int32_t x, int32_t y);

    int32_t GetX() const { return panelX_; }
    int32_t GetY() const { return panelY_; }
    bool IsDragging() const { return dragging_ != 0; }
    SurfaceHandle GetBitmap() const { return bitmap_; }

    // The open list: entry 0 is the panel opened last; null past the count.
    static uint32_t GetOpenPanelCount();
    static StatusPanel* GetOpenPanel(uint32_t index);
    static int32_t GetGrabOffsetX();
    static int32_t GetGrabOffsetY();

    // Once a frame, after the mouse has been read and before anything below
    // the panels looks at it: a panel being dragged follows the mouse, a
    // click on a panel closes it, and a press on a panel belongs to the
    // topmost panel under the cursor, not to the game beneath.
    static void HandleMouse();
    // Draws every open panel onto the surface, the oldest first, so the
    // newest lies on top.
    static void DrawOpenPanels(SurfaceHandle target);
    // The open panel under the point that lies on top, null when none.
    static StatusPanel* PanelAt(int32_t x, int32_t y);

  private:
    void ShowFirstLines();
    bool Contains(int32_t x, int32_t y) const;
    void Draw(SurfaceHandle target);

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

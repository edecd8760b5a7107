#include "client/panels/StatusPanel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/display/DataFolder.h"
#include "client/panels/ShiftJis.h"

namespace client {

namespace {

// Class-wide state of all panels, set up by the first construction.
bool initialised = false;
StatusPanel* openPanels[StatusPanel::kOpenPanelCapacity];
uint32_t openPanelCount = 0;
int32_t grabOffsetX = 0;
int32_t grabOffsetY = 0;
// Every panel loads the same bitmap; a missing file is reported only once.
bool missingBitmapReported = false;

// The panel a press of the left button landed on, while the button is held,
// and where the press was: let go near that point, it was a click.
struct Press {
    StatusPanel* panel = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    bool moved = false;
};
Press press;

int32_t Clamped(int32_t value, int32_t lowest, int32_t highest) {
    return value < lowest ? lowest : (value > highest ? highest : value);
}

int32_t Distance(int32_t a, int32_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

StatusPanel::StatusPanel() {
    if (!initialised) {
        for (StatusPanel*& entry : openPanels) {
            entry = nullptr;
        }
        openPanelCount = 0;
        grabOffsetX = 0;
        grabOffsetY = 0;
        initialised = true;
    }
    uint16_t width = 0;
    uint16_t height = 0;
    if (LoadBitmapSized(&bitmap_, kBitmapPath, &width, &height)) {
        SetColorKey(bitmap_, kColorKey);
    } else if (!missingBitmapReported) {
        int32_t fileWidth = 0;
        int32_t fileHeight = 0;
        if (!ReadBitmapSize(kBitmapPath, &fileWidth, &fileHeight)) {
            std::fprintf(stderr, "missing data file: %s\n",
                         DataFolder::Resolve(kBitmapPath).c_str());
            missingBitmapReported = true;
        }
    }
    ShowFirstLines();
    // The bitmap's own size is not the panel's: the panel keeps 192 x 256.
    panelWidth_ = kWidth;
    panelHeight_ = kHeight;
}

// A panel that goes while open leaves the open list, so that no one draws
// or clicks a panel that is gone.
StatusPanel::~StatusPanel() {
    Close();
}

// The lines a new panel shows until it is told more.
void StatusPanel::ShowFirstLines() {
    char text[kMaxLineLength + 1];
    std::snprintf(text, sizeof text, "NAME   :%s", "PIREL");
    SetLine(text, kNameLine);
    std::snprintf(text, sizeof text, "Species:%s", "GWA");
    SetLine(text, kSpeciesLine);
    std::snprintf(text, sizeof text, "HP%c     :%4d", '%', 100);
    SetLine(text, kHpLine);
    std::snprintf(text, sizeof text, "MP%c     :%4d", '%', 100);
    SetLine(text, kMpLine);
}

void StatusPanel::ShowPercentages(int hpPercent, int mpPercent) {
    char text[kMaxLineLength + 1];
    std::snprintf(text, sizeof text, "HP%c    %d", '%', hpPercent);
    SetLine(text, kHpLine);
    std::snprintf(text, sizeof text, "MP%c    %d", '%', mpPercent);
    SetLine(text, kMpLine);
}

void StatusPanel::ShowNameAndPlace(const char* name, int32_t x, int32_t y) {
    ShowName(name);
    ShowPlace(x, y);
}

void StatusPanel::ShowPlace(int32_t x, int32_t y) {
    char text[kMaxLineLength + 1];
    std::snprintf(text, sizeof text, "X: %d", x);
    SetLine(text, kXLine);
    std::snprintf(text, sizeof text, "Y: %d", y);
    SetLine(text, kYLine);
}

void StatusPanel::ShowName(const char* name) {
    // Room for the whole name: SetLine cuts it to the line.
    const std::string nameLine = std::string("NAME: ") + name;
    SetLine(nameLine.c_str(), kNameLine);
}

bool StatusPanel::SetLine(const char* text, uint32_t line) {
    if (line >= kLineCount) {
        return false;
    }
    const size_t length = ShiftJisPrefixLength(text, std::strlen(text), kMaxLineLength);
    std::memcpy(lines_[line], text, length);
    lines_[line][length] = '\0';
    return true;
}

const char* StatusPanel::GetLine(uint32_t line) const {
    return line < kLineCount ? lines_[line] : "";
}

bool StatusPanel::Open() {
    if (open_ != 0 || openPanelCount >= kOpenPanelCapacity - 1) {
        return false;
    }
    for (uint32_t k = openPanelCount; k > 0; --k) {
        openPanels[k] = openPanels[k - 1];
    }
    openPanels[0] = this;
    ++openPanelCount;
    open_ = 1;
    return true;
}

bool StatusPanel::Close() {
    if (open_ == 0) {
        return false;
    }
    uint32_t k = 0;
    while (k < openPanelCount && openPanels[k] != this) {
        ++k;
    }
    for (; k + 1 < openPanelCount; ++k) {
        openPanels[k] = openPanels[k + 1];
    }
    if (openPanelCount > 0) {
        --openPanelCount;
        openPanels[openPanelCount] = nullptr;
    }
    open_ = 0;
    dragging_ = 0;
    if (press.panel == this) {
        press.panel = nullptr;
    }
    return true;
}

void StatusPanel::PlaceAt(int32_t x, int32_t y) {
    MoveTo(x - panelWidth_ / 2, y - panelHeight_ / 2);
    grabOffsetX = panelWidth_ / 2;
    grabOffsetY = panelHeight_ / 2;
    dragging_ = 1;
}

void StatusPanel::MoveTo(int32_t x, int32_t y) {
    panelX_ = Clamped(x, 0, kScreenWidth - panelWidth_);
    panelY_ = Clamped(y, 0, kScreenHeight - panelHeight_);
}

bool StatusPanel::Contains(int32_t x, int32_t y) const {
    return x >= panelX_ && x < panelX_ + panelWidth_ && y >= panelY_ && y < panelY_ + panelHeight_;
}

StatusPanel* StatusPanel::PanelAt(int32_t x, int32_t y) {
    for (uint32_t k = 0; k < openPanelCount; ++k) {
        if (openPanels[k]->Contains(x, y)) {
            return openPanels[k];
        }
    }
    return nullptr;
}

void StatusPanel::HandleMouse() {
    if (openPanelCount == 0) {
        press = Press{};
        return;
    }
    // Every panel reaches the one mouse state; the newest serves.
    StatusPanel* any = openPanels[0];
    uint8_t buttons = 0;
    uint8_t released = 0;
    uint8_t pressed = 0;
    int32_t x = 0;
    int32_t y = 0;
    any->GetMouseState(&buttons, &released, &pressed, &x, &y);
    const bool held = (buttons & kLeftButton) != 0;
    if (press.panel != nullptr &&
        (Distance(x, press.x) > kClickSlop || Distance(y, press.y) > kClickSlop)) {
        press.moved = true;
    }
    StatusPanel* clicked = nullptr;
    for (uint32_t k = 0; k < openPanelCount; ++k) {
        StatusPanel* panel = openPanels[k];
        if (panel->dragging_ == 0) {
            continue;
        }
        if (held && (pressed & kLeftButton) == 0) {
            panel->MoveTo(x - grabOffsetX, y - grabOffsetY);
            continue;
        }
        panel->dragging_ = 0;
        if (panel == press.panel && !press.moved) {
            clicked = panel;
        }
    }
    if (!held) {
        press = Press{};
    }
    if (clicked != nullptr) {
        clicked->Close();
    }
    if ((pressed & kLeftButton) == 0 || !held) {
        return;
    }
    StatusPanel* under = PanelAt(x, y);
    if (under == nullptr) {
        return;
    }
    press = Press{under, x, y, false};
    under->dragging_ = 1;
    grabOffsetX = x - under->panelX_;
    grabOffsetY = y - under->panelY_;
    any->ClaimLeftPress();
}

void StatusPanel::DrawOpenPanels(SurfaceHandle target) {
    for (uint32_t k = openPanelCount; k > 0; --k) {
        openPanels[k - 1]->Draw(target);
    }
}

// The bitmap (as much of it as the panel covers) with its colour key, then
// the lines that hold text, one under the other on the ruled lines.
void StatusPanel::Draw(SurfaceHandle target) {
    uint32_t slot = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (HandleToSlot(bitmap_, &slot) && GetSurfaceSize(slot, &width, &height)) {
        const Rect source{0, 0, width < panelWidth_ ? width : panelWidth_,
                          height < panelHeight_ ? height : panelHeight_};
        Blit(panelX_, panelY_, target, &source, bitmap_, 1);
    }
    int32_t textY = panelY_ + kTextY;
    for (uint32_t line = 0; line < kLineCount; ++line) {
        if (lines_[line][0] == '\0') {
            continue;
        }
        if (textY + kLineSpacing > panelY_ + kTextBottom) {
            break;
        }
        DrawText(target, panelX_ + kTextX, textY, lines_[line]);
        textY += kLineSpacing;
    }
}

uint32_t StatusPanel::GetOpenPanelCount() {
    return openPanelCount;
}

StatusPanel* StatusPanel::GetOpenPanel(uint32_t index) {
    return index < openPanelCount ? openPanels[index] : nullptr;
}

int32_t StatusPanel::GetGrabOffsetX() {
    return grabOffsetX;
}

int32_t StatusPanel::GetGrabOffsetY() {
    return grabOffsetY;
}

}  // namespace client

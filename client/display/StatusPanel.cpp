/*
 * Fills a status panel with its default lines and bitmap, and keeps the list of opened panels that
 * all instances share. Open puts a panel at the front of that list, and the static getters read it
 * by index. PlaceAt sets a panel's position together with the grab offsets, which are shared too
 * and so describe the panel placed last.
 */
#include "client/display/StatusPanel.h"

#include <cstdio>
#include <cstring>

#include "client/display/ShiftJis.h"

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
        // Only a file whose size cannot be read either is reported as missing; other load failures
        // stay silent.
        if (!ReadBitmapSize(kBitmapPath, &fileWidth, &fileHeight)) {
            std::fprintf(stderr, "missing data file: %s\n", kBitmapPath);
            missingBitmapReported = true;
        }
    }
    char text[kMaxLineLength + 1];
    std::snprintf(text, sizeof text, "NAME   :%s", "PIREL");
    SetLine(text, 0);
    std::snprintf(text, sizeof text, "Species:%s", "GWA");
    SetLine(text, 1);
    // The percent sign is passed in as a character, and the number is padded to four places,
    // giving ": 100" after the label.
    std::snprintf(text, sizeof text, "HP%c     :%4d", '%', 100);
    SetLine(text, 2);
    std::snprintf(text, sizeof text, "MP%c     :%4d", '%', 100);
    SetLine(text, 3);
    // The bitmap's own size is not the panel's: the panel keeps 192 x 256.
    panelWidth_ = kWidth;
    panelHeight_ = kHeight;
}

StatusPanel::~StatusPanel() = default;

bool StatusPanel::SetLine(const char* text, uint32_t line) {
    if (line >= kLineCount) {
        return false;
    }
    // The text must not be null. At most 63 bytes are kept, which leaves room for the terminator
    // in the 64-byte line.
    const size_t length = ShiftJisPrefixLength(text, std::strlen(text), kMaxLineLength);
    std::memcpy(lines_[line], text, length);
    lines_[line][length] = '\0';
    return true;
}

const char* StatusPanel::GetLine(uint32_t line) const {
    return line < kLineCount ? lines_[line] : "";
}

bool StatusPanel::Open() {
    // Refuses once 255 panels are open, so the shift below writes no index above 254.
    if (open_ != 0 || openPanelCount >= kOpenPanelCapacity - 1) {
        return false;
    }
    // Runs from the back so that no pointer is overwritten before it has moved.
    for (uint32_t k = openPanelCount; k > 0; --k) {
        openPanels[k] = openPanels[k - 1];
    }
    openPanels[0] = this;
    ++openPanelCount;
    open_ = 1;
    return true;
}

bool StatusPanel::PlaceAt(int32_t x, int32_t y) {
    // Nothing is clamped: (400, 300) gives the corner (304, 172) and offsets 96 and 128, while an
    // x of 10 gives -86.
    panelX_ = x - panelWidth_ / 2;
    panelY_ = y - panelHeight_ / 2;
    grabOffsetX = panelWidth_ / 2;
    grabOffsetY = panelHeight_ / 2;
    dragging_ = 1;
    return true;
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

/*
 * Keeps the state of one character and turns it into a sprite, a name, chat balloons and mouse
 * reactions. GetScreenPosition stores the character's offset from the player, and HandleMouse
 * tests the mouse against the offset left by the last such call, so input and drawing share those
 * two fields. Chat lines lie newest first in a small fixed array and are filtered by age whenever
 * they are measured or drawn. The status panel follows from the press state that HandleClicks
 * leaves for UpdatePanel.
 */
#include "client/characters/Chara.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "client/characters/Balloons.h"
#include "client/characters/CharaNames.h"
#include "client/characters/NameLines.h"
#include "client/panels/ShiftJis.h"
#include "client/panels/StatusPanel.h"
#include "platform/Clock.h"
#include "protocol/GameRules.h"

namespace client {

namespace {

bool LeftHeld(const MouseSnapshot& mouse) {
    return (mouse.buttons & kLeftButton) != 0;
}

}  // namespace

// The sprite type is taken unchecked here and in Renew; only SetSpriteType tests it against
// kTypeCount.
Chara::Chara(uint16_t spriteType, CharaNames& names)
    : spriteType_(spriteType), panel_(std::make_unique<StatusPanel>()), names_(&names) {
    ResetTimes();
    ReadName();
}

// Defined here, where StatusPanel is a complete type, because unique_ptr needs that to delete it.
Chara::~Chara() = default;

void Chara::ResetTimes() {
    // Times far enough back that no click, double click or chat line of the
    // past counts.
    const uint32_t now = platform::NowMs();
    // The double-click test asks for an age below 500, so an age of exactly 500 already fails. The
    // rest test asks for more than 1000, hence the extra 1 below, which lets the first double
    // click count. The subtraction is unsigned, so ages come out right even when now is smaller
    // than what is taken off.
    pressTime_ = now - kClickMs;
    lastClickTime_ = now - kClickMs;
    lastDoubleClickTime_ = now - kDoubleClickRestMs - 1;
    for (uint32_t& time : chatTimes_) {
        time = now - protocol::kChatLifetimeMs - 1;
    }
}

bool Chara::SetSpriteType(uint16_t spriteType) {
    if (spriteType >= kTypeCount) {
        return false;
    }
    spriteType_ = spriteType;
    return true;
}

void Chara::Renew(uint16_t spriteType) {
    spriteType_ = spriteType;
    ClearFlags();
    hovered_ = near_ = pressed_ = armed_ = clicked_ = doubleClicked_ = 0;
    pressX_ = pressY_ = 0;
    std::memset(chatLines_, 0, sizeof chatLines_);
    ResetTimes();
    panel_->Close();
    for (uint32_t line = 0; line < StatusPanel::kLineCount; ++line) {
        panel_->SetLine("", line);
    }
    // Clearing both together means PollPanelChange reports no closing for a panel that was open
    // before the renewal.
    panelShown_ = panelReported_ = 0;
    playerNamed_ = nameAsked_ = leftSight_ = false;
    ReadName();
}

void Chara::SetPlayerName(const char* text, size_t length) {
    // At most 63 bytes are kept, leaving one for the terminator. If the 63rd byte begins a
    // two-byte character, only 62 are kept.
    const size_t kept = ShiftJisPrefixLength(text, length, kNameSize - 1);
    std::memcpy(name_, text, kept);
    name_[kept] = '\0';
    playerNamed_ = true;
    // UpdatePanel refreshes only the place on an open panel, so a new name has to be handed over
    // here.
    if (panelShown_ != 0) {
        panel_->ShowName(name_);
    }
}

bool Chara::PollNameWanted() {
    if (madeUp_) {
        return false;
    }
    if (playerNamed_ || nameAsked_) {
        return false;
    }
    // Stays set after the answer too; only ForgetNameRequest or Renew allows another request.
    nameAsked_ = true;
    return true;
}

void Chara::ForgetNameRequest() {
    nameAsked_ = false;
}

bool Chara::GetNameLine(const char** name, uint32_t* color, int32_t* x, int32_t* y) {
    if ((!playerNamed_ && !madeUp_) || Appearance() == kHiddenFromView) {
        return false;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    // The name shows only while some of the sprite does: the view square
    // ends short of the edge of the screen positions.
    if (!GetScreenPosition(&sx, &sy) || sx + kCellPixels <= kViewLeft || sx >= kViewRight ||
        sy + kCellPixels <= kViewLeft || sy >= kViewRight) {
        return false;
    }
    *name = name_;
    *color = playerNamed_ ? NameLines::kPlayerNameColor : NameLines::kMadeUpNameColor;
    *x = sx;
    *y = sy;
    return true;
}

bool Chara::DrawName(CharaLayers& layers, const std::vector<Rect>* balloons) {
    const char* name = nullptr;
    uint32_t color = 0;
    int32_t x = 0;
    int32_t y = 0;
    if (!layers.HasText() || !GetNameLine(&name, &color, &x, &y)) {
        return false;
    }
    return DrawNameUnder(*this, layers.Text(), x, y, name, color, balloons);
}

void Chara::ClearFlags() {
    attackMode_ = 0;
    attackingMe_ = 0;
    hidden_ = 0;
    alive_ = 1;
}

bool Chara::ReadName() {
    return names_->Pick(name_, sizeof name_);
}

bool Chara::SetAttackMode(uint8_t value) {
    attackMode_ = value;
    return true;
}

bool Chara::SetAttackingMe(uint8_t value) {
    attackingMe_ = value;
    return true;
}

bool Chara::SetHidden(uint8_t value) {
    hidden_ = value;
    return true;
}

bool Chara::SetAlive(uint8_t value) {
    alive_ = value;
    return true;
}

bool Chara::IsAlive() {
    return alive_ != 0;
}

bool Chara::WasDoubleClicked() const {
    return doubleClicked_ != 0;
}

// Compares what is shown with what was last reported, so a panel opened and closed between two
// calls gives 0.
uint16_t Chara::PollPanelChange() {
    if (panelShown_ != 0 && panelReported_ == 0) {
        panelReported_ = 1;
        return 1;
    }
    if (panelShown_ == 0 && panelReported_ != 0) {
        panelReported_ = 0;
        return 2;
    }
    return 0;
}

void Chara::ClosePanel() {
    panel_->Close();
    panelShown_ = 0;
}

bool Chara::AddChatLine(const char* text) {
    // Rows 0 and 1 move to rows 1 and 2, and the oldest line drops out. The ranges overlap, so
    // this has to be memmove; the times below are copied oldest first for the same reason.
    std::memmove(chatLines_[1], chatLines_[0], sizeof chatLines_[0] * 2);
    chatTimes_[2] = chatTimes_[1];
    chatTimes_[1] = chatTimes_[0];
    const size_t length = strnlen(text, kChatLineSize - 1);
    std::memcpy(chatLines_[0], text, length);
    chatLines_[0][length] = '\0';
    chatTimes_[0] = platform::NowMs();
    return true;
}

bool Chara::GetChatLines(char out[kChatLineCount][kChatOutSize], uint32_t* count) {
    const uint32_t now = platform::NowMs();
    *count = 0;
    for (uint32_t i = 0; i < kChatLineCount; ++i) {
        // Lines are stored newest first, so everything after the first stale one is at least as
        // old. Entries past that one are left unwritten, and callers may read only the first count
        // entries.
        if (!protocol::IsChatLineFresh(now - chatTimes_[i])) {
            out[i][0] = '\0';
            break;
        }
        std::memcpy(out[i], chatLines_[i], kChatLineSize);
        *count = i + 1;
    }
    return true;
}

bool Chara::Draw(CharaLayers& layers) {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t direction = 0;
    uint32_t frameX = 0;
    uint32_t rowY = 0;
    CharaMotion::Update(&x, &y);
    GetDirection(&direction);
    GetFrameX(x, y, &frameX);
    const bool rowFound = GetRowY(direction, &rowY);
    appearanceState_ = Appearance();
    SurfaceHandle sheet;
    const bool sheetFound = GetSheet(spriteType_, appearanceState_, &sheet);
    int32_t sx = 0;
    int32_t sy = 0;
    // Asked after the appearance is stored, so GetAppearance is up to date even for a character
    // outside the view.
    if (!GetScreenPosition(&sx, &sy)) {
        return false;
    }
    // Without a row, sheet or layer nothing is blitted, yet the result is still true: it tells
    // whether the character is in view, not whether it was drawn.
    if (rowFound && sheetFound && layers.HasCharacters()) {
        const Rect source{static_cast<int32_t>(frameX), static_cast<int32_t>(rowY),
                          static_cast<int32_t>(frameX) + kCellPixels,
                          static_cast<int32_t>(rowY) + kCellPixels};
        Blit(sx, sy, layers.Characters(), &source, sheet, 1);
    }
    return true;
}

bool Chara::DrawChat(CharaLayers& layers) {
    Rect box;
    // GetBalloon fails both for no fresh lines and for a character out of view; asking for the
    // position again tells the two apart.
    if (!GetBalloon(&box)) {
        int32_t sx = 0;
        int32_t sy = 0;
        return GetScreenPosition(&sx, &sy);
    }
    std::vector<Rect> one{box};
    PlaceBalloons(one, Rect{kViewLeft, kViewLeft, kViewRight, kViewRight});
    DrawChatIn(layers, one[0]);
    return true;
}

bool Chara::GetBalloon(Rect* box) {
    int32_t sx = 0;
    int32_t sy = 0;
    if (!GetScreenPosition(&sx, &sy)) {
        return false;
    }
    char lines[kChatLineCount][kChatOutSize];
    uint32_t count = 0;
    GetChatLines(lines, &count);
    if (count == 0) {
        return false;
    }
    int32_t width = 0;
    int32_t height = 0;
    for (uint32_t i = 0; i < count; ++i) {
        TextSize size;
        MeasureText(lines[i], &size);
        width = std::max(width, size.cx);
        height += size.cy;
    }
    // The right edge is the left edge plus the full width, so an odd width loses no pixel: centre
    // 240 and width 75 give 203 to 278. The bottom rests on the sprite's top edge.
    const int32_t centre = sx + kCellPixels / 2;
    *box = Rect{centre - width / 2, sy - height, centre - width / 2 + width, sy};
    return true;
}

void Chara::DrawChatIn(CharaLayers& layers, const Rect& box) {
    char lines[kChatLineCount][kChatOutSize];
    uint32_t count = 0;
    GetChatLines(lines, &count);
    // Taken from the box and not from the sprite, because placement may have moved it: 203 and 278
    // give 240 again.
    const int32_t centre = (box.left + box.right) / 2;
    int32_t bottom = box.bottom;
    // Works upwards from the bottom edge. The lines were gathered anew, so if the oldest has
    // expired since the box was measured, the others keep their places.
    for (uint32_t i = 0; i < count; ++i) {
        TextSize size;
        MeasureText(lines[i], &size);
        bottom -= size.cy;
        if (layers.HasText()) {
            DrawText(layers.Text(), centre - size.cx / 2, bottom, lines[i]);
        }
    }
}

bool Chara::GetScreenPosition(int32_t* x, int32_t* y) {
    int32_t px = 0;
    int32_t py = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    GetPixel(&px, &py);
    CharaMotion::Update(&cx, &cy);
    // Stored before the view test, so the mouse is tested against the true place even when this
    // returns false. With cx 320 and px 256 the offset is 64 and the screen x 288.
    offsetX_ = cx - px;
    offsetY_ = cy - py;
    const int32_t sx = kPlayerScreenX + offsetX_;
    const int32_t sy = kPlayerScreenY + offsetY_;
    if (sx < 0 || sx > kViewLimit || sy < 0 || sy > kViewLimit) {
        return false;
    }
    screenX_ = sx;
    screenY_ = sy;
    *x = sx;
    *y = sy;
    return true;
}

// The order matters: UpdatePanel reads near_ and pressed_ as HandleClicks has just set them.
void Chara::HandleMouse(const MouseSnapshot& mouse) {
    HandleClicks(mouse);
    UpdatePanel(mouse);
}

// Later tests overrule earlier ones, so their order is the ranking: hovering hides attack mode,
// attacking the player hides hovering, death hides both, and hidden beats everything.
uint16_t Chara::Appearance() const {
    uint16_t look = kNormal;
    if (attackMode_ != 0) {
        look = kAttackMode;
    }
    if (hovered_ != 0) {
        look = kHovered;
    }
    if (attackingMe_ != 0) {
        look = kAttacksPlayer;
    }
    if (alive_ == 0) {
        look = kDead;
    }
    if (hidden_ != 0) {
        look = kHiddenFromView;
    }
    return look;
}

bool Chara::HandleClicks(const MouseSnapshot& mouse) {
    const uint32_t now = platform::NowMs();
    hovered_ = 0;
    clicked_ = 0;
    doubleClicked_ = 0;
    near_ = 0;
    const int32_t bx = kPlayerScreenX + offsetX_;
    const int32_t by = kPlayerScreenY + offsetY_;
    // A button that is simply no longer held also ends the press, so it does not depend on seeing
    // the release itself.
    if ((mouse.released & kLeftButton) != 0 || !LeftHeld(mouse)) {
        pressed_ = 0;
        pressX_ = 0;
        pressY_ = 0;
        // A click by distance, not by time: the press stays armed only while
        // the mouse stays in the box around the sprite, however long.
        if (armed_ != 0) {
            // Both times are compared before they are updated. Clicks ending at 1000 and 1300 make
            // a double click; a third at 1500 is close enough to the second, but only 200 after
            // the double click, so it counts as a single one.
            if (now - lastClickTime_ < kClickMs &&
                now - lastDoubleClickTime_ > kDoubleClickRestMs) {
                doubleClicked_ = 1;
                lastDoubleClickTime_ = now;
            }
            clicked_ = 1;
            lastClickTime_ = now;
            armed_ = 0;
        }
    }
    const int32_t mx = mouse.x;
    const int32_t my = mouse.y;
    // The box reaches one cell beyond the sprite on each side, edges included.
    if (mx >= bx - kCellPixels && mx <= bx + 2 * kCellPixels && my >= by - kCellPixels &&
        my <= by + 2 * kCellPixels) {
        near_ = 1;
        if (mx >= bx && mx <= bx + kCellPixels && my >= by && my <= by + kCellPixels) {
            hovered_ = 1;
        }
        // Needs the moment of pressing, so a button pressed elsewhere and dragged onto the sprite
        // does not arm it.
        if ((mouse.pressed & kLeftButton) != 0 && LeftHeld(mouse) && hovered_ != 0) {
            pressed_ = 1;
            armed_ = 1;
            pressTime_ = now;
            pressX_ = mx;
            pressY_ = my;
        }
        return true;
    }
    // Leaving the box cancels the click but keeps pressed_, which UpdatePanel needs to recognise
    // the drag-out.
    armed_ = 0;
    return false;
}

bool Chara::UpdatePanel(const MouseSnapshot& mouse) {
    // The panel tells the world cell the character stands on or walks to,
    // as the player counts cells, and follows it while the panel is open.
    uint16_t cellX = 0;
    uint16_t cellY = 0;
    GetTargetCell(&cellX, &cellY);
    if (panelShown_ == 0) {
        // Dragged off: the button went down on the sprite and the mouse left
        // the box around it with the button still held.
        if (near_ == 0 && pressed_ != 0) {
            panel_->Open();
            panel_->PlaceAt(mouse.x, mouse.y);
            panelShown_ = 1;
            panel_->ShowNameAndPlace(name_, cellX, cellY);
        }
    } else if (!panel_->IsOpen()) {
        // The panel can close by itself; noting it here lets the next PollPanelChange report 2.
        panelShown_ = 0;
    } else {
        panel_->ShowPlace(cellX, cellY);
    }
    return true;
}

}  // namespace client

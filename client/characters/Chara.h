#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/characters/CharaLayers.h"
#include "client/characters/CharaMotion.h"
#include "client/display/Input.h"
#include "protocol/GameRules.h"

namespace client {

class CharaNames;
class StatusPanel;

// A character other than the player: one of the remote players or one of
// the wandering characters that exist only in the client. It glides from
// cell to cell, draws itself relative to the player onto a shared character
// layer, shows its recent chat lines as balloons on a shared text layer, and
// reacts to the mouse: hover, click, double click, and dragging off it opens
// its status panel. The layers and the frame's mouse snapshot belong to the
// caller, which hands the mouse to every character before drawing any.
class Chara : public virtual CharaMotion, public virtual Input {
  public:
    static constexpr uint32_t kChatLineCount = 3;
    static constexpr uint32_t kChatLineSize = 64;
    static constexpr uint32_t kChatOutSize = 256;
    // Two clicks let go within this make a double click.
    static constexpr uint32_t kClickMs = 500;
    static constexpr uint32_t kDoubleClickRestMs = 1000;
    static constexpr uint32_t kNameSize = 64;
    // Where the player stands on the screen, and the part of the layers
    // that reaches it.
    static constexpr int32_t kPlayerScreenX = 224;
    static constexpr int32_t kPlayerScreenY = 224;
    static constexpr int32_t kViewLeft = CharaLayers::kViewLeft;
    static constexpr int32_t kViewRight = CharaLayers::kViewRight;
    static constexpr int32_t kViewLimit = 480;

    // Its name is the next one `names` gives; they must outlive the
    // character.
    Chara(uint16_t spriteType, CharaNames& names);
    ~Chara() override;
    Chara(const Chara&) = delete;
    Chara& operator=(const Chara&) = delete;

    // Makes this object another character of the sprite type, as a new one
    // would start (flags, chat lines, mouse state, a name drawn anew); its
    // status panel is kept, closed and with its lines cleared.
    void Renew(uint16_t spriteType);
    // The figure the server told for this character; until it tells one, a
    // character has the figure it was made with (the slot rule of an older
    // server). False, and nothing changes, for a type with no figure.
    bool SetSpriteType(uint16_t spriteType);
    // The flags of a new character: alive, visible, out of attack mode, not
    // fighting the player. The server tells them anew when the character
    // comes back into sight.
    void ClearFlags();

    bool SetAttackMode(uint8_t value);
    bool SetAttackingMe(uint8_t value);
    bool SetHidden(uint8_t value);
    bool SetAlive(uint8_t value);
    bool IsAlive();
    // True only during the frame in which a double click ended.
    bool WasDoubleClicked() const;
    // 1 once when the panel has just been shown, 2 once when it has just been
    // hidden, otherwise 0.
    uint16_t PollPanelChange();
    // Closes the status panel, as a click on it does: the next
    // PollPanelChange gives 2 if it was shown.
    void ClosePanel();

    // Pushes a text (cut to 63 bytes) as the newest chat line.
    bool AddChatLine(const char* text);
    // The lines younger than protocol::kChatLifetimeMs, newest first.
    bool GetChatLines(char out[kChatLineCount][kChatOutSize], uint32_t* count);

    // Once per frame, before any character is drawn: hover, click, double
    // click and the drag-out that opens the status panel, tested on the
    // offsets of the last drawing.
    void HandleMouse(const MouseSnapshot& mouse);
    // True when the mouse is near.
    bool HandleClicks(const MouseSnapshot& mouse);
    bool UpdatePanel(const MouseSnapshot& mouse);

    // Once per frame: glide, appearance, and the sprite onto the character
    // layer. False when the character is outside the view.
    bool Draw(CharaLayers& layers);
    // The fresh chat lines above the sprite, newest lowest, on the text
    // layer, moved inside the view. False when the character is outside the
    // view.
    bool DrawChat(CharaLayers& layers);
    // The box its fresh chat lines take, centred above the sprite: false
    // when it has none or is outside the view.
    bool GetBalloon(Rect* box);
    // Draws the fresh chat lines in a box GetBalloon gave (and the frame's
    // placement moved), newest lowest, each line centred in it.
    void DrawChatIn(CharaLayers& layers, const Rect& box);
    // Top-left of the sprite on the screen; false when outside the view.
    bool GetScreenPosition(int32_t* x, int32_t* y);
    // The appearance code its flags and the mouse give now.
    uint16_t Appearance() const;

    // The name its player chose, as the server told it (code page 932, cut
    // to kNameSize - 1 bytes on a character boundary). It replaces the
    // made-up name on the status panel and under the figure.
    void SetPlayerName(const char* text, size_t length);
    bool HasPlayerName() const { return playerNamed_; }
    // A remote character whose name has not been asked for yet: true once,
    // and the caller asks. After a departure from sight without an answer
    // (ForgetNameRequest) it is asked again at the next sight. A name its
    // player chooses later (a newcomer is often seen before its name reaches
    // the server) comes from the server unasked.
    bool PollNameWanted();
    void ForgetNameRequest();
    // A remote character the server last placed out of the player's sight
    // has gone: where it is now is not known, so it is neither drawn nor
    // named until the server places it in sight again.
    void SetLeftSight(bool left) { leftSight_ = left; }
    bool HasLeftSight() const { return leftSight_; }
    // Marks one of the wandering characters the client makes up: its
    // made-up name is drawn under it, in another colour than a player's.
    void SetMadeUp() { madeUp_ = true; }
    // The name under the figure: the player's chosen name, or a wandering
    // character's made-up one; nothing for a remote player not yet named,
    // for a hidden one, or for one whose sprite lies outside the view. Its
    // colour, and the sprite's top-left corner on the screen.
    bool GetNameLine(const char** name, uint32_t* color, int32_t* x, int32_t* y);
    // That name drawn under the figure, kept inside the view, and left out
    // where it would lie under one of the frame's balloons; false when
    // nothing was drawn.
    bool DrawName(CharaLayers& layers, const std::vector<Rect>* balloons = nullptr);

    const char* GetName() const { return name_; }
    uint16_t GetSpriteType() const { return spriteType_; }
    StatusPanel* GetPanel() const { return panel_.get(); }
    uint16_t GetAppearance() const { return appearanceState_; }
    bool IsHovered() const { return hovered_ != 0; }
    bool IsNear() const { return near_ != 0; }
    bool WasClicked() const { return clicked_ != 0; }

  private:
    bool ReadName();
    // The start values of the mouse, click and chat fields.
    void ResetTimes();

    int32_t screenX_ = 0;
    int32_t screenY_ = 0;
    // Far away until the first placement, so no mouse test hits a
    // character that has not been placed yet.
    int32_t offsetX_ = 1 << 20;
    int32_t offsetY_ = 1 << 20;
    uint16_t spriteType_ = 0;
    char name_[kNameSize] = {};
    uint8_t attackMode_ = 0;
    uint8_t attackingMe_ = 0;
    uint8_t hidden_ = 0;
    uint8_t alive_ = 1;
    uint8_t hovered_ = 0;
    uint16_t appearanceState_ = 0;
    char chatLines_[kChatLineCount][kChatLineSize] = {};
    uint32_t chatTimes_[kChatLineCount] = {};
    uint8_t near_ = 0;
    uint8_t pressed_ = 0;
    int32_t pressX_ = 0;
    int32_t pressY_ = 0;
    uint8_t armed_ = 0;
    uint8_t clicked_ = 0;
    uint32_t pressTime_ = 0;
    uint32_t lastClickTime_ = 0;
    uint8_t doubleClicked_ = 0;
    uint32_t lastDoubleClickTime_ = 0;
    // Goes with the character; a panel that goes while open leaves the list
    // of open panels.
    std::unique_ptr<StatusPanel> panel_;
    CharaNames* names_;
    bool playerNamed_ = false;
    bool nameAsked_ = false;
    bool madeUp_ = false;
    bool leftSight_ = false;
    uint8_t panelShown_ = 0;
    uint8_t panelReported_ = 0;
};

}  // namespace client

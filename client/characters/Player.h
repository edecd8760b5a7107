#pragma once

#include <cstdint>

#include "client/characters/PlayerMotion.h"
#include "client/characters/SpriteSet.h"
#include "client/characters/ViewPoint.h"
#include "platform/RecursiveLock.h"

namespace client {

// The player's own character: what the server told the client at login, the
// player's recent chat lines, and the drawing of his sprite in the middle of
// the view. Position and glide live in the ViewPoint and PlayerMotion bases,
// the sheets in SpriteSet. Every operation but Load runs under the player's
// own (re-entrant) lock.
class Player : public virtual SpriteSet, public virtual ViewPoint, public virtual PlayerMotion {
  public:
    static constexpr uint32_t kChatLineCount = 3;
    static constexpr uint32_t kChatLineSize = 256;
    static constexpr int32_t kScreenX = 224;
    static constexpr int32_t kScreenY = 224;

    Player();
    ~Player() override;

    // Empties the chat lines (tests start each case afresh).
    static void ResetChatLines();

    // Fills the fields from the 81-byte login record (type byte included)
    // and glides to its cell, after writing its direction. The record is
    // trusted: its texts are cut to their fields, nothing else is checked.
    bool Load(const uint8_t* record);

    bool GetCharacterId(uint16_t* id);
    bool GetHpMax(uint16_t* value);
    bool GetMpMax(uint16_t* value);
    bool GetStMax(uint16_t* value);
    bool GetHp(uint16_t* value);
    bool GetMp(uint16_t* value);
    bool GetSt(uint16_t* value);
    bool SetHpMax(uint16_t value);
    bool SetMpMax(uint16_t value);
    bool SetStMax(uint16_t value);
    bool SetHp(uint16_t value);
    bool SetMp(uint16_t value);
    bool SetSt(uint16_t value);

    bool ToggleAttackMode();
    bool ToggleHidden();
    bool ToggleAlive();
    bool IsAttackMode();
    bool IsHidden();
    bool IsAlive();

    // Pushes a text (cut to 255 bytes) as the newest chat line.
    bool AddChatLine(const char* text);
    // The lines younger than protocol::kChatLifetimeMs, newest first; the
    // first stale line ends the list and is given as an empty text.
    bool GetChatLines(char out[kChatLineCount][kChatLineSize], uint32_t* count);

    bool UpdateAppearance();
    // The player's sprite at (224, 224) on the back buffer; nothing for a
    // sprite type or direction the sheets refuse.
    bool Draw();

    void Lock();
    void Unlock();

    uint16_t GetAppearance();
    uint16_t GetSpriteType();
    const char* GetName();
    // The name the player chose and told the server, over the record's.
    void SetName(const char* name);
    const char* GetGuild();

  private:
    bool ReadValue(const uint16_t& field, uint16_t* value);
    bool WriteValue(uint16_t* field, uint16_t value);

    uint16_t characterId_ = 0;
    char name_[256] = {};
    uint8_t nameTail_ = 0;
    uint16_t hpMax_ = 0;
    uint16_t mpMax_ = 0;
    uint16_t stMax_ = 0;
    uint16_t hp_ = 0;
    uint16_t mp_ = 0;
    uint16_t st_ = 0;
    uint16_t auxValue1_ = 0;
    uint16_t auxValue2_ = 0;
    uint16_t spriteType_ = 0;
    uint16_t auxValue3_ = 0;
    uint8_t attackMode_ = 0;
    uint16_t attackTo_ = 0;
    uint8_t marked_ = 0;
    uint8_t hidden_ = 0;
    uint8_t highlighted_ = 0;
    uint8_t alive_ = 1;
    uint16_t auxValue4_ = 0;
    uint16_t auxValue5_ = 0;
    uint16_t auxValue6_ = 0;
    char guild_[256] = {};
    uint8_t guildTail_ = 0;
    uint16_t appearanceState_ = 0;
    platform::RecursiveLock playerLock_;
};

}  // namespace client

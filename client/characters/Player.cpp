/*
 * Holds the player's record values, chat lines and look, and draws him at a fixed place on the
 * screen. Load fills the fields from the decoded login record; getters, setters and toggles then
 * work on single fields under the lock. Draw brings the glide, the walk frame and the appearance
 * up to date, in that order, and copies one frame of the matching sheet. The lock must be
 * re-entrant, as Draw holds it while calling UpdateAppearance, which takes it again.
 */
#include "client/characters/Player.h"

#include <cstring>

#include "platform/Clock.h"
#include "protocol/GameRules.h"
#include "protocol/Layouts.h"

namespace client {

namespace {

// The player's own recent chat lines, newest first. Guarded by the lock of
// the one Player.
struct ChatLine {
    char text[Player::kChatLineSize] = {};
    uint32_t time = 0;
};
ChatLine chatLines[Player::kChatLineCount];

// Copies at most size - 1 bytes and always terminates, so a 300-byte text in a 256-byte buffer
// keeps its first 255. The size must be at least 1, since size - 1 would wrap at 0.
void CopyText(char* out, const char* text, size_t size) {
    const size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

Player::Player() = default;

Player::~Player() = default;

void Player::ResetChatLines() {
    for (ChatLine& line : chatLines) {
        line = ChatLine{};
    }
}

bool Player::Load(const uint8_t* record) {
    platform::LockHolder hold(playerLock_);
    const protocol::CharacterRecord r = protocol::ReadRecord(record);
    characterId_ = r.characterId;
    // The bound is the size of the record's field, which keeps the read inside it; name_ must be
    // at least as large.
    CopyText(name_, r.name, sizeof r.name);
    nameTail_ = r.nameTail;
    spriteType_ = r.spriteType;
    auxValue6_ = r.auxValue6;
    CopyText(guild_, r.guildName, sizeof r.guildName);
    guildTail_ = r.guildTail;
    hpMax_ = r.str;
    mpMax_ = r.intelligence;
    stMax_ = r.dex;
    hp_ = r.hp;
    mp_ = r.mp;
    st_ = r.st;
    auxValue1_ = r.auxValue1;
    auxValue2_ = r.auxValue2;
    attackMode_ = r.attackMode;
    attackTo_ = r.attackTo;
    marked_ = r.marked;
    hidden_ = r.hidden;
    alive_ = r.alive;
    auxValue3_ = r.auxValue3;
    auxValue4_ = r.auxValue4;
    auxValue5_ = r.auxValue5;
    // The record's facing shows until the glide walks along an axis.
    SetDirection(r.facing);
    MoveTo(r.worldBlockX, r.worldBlockY);
    return true;
}

bool Player::GetCharacterId(uint16_t* id) {
    platform::LockHolder hold(playerLock_);
    *id = characterId_;
    return true;
}

// Takes the field by reference so that it is read only once the lock is held; passed by value, it
// would be copied before that.
bool Player::ReadValue(const uint16_t& field, uint16_t* value) {
    platform::LockHolder hold(playerLock_);
    *value = field;
    return true;
}

bool Player::WriteValue(uint16_t* field, uint16_t value) {
    platform::LockHolder hold(playerLock_);
    *field = value;
    return true;
}

bool Player::GetHpMax(uint16_t* value) {
    return ReadValue(hpMax_, value);
}

bool Player::GetMpMax(uint16_t* value) {
    return ReadValue(mpMax_, value);
}

bool Player::GetStMax(uint16_t* value) {
    return ReadValue(stMax_, value);
}

bool Player::GetHp(uint16_t* value) {
    return ReadValue(hp_, value);
}

bool Player::GetMp(uint16_t* value) {
    return ReadValue(mp_, value);
}

bool Player::GetSt(uint16_t* value) {
    return ReadValue(st_, value);
}

bool Player::SetHpMax(uint16_t value) {
    return WriteValue(&hpMax_, value);
}

bool Player::SetMpMax(uint16_t value) {
    return WriteValue(&mpMax_, value);
}

bool Player::SetStMax(uint16_t value) {
    return WriteValue(&stMax_, value);
}

bool Player::SetHp(uint16_t value) {
    return WriteValue(&hp_, value);
}

bool Player::SetMp(uint16_t value) {
    return WriteValue(&mp_, value);
}

bool Player::SetSt(uint16_t value) {
    return WriteValue(&st_, value);
}

// Any nonzero value counts as on: a 2 from the record becomes 0, and the next call makes it 1.
bool Player::ToggleAttackMode() {
    platform::LockHolder hold(playerLock_);
    attackMode_ = attackMode_ == 0 ? 1 : 0;
    return true;
}

bool Player::ToggleHidden() {
    platform::LockHolder hold(playerLock_);
    hidden_ = hidden_ == 0 ? 1 : 0;
    return true;
}

bool Player::ToggleAlive() {
    platform::LockHolder hold(playerLock_);
    alive_ = alive_ == 0 ? 1 : 0;
    return true;
}

bool Player::IsAttackMode() {
    platform::LockHolder hold(playerLock_);
    return attackMode_ != 0;
}

bool Player::IsHidden() {
    platform::LockHolder hold(playerLock_);
    return hidden_ != 0;
}

bool Player::IsAlive() {
    platform::LockHolder hold(playerLock_);
    return alive_ != 0;
}

bool Player::AddChatLine(const char* text) {
    platform::LockHolder hold(playerLock_);
    // Shifted from the oldest end, so that each line is copied on before it is overwritten.
    chatLines[2] = chatLines[1];
    chatLines[1] = chatLines[0];
    CopyText(chatLines[0].text, text, kChatLineSize);
    chatLines[0].time = platform::NowMs();
    return true;
}

bool Player::GetChatLines(char out[kChatLineCount][kChatLineSize], uint32_t* count) {
    platform::LockHolder hold(playerLock_);
    const uint32_t now = platform::NowMs();
    *count = 0;
    for (uint32_t i = 0; i < kChatLineCount; ++i) {
        // Lines are stored newest first, so those behind a stale one are older still. The unsigned
        // difference survives a wrap of the clock: now 5 and time 4294967290 give 11 ms. Entries
        // of out after the stale one are not written, so callers must go by the count.
        if (!protocol::IsChatLineFresh(now - chatLines[i].time)) {
            out[i][0] = '\0';
            break;
        }
        std::memcpy(out[i], chatLines[i].text, kChatLineSize);
        *count = i + 1;
    }
    return true;
}

// The tests run from weakest to strongest, each overwriting the one before: a marked player in
// attack mode shows as marked, and a dead one as dead even when marked. Reordering them changes
// which state wins.
bool Player::UpdateAppearance() {
    platform::LockHolder hold(playerLock_);
    uint16_t appearance = kNormal;
    if (attackMode_ != 0) {
        appearance = kAttackMode;
    }
    if (marked_ != 0) {
        appearance = kMarked;
    }
    if (highlighted_ != 0) {
        appearance = kHovered;
    }
    if (alive_ == 0) {
        appearance = kDead;
    }
    if (hidden_ != 0) {
        appearance = kDeadAndHidden;
    }
    appearanceState_ = appearance;
    return true;
}

bool Player::Draw() {
    // The player's lock first, then ViewPoint's inside Update.
    platform::LockHolder hold(playerLock_);
    int32_t x = 0;
    int32_t y = 0;
    uint16_t direction = 0;
    uint32_t frameX = 0;
    uint32_t rowY = 0;
    // Must come first: the glide may turn the direction as it advances, and the walk frame follows
    // from the distance to the new position.
    PlayerMotion::Update(&x, &y);
    GetDirection(&direction);
    GetFrameX(x, y, &frameX);
    UpdateAppearance();
    SurfaceHandle sheet;
    // A refused row or sheet leaves the back buffer untouched but still gives true, so the result
    // does not tell whether a sprite was drawn.
    if (!GetRowY(direction, &rowY) || !GetSheet(spriteType_, appearanceState_, &sheet)) {
        return true;
    }
    const Rect source{static_cast<int32_t>(frameX), static_cast<int32_t>(rowY),
                      static_cast<int32_t>(frameX) + kFramePixels,
                      static_cast<int32_t>(rowY) + kFramePixels};
    SurfaceHandle backBuffer{BackBuffer, 0};
    Blit(kScreenX, kScreenY, backBuffer, &source, sheet, 1);
    return true;
}

// Lets a caller hold the lock over several calls, for instance to read hp and its maximum from the
// same moment. Each Lock needs its own Unlock on the same thread.
void Player::Lock() {
    playerLock_.lock();
}

void Player::Unlock() {
    playerLock_.unlock();
}

uint16_t Player::GetAppearance() {
    platform::LockHolder hold(playerLock_);
    return appearanceState_;
}

uint16_t Player::GetSpriteType() {
    platform::LockHolder hold(playerLock_);
    return spriteType_;
}

// Gives the player's own buffer, not a copy: the pointer lasts as long as the object, and a later
// SetName or Load changes the text behind it.
const char* Player::GetName() {
    return name_;
}

void Player::SetName(const char* name) {
    platform::LockHolder hold(playerLock_);
    CopyText(name_, name, sizeof name_);
}

const char* Player::GetGuild() {
    return guild_;
}

}  // namespace client

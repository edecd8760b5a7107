/*
 * Keeps one player's character and hands out the identifiers characters are created with. Changes
 * to name, position, status, configuration and chat store their fields under the character's
 * recursive lock and move the matching change time forward; watchers poll those times without the
 * lock, then call a locked getter for the content. Because the lock is recursive, compound steps
 * such as a fatal hit or a revival call the ordinary setters while holding it, and no other thread
 * sees them half done through a locked getter. Only the latest status kind and configuration code
 * are kept, so the order of setters inside a compound step decides what watchers are told.
 */
#include "server/world/Character.h"

#include <cstring>

#include "platform/Clock.h"
#include "protocol/GameRules.h"

namespace world {
namespace {

constexpr char kStartGuild[] = "no guild";
constexpr int kSpriteTypeCount = 17;

// A value between 40 and 97 in steps of 3.
uint16_t DrawValue(platform::Random& random) {
    // A draw of 27 leaves 7 and gives 7 * 3 + 40 = 61.
    return static_cast<uint16_t>((random.Next() % 20) * 3 + 40);
}

// A change time: the clock's reading, but always past the previous stamp of
// the same field, so that two changes within one millisecond still differ for
// a thread that looked between them. Other threads find news by comparing
// these times with the ones they saw, so a repeated stamp would lose a change.
// 0 is never given: a seen time of 0 means "never looked at".
uint32_t NextStamp(uint32_t previous) {
    const uint32_t now = platform::NowMs();
    // The signed difference keeps the comparison right when the 32-bit clock wraps: previous
    // 0xFFFFFFFF and now 5 differ by 6, so 5 counts as later. With both at 1000 the difference is
    // 0 and the stamp becomes 1001.
    const uint32_t stamp = static_cast<int32_t>(now - previous) > 0 ? now : previous + 1;
    // previous + 1 can wrap to 0 as well as the clock itself, so the check comes after the choice.
    return stamp == 0 ? 1 : stamp;
}

// value as a percentage of its maximum in 16-bit arithmetic, as the client
// has always been sent it: value * 100 wraps above 655.
uint16_t Percent(uint16_t value, uint16_t maximum) {
    // 50 of 80 gives 5000 / 80 = 62. With 700 of 700 the product 70000 wraps to 4464 and the
    // result is 6, not 100. A maximum of 0 gives 0 instead of a division by zero.
    return maximum == 0 ? 0 : static_cast<uint16_t>(static_cast<uint16_t>(value * 100) / maximum);
}

// Cuts the text to capacity - 1 bytes and fills the rest with zeros, so the field is terminated
// and keeps no bytes of a longer earlier text; callers copy whole fields, not just up to the zero.
// capacity must be at least 1, or capacity - 1 wraps.
void CopyText(char* out, size_t capacity, const char* text) {
    const size_t length = strnlen(text, capacity - 1);
    std::memcpy(out, text, length);
    std::memset(out + length, 0, capacity - length);
}

}  // namespace

// The order of the draws (sprite type, Str, Int, Dex) matters: changing it gives other characters
// from the same random sequence. HP, MP and ST start equal to Str, Int and Dex, that is, full.
Character::Character(uint16_t characterId, platform::Random& random) : CharacterID(characterId) {
    CopyText(Name, sizeof Name, protocol::kStartName);
    SpriteType = static_cast<uint8_t>(random.Next() % kSpriteTypeCount);
    CopyText(GuildName, sizeof GuildName, kStartGuild);
    // One clock reading serves all five change times, so a new character has the same starting
    // time in each.
    const uint32_t created = platform::NowMs();
    Position = Place{protocol::kStartBlock.x, protocol::kStartBlock.y, created};
    Str = DrawValue(random);
    Int = DrawValue(random);
    Dex = DrawValue(random);
    HP = Str;
    MP = Int;
    ST = Dex;
    StatusTime = created;
    ConfigTime = created;
    ChatTime = created;
    NameTime = created;
}

uint16_t Character::GetID() {
    Holder hold(lock_);
    return CharacterID;
}

void Character::GetName(char* out) {
    Holder hold(lock_);
    std::memcpy(out, Name, sizeof Name);
}

// A watcher that sees the new NameTime without the lock and then calls GetName waits here for the
// holder to finish, so it gets this name or a later one.
void Character::SetName(const char* name) {
    Holder hold(lock_);
    CopyText(Name, sizeof Name, name);
    NameTime = NextStamp(NameTime);
}

// Writers of Position hold the lock too, so the cell loaded here belongs to the same moment as the
// other fields.
void Character::GetSummary(Summary& out) {
    Holder hold(lock_);
    out.id = CharacterID;
    std::memcpy(out.name, Name, sizeof Name);
    const Place place = Position.load();
    out.x = place.wWorldBlockX;
    out.y = place.wWorldBlockY;
    out.hp = HP;
    out.str = Str;
    out.alive = Alive_ != 0;
    out.hidden = Hidden_ != 0;
    out.attackMode = AttackMode_ != 0;
    out.target = AttackTo;
    out.deaths = deathCount_;
    out.revivals = revivalCount_;
}

// Gathers the fields into a protocol record and leaves the byte layout to WriteRecordBody.
// FillRecordInWorld shares this body, so a field added here reaches both kinds of record.
void Character::FillRecord(uint8_t* message) const {
    protocol::CharacterRecord r;
    r.characterId = CharacterID;
    std::memcpy(r.name, Name, sizeof Name);
    r.nameTail = nameTail;
    r.spriteType = SpriteType;
    r.auxValue6 = auxValue6;
    std::memcpy(r.guildName, GuildName, sizeof GuildName);
    r.guildTail = guildTail;
    const Place place = Position.load();
    r.worldBlockX = place.wWorldBlockX;
    r.worldBlockY = place.wWorldBlockY;
    r.facing = Facing;
    r.str = Str;
    r.intelligence = Int;
    r.dex = Dex;
    r.hp = HP;
    r.mp = MP;
    r.st = ST;
    r.auxValue1 = auxValue1;
    r.auxValue2 = auxValue2;
    r.attackMode = AttackMode_;
    r.attackTo = AttackTo;
    r.marked = Marked_;
    r.hidden = Hidden_;
    r.alive = Alive_;
    r.auxValue3 = auxValue3;
    r.auxValue4 = auxValue4;
    r.auxValue5 = auxValue5;
    protocol::WriteRecordBody(r, message);
}

// These are five separate atomic loads: a change landing between them may show in one time and not
// in another, though each single time is whole.
void Character::GetChangeTimes(ChangeTimes& out) {
    out.position = Position.load().PositionTime;
    out.chat = ChatTime;
    out.status = StatusTime;
    out.config = ConfigTime;
    out.name = NameTime;
}

void Character::GetAppearance(Appearance& out) {
    Holder hold(lock_);
    const Place place = Position.load();
    out.x = place.wWorldBlockX;
    out.y = place.wWorldBlockY;
    out.alive = Alive_ != 0;
    out.hidden = Hidden_ != 0;
    out.attackMode = AttackMode_ != 0;
    out.spriteType = SpriteType;
    out.positionTime = place.PositionTime;
}

void Character::FillRecordInWorld(uint8_t* message) {
    Holder hold(lock_);
    FillRecord(message);
}

// GetStatus takes the lock again, which the recursive lock allows; holding it here ties the
// position, facing and life flag to the same moment as the status. The initializer goes by
// position, so it must follow the order of the fields in Values.
void Character::GetValues(Values& out) {
    Holder hold(lock_);
    Status status;
    GetStatus(status);
    const Place place = Position.load();
    out = {SpriteType, status.str,         status.intelligence, status.dex, status.hp,  status.mp,
           status.st,  place.wWorldBlockX, place.wWorldBlockY,  Facing,     Alive_ != 0};
}

// Writes the fields directly instead of through the setters, which would stamp change times,
// record a status kind and configuration code, and count a death for a character kept dead. The
// position keeps its existing time for the same reason.
void Character::Restore(const Values& kept) {
    Holder hold(lock_);
    SpriteType = kept.spriteType;
    Str = kept.str;
    Int = kept.intelligence;
    Dex = kept.dex;
    HP = kept.hp;
    MP = kept.mp;
    ST = kept.st;
    Position = Place{kept.x, kept.y, Position.load().PositionTime};
    Facing = kept.facing;
    Alive_ = kept.alive ? 1 : 0;
}

// The lock keeps two writers from deriving the same stamp from one previous time; readers without
// the lock get cell and time in a single store.
void Character::SetPosition(uint16_t x, uint16_t y) {
    Holder hold(lock_);
    // Sequentially consistent, as every change time's stamp (MarkNewsOnce
    // says why).
    Position = Place{x, y, NextStamp(Position.load().PositionTime)};
}

// One load into a local copy: loading Position once for x and again for y could pair the x of one
// cell with the y of the next.
void Character::GetPosition(uint16_t& x, uint16_t& y) {
    const Place place = Position.load();
    x = place.wWorldBlockX;
    y = place.wWorldBlockY;
}

void Character::GetPosition(uint16_t& x, uint16_t& y, uint32_t& positionTime) {
    const Place place = Position.load();
    x = place.wWorldBlockX;
    y = place.wWorldBlockY;
    positionTime = place.PositionTime;
}

uint32_t Character::GetPositionTime() {
    return Position.load().PositionTime;
}

// Stamps no change time, so a turn alone is not news to a thread that compares change times.
void Character::SetFacing(uint8_t facing) {
    Holder hold(lock_);
    Facing = facing;
}

uint8_t Character::GetFacing() {
    Holder hold(lock_);
    return Facing;
}

// field is a reference to one of this character's own members, written only once the lock is held.
// The stamp moves even when the value stays the same. Kind, source and effect describe the last
// change alone: SetHP followed by SetMP leaves StatusKind at 20, and a watcher that did not look
// in between finds no trace of the HP kind.
void Character::RecordStatus(uint16_t& field, uint16_t value, uint16_t kind, uint16_t source,
                             uint16_t effect) {
    Holder hold(lock_);
    field = value;
    StatusTime = NextStamp(StatusTime);
    EffectSource = source;
    StatusKind = kind;
    EffectCommand = effect;
}

// This and the setters below pair a field with its kind code; none checks the value against a
// maximum, so that is up to the caller.
void Character::SetStr(uint16_t v, uint16_t s, uint16_t e) {
    RecordStatus(Str, v, kStatusStr, s, e);
}
void Character::SetInt(uint16_t v, uint16_t s, uint16_t e) {
    RecordStatus(Int, v, kStatusInt, s, e);
}
void Character::SetDex(uint16_t v, uint16_t s, uint16_t e) {
    RecordStatus(Dex, v, kStatusDex, s, e);
}
void Character::SetHP(uint16_t v, uint16_t s, uint16_t e) {
    RecordStatus(HP, v, kStatusHP, s, e);
}
void Character::SetMP(uint16_t v, uint16_t s, uint16_t e) {
    RecordStatus(MP, v, kStatusMP, s, e);
}
void Character::SetST(uint16_t v, uint16_t s, uint16_t e) {
    RecordStatus(ST, v, kStatusST, s, e);
}
void Character::SetAux1(uint16_t v, uint16_t s, uint16_t e) {
    RecordStatus(auxValue1, v, kStatusAux1, s, e);
}
void Character::SetAux2(uint16_t v, uint16_t s, uint16_t e) {
    RecordStatus(auxValue2, v, kStatusAux2, s, e);
}

// Field may be an expression: the flags are compared with 0 under the lock and returned as bool.
// Each getter locks by itself, so two calls in a row may tell two different moments; values that
// belong together are read through GetStatus, GetAppearance or GetSummary.
#define GWA_LOCKED_GETTER(Type, Method, Field) \
    Type Character::Method() {                 \
        Holder hold(lock_);                    \
        return Field;                          \
    }

GWA_LOCKED_GETTER(uint16_t, GetStr, Str)
GWA_LOCKED_GETTER(uint16_t, GetInt, Int)
GWA_LOCKED_GETTER(uint16_t, GetDex, Dex)
GWA_LOCKED_GETTER(uint16_t, GetHP, HP)
GWA_LOCKED_GETTER(uint16_t, GetMP, MP)
GWA_LOCKED_GETTER(uint16_t, GetST, ST)
GWA_LOCKED_GETTER(uint16_t, GetAux1, auxValue1)
GWA_LOCKED_GETTER(uint16_t, GetAux2, auxValue2)
GWA_LOCKED_GETTER(uint32_t, GetStatusTime, StatusTime)
GWA_LOCKED_GETTER(uint16_t, GetEffectSource, EffectSource)
GWA_LOCKED_GETTER(uint16_t, GetStatusKind, StatusKind)
GWA_LOCKED_GETTER(uint16_t, GetEffectCommand, EffectCommand)
GWA_LOCKED_GETTER(bool, AttackMode, AttackMode_ != 0)
GWA_LOCKED_GETTER(uint16_t, Target, AttackTo)
GWA_LOCKED_GETTER(bool, Marked, Marked_ != 0)
GWA_LOCKED_GETTER(bool, Hidden, Hidden_ != 0)
GWA_LOCKED_GETTER(bool, Alive, Alive_ != 0)
GWA_LOCKED_GETTER(uint32_t, GetConfigComand, ConfigComand)
GWA_LOCKED_GETTER(uint32_t, GetConfigTime, ConfigTime)
GWA_LOCKED_GETTER(uint16_t, GetDistanceSq, DistanceSq)
GWA_LOCKED_GETTER(uint32_t, GetLastHitTime, LastHitTime)
GWA_LOCKED_GETTER(uint32_t, GetChatTime, ChatTime)

#undef GWA_LOCKED_GETTER

// Both percentages use 16-bit operands and a 16-bit result, as they travel.
uint16_t Character::GetHPPer() {
    Holder hold(lock_);
    return Percent(HP, Str);
}

// Int is the maximum of MP, as Str is that of HP.
uint16_t Character::GetMPPer() {
    Holder hold(lock_);
    return Percent(MP, Int);
}

void Character::GetStatus(Status& out) {
    Holder hold(lock_);
    out.str = Str;
    out.intelligence = Int;
    out.dex = Dex;
    out.hp = HP;
    out.mp = MP;
    out.st = ST;
    out.kind = StatusKind;
    out.effectSource = EffectSource;
    out.effectCommand = EffectCommand;
}

// Works on the copied values and needs no lock, so the percentage agrees with the hp and str sent
// beside it.
uint16_t Character::Status::HPPer() const {
    return Percent(hp, str);
}

uint16_t Character::Status::MPPer() const {
    return Percent(mp, intelligence);
}

// Damage equal to HP kills: with HP 30, a hit of 29 leaves 1 and a hit of 30 takes the other
// branch. When it gives false, hpBefore is left unwritten.
bool Character::TakeHit(uint16_t damage, uint16_t source, uint16_t effect, uint16_t& hpBefore) {
    Holder hold(lock_);
    if (!Alive_) {
        return false;
    }
    hpBefore = HP;
    if (hpBefore > damage) {
        SetHP(static_cast<uint16_t>(hpBefore - damage), source, effect);
    } else {
        // The configuration time is stamped before the status time, and GetChangeTimes reads them
        // the other way round, so a look that sees the status time of this fatal hit also sees the
        // time of the death.
        SetAlive(false);
        SetHP(0, source, effect);
    }
    return true;
}

// The caller holds the lock. Clearing revivalShowed_ here ties the flag to the revival's own code:
// whatever configuration change follows switches it off.
void Character::RecordConfig(uint32_t code) {
    ConfigTime = NextStamp(ConfigTime);
    ConfigComand = code;
    revivalShowed_ = false;
}

bool Character::Revive(uint16_t source, uint16_t effect) {
    Holder hold(lock_);
    if (Alive_) {
        return false;
    }
    SetHP(Str, source, effect);
    const bool wasHidden = Hidden_ != 0;
    // Cleared directly, not through SetHidden, whose code would be overwritten by SetAlive's at
    // once; revivalShowed_ carries that news instead.
    Hidden_ = 0;
    SetAlive(true);
    // Must come after SetAlive, because RecordConfig inside it resets the flag.
    revivalShowed_ = wasHidden;
    return true;
}

uint32_t Character::GetConfigComand(bool& revivalShowed) {
    Holder hold(lock_);
    revivalShowed = revivalShowed_;
    return ConfigComand;
}

void Character::SetAttackMode(bool on) {
    Holder hold(lock_);
    AttackMode_ = on ? 1 : 0;
    RecordConfig(on ? protocol::kConfigAttackOn : protocol::kConfigAttackOff);
}

void Character::SetMarked(bool on) {
    Holder hold(lock_);
    Marked_ = on ? 1 : 0;
    RecordConfig(on ? protocol::kConfigMarkedOn : protocol::kConfigMarkedOff);
}

void Character::SetHidden(bool on) {
    Holder hold(lock_);
    Hidden_ = on ? 1 : 0;
    RecordConfig(on ? protocol::kConfigHiddenOn : protocol::kConfigHiddenOff);
}

// The counters move only when the state really changes, while the time and code are recorded on
// every call: two SetAlive(false) in a row on a living character count one death but stamp twice.
void Character::SetAlive(bool on) {
    Holder hold(lock_);
    if (on && !Alive_) {
        ++revivalCount_;
    } else if (!on && Alive_) {
        ++deathCount_;
    }
    Alive_ = on ? 1 : 0;
    RecordConfig(on ? protocol::kConfigRevived : protocol::kConfigDied);
}

void Character::SetTarget(uint16_t targetId) {
    Holder hold(lock_);
    AttackTo = targetId;
    RecordConfig(protocol::kConfigTargetChosen);
}

// The target is set last so that its code is the one left in ConfigComand; with the two calls
// swapped, watchers would find the attack mode code there.
bool Character::StartCounterAttack(uint16_t attackerId) {
    Holder hold(lock_);
    if (!Alive_ || AttackMode_) {
        return false;
    }
    SetAttackMode(true);
    SetTarget(attackerId);
    return true;
}

void Character::SetDistanceSq(uint16_t value) {
    Holder hold(lock_);
    DistanceSq = value;
}

// A plain clock reading, not a NextStamp: two hits within one millisecond get the same time.
void Character::TouchLastHit() {
    Holder hold(lock_);
    LastHitTime = platform::NowMs();
}

void Character::AddChatLine(const char* text) {
    Holder hold(lock_);
    for (int line = kChatLineCount - 1; line > 0; --line) {
        std::memcpy(ChatLines[line], ChatLines[line - 1], kChatLineLength);
        ChatLineTimes[line] = ChatLineTimes[line - 1];
        ChatLineStamps[line] = ChatLineStamps[line - 1];
    }
    CopyText(ChatLines[0], protocol::kMaxChatTextLength + 1, text);
    // CopyText filled only the first kMaxChatTextLength + 1 bytes; this clears the rest of the
    // slot, since readers copy all kChatLineLength bytes.
    std::memset(ChatLines[0] + protocol::kMaxChatTextLength + 1, 0,
                kChatLineLength - protocol::kMaxChatTextLength - 1);
    // The clock reading serves to tell the line's age, the stamp below to identify it. They can
    // differ, as a stamp may run ahead of the clock when lines come within one millisecond.
    ChatLineTimes[0] = platform::NowMs();
    // Each line keeps the chat time it set, so that a watcher can ask for
    // the line by the chat time it saw.
    ChatTime = NextStamp(ChatTime);
    ChatLineStamps[0] = ChatTime;
    if (chatLinesSaid < kChatLineCount) {
        ++chatLinesSaid;
    }
}

bool Character::GetChatLineSaidAt(uint32_t saidAt, char* out) {
    Holder hold(lock_);
    // Only slots that were said are searched, so the 0 stamp of an unused slot never matches. A
    // character that has said nothing still has a chat time, from its creation; asking for that
    // gives false.
    for (int line = 0; line < chatLinesSaid; ++line) {
        if (ChatLineStamps[line] == saidAt) {
            if (!protocol::IsChatLineFresh(platform::NowMs() - ChatLineTimes[line])) {
                return false;
            }
            std::memcpy(out, ChatLines[line], kChatLineLength);
            return true;
        }
    }
    return false;
}

bool Character::GetLatestChatLine(char* out) {
    Holder hold(lock_);
    // The count is checked first because an unused slot has time 0, which could pass for fresh
    // while the clock itself is still near 0.
    if (chatLinesSaid == 0 || !protocol::IsChatLineFresh(platform::NowMs() - ChatLineTimes[0])) {
        return false;
    }
    std::memcpy(out, ChatLines[0], kChatLineLength);
    return true;
}

// One clock reading judges all the lines. They are stored newest first, so the first stale one
// ends the search. out needs room for kChatLineCount lines; with two fresh lines the third slot
// gets an empty string, and with three no end mark is written, as it would fall outside the array.
int Character::GetRecentChatLines(char (*out)[kChatLineLength]) {
    Holder hold(lock_);
    const uint32_t now = platform::NowMs();
    int count = 0;
    while (count < chatLinesSaid && protocol::IsChatLineFresh(now - ChatLineTimes[count])) {
        std::memcpy(out[count], ChatLines[count], kChatLineLength);
        ++count;
    }
    if (count < kChatLineCount) {
        out[count][0] = '\0';
    }
    return count;
}

// The caller owns the new character. The count moves on past skipped identifiers, so a released
// one is not given again until the count comes round to it.
Character* CharacterFactory::Create() {
    // One turn around the 16-bit identifiers at most: every one is in use
    // when it comes back to where it started.
    for (uint32_t tried = 0; tried <= UINT16_MAX; ++tried) {
        // The low 16 bits of the count are the identifier: after 65535 the count 65536 gives 0,
        // which is skipped, and 65537 gives 1 if that is free.
        const auto id = static_cast<uint16_t>(++lastId_);
        if (id == kNoCharacter || inUse_[id]) {
            continue;
        }
        inUse_[id] = true;
        ++creationCount_;
        return new Character(id, random_);
    }
    return nullptr;
}

// Only the mark is cleared; the character object is not touched. Releasing while the character is
// still around would let Create give its identifier to a second one.
void CharacterFactory::Release(uint16_t characterId) {
    inUse_[characterId] = false;
}

}  // namespace world

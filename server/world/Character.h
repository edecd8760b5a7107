#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>

#include "platform/Random.h"
#include "platform/RecursiveLock.h"
#include "protocol/Layouts.h"

namespace world {

// StatusKind codes: which status value changed last.
enum StatusKind : uint16_t {
    kStatusHP = 10,
    kStatusMP = 20,
    kStatusST = 30,
    kStatusStr = 40,
    kStatusInt = 50,
    kStatusDex = 60,
    kStatusAux1 = 70,
    kStatusAux2 = 80,
};

// One player's character: identity, look, position, status, configuration,
// its latest chat lines and the five change times (position, chat, status,
// configuration, name) that the other players' threads compare with what
// they saw last. The owner's thread, the threads of the players around and the
// accept thread all use it, through operations that take the character's own
// lock, but for those that say why they do not (FillRecord, GetChangeTimes
// and the position's getters).
class Character {
  public:
    static constexpr size_t kNameLength = protocol::kNameFieldLength;
    static constexpr size_t kChatLineLength = 64;
    static constexpr int kChatLineCount = 3;

    // Draws the sprite type and the three values from `random` (four draws)
    // and takes the identifier `characterId`.
    Character(uint16_t characterId, platform::Random& random);
    virtual ~Character() = default;
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    uint16_t GetID();
    // Copies the zero-terminated name into out (kNameLength bytes).
    void GetName(char* out);
    // The name the player chose (checked by the caller), cut to
    // kNameLength - 1 bytes, with its change time: players around ask for a
    // name when they first see the character, and a name chosen after that
    // is news to them.
    void SetName(const char* name);

    // Bytes 1..80 of the record message. Takes no lock: used only before the
    // character enters the world, when no other thread can see it.
    void FillRecord(uint8_t* message) const;
    // The same for a character in the world (a takeover), under its lock.
    void FillRecordInWorld(uint8_t* message);

    // The five change times. They are written under the lock and read
    // without it: every player's look reads them for everyone in sight, and
    // taking each character's lock there costs more than the look itself.
    struct ChangeTimes {
        uint32_t position;
        uint32_t chat;
        uint32_t status;
        uint32_t config;
        uint32_t name;
    };
    void GetChangeTimes(ChangeTimes& out);
    // Asks the cache for the change times and the cell, ahead of a look's
    // reading them.
    void FetchChangeTimes() const { __builtin_prefetch(&Position); }

    // Where the character stands and the flags that make it look different
    // from a new one, read together: what a player is told when it comes
    // into sight.
    struct Appearance {
        uint16_t x;
        uint16_t y;
        bool alive;
        bool hidden;
        bool attackMode;
        uint8_t spriteType;
        uint32_t positionTime;  // the change time of that very cell
    };
    void GetAppearance(Appearance& out);

    // What a kept character carries from one game to the next: its figure,
    // its values, where it stands and whether it lives.
    struct Values {
        uint8_t spriteType;
        uint16_t str, intelligence, dex;  // the levels, which bound the three below
        uint16_t hp, mp, st;
        uint16_t x, y;
        uint8_t facing;
        bool alive;
        bool operator==(const Values&) const = default;
    };
    void GetValues(Values& out);
    // The character as it was kept, before it enters the world: no change
    // time is stamped, since nobody has seen it yet. The caller checks the
    // values (a sprite type of the game data, a cell one may stand on).
    void Restore(const Values& kept);

    // Sets the block and PositionTime. The mover prints the position line
    // once its block locks are released (Avatar::Step).
    void SetPosition(uint16_t x, uint16_t y);
    // The position's getters take no lock: the cell and its change time are
    // one word (Place), and every player in sight reads them at each look
    // for every step it is told of.
    void GetPosition(uint16_t& x, uint16_t& y);
    // The cell with its change time, read together: a look that tells the
    // cell remembers the time of that cell, not of an earlier one, so the
    // next look finds no news in a step that it has told already.
    void GetPosition(uint16_t& x, uint16_t& y, uint32_t& positionTime);
    uint32_t GetPositionTime();
    void SetFacing(uint8_t facing);
    uint8_t GetFacing();

    // Status setters: store the value and record (now, source, kind, effect).
    void SetStr(uint16_t value, uint16_t source, uint16_t effect);
    void SetInt(uint16_t value, uint16_t source, uint16_t effect);
    void SetDex(uint16_t value, uint16_t source, uint16_t effect);
    void SetHP(uint16_t value, uint16_t source, uint16_t effect);
    void SetMP(uint16_t value, uint16_t source, uint16_t effect);
    void SetST(uint16_t value, uint16_t source, uint16_t effect);
    void SetAux1(uint16_t value, uint16_t source, uint16_t effect);
    void SetAux2(uint16_t value, uint16_t source, uint16_t effect);
    uint16_t GetStr();
    uint16_t GetInt();
    uint16_t GetDex();
    uint16_t GetHP();
    uint16_t GetMP();
    uint16_t GetST();
    uint16_t GetAux1();
    uint16_t GetAux2();
    uint32_t GetStatusTime();
    uint16_t GetEffectSource();
    uint16_t GetStatusKind();
    uint16_t GetEffectCommand();
    uint16_t GetHPPer();
    uint16_t GetMPPer();

    // The six values with the last status change (its kind, who caused it
    // and how), read together: the messages a look sends about them tell
    // one moment, never a value from before a change beside one from after.
    struct Status {
        uint16_t str;
        uint16_t intelligence;
        uint16_t dex;
        uint16_t hp;
        uint16_t mp;
        uint16_t st;
        uint16_t kind;  // a StatusKind code, 0 before any change
        uint16_t effectSource;
        uint16_t effectCommand;
        // As GetHPPer and GetMPPer give them, from these values.
        uint16_t HPPer() const;
        uint16_t MPPer() const;
    };
    void GetStatus(Status& out);

    // One hit as a single locked step, so two hits landing at once both
    // count: with HP above `damage` HP drops by it; otherwise the character
    // dies (SetAlive(false), then SetHP(0)). Gives HP before the hit in
    // hpBefore. A dead character takes no hit: false, nothing changes.
    bool TakeHit(uint16_t damage, uint16_t source, uint16_t effect, uint16_t& hpBefore);

    // Configuration setters: store the field, ConfigTime = now and the code.
    void SetAttackMode(bool on);
    void SetMarked(bool on);
    void SetHidden(bool on);
    void SetAlive(bool on);
    void SetTarget(uint16_t targetId);
    // The start of a counter-attack as one locked step: only a living
    // character with attack mode off switches it on and takes `attackerId`
    // as its target (ConfigComand ends at 9). False, and nothing changed,
    // otherwise; so a hit that kills it at the same moment is never
    // overwritten and its death is always reported.
    bool StartCounterAttack(uint16_t attackerId);
    // Back to life as one locked step: full HP (Str, from `source` with
    // `effect`), Hidden cleared (the dead alone may hide, so nothing else
    // could clear it) and Alive set, ConfigComand ending at 7. False, and
    // nothing changed, for a living character.
    bool Revive(uint16_t source, uint16_t effect);
    // The latest ConfigComand, and whether it is a revival that also
    // cleared Hidden (watchers are told code 6 after its 7), read together.
    uint32_t GetConfigComand(bool& revivalShowed);
    bool AttackMode();
    uint16_t Target();
    bool Marked();
    bool Hidden();
    bool Alive();
    uint32_t GetConfigComand();
    uint32_t GetConfigTime();

    void SetDistanceSq(uint16_t value);
    uint16_t GetDistanceSq();
    void TouchLastHit();
    uint32_t GetLastHitTime();

    // What the operator sees of a character, copied under one lock.
    struct Summary {
        uint16_t id;
        char name[kNameLength];
        uint16_t x;
        uint16_t y;
        uint16_t hp;
        uint16_t str;
        bool alive;
        bool hidden;
        bool attackMode;
        uint16_t target;
        // How often it died and came back to life.
        uint32_t deaths;
        uint32_t revivals;
    };
    void GetSummary(Summary& out);

    // Text is zero-terminated and at most protocol::kMaxChatTextLength bytes;
    // longer text is cut. A line counts as fresh for protocol::kChatLifetimeMs
    // after it was said.
    void AddChatLine(const char* text);
    // Copies line 0 into out (kChatLineLength bytes) if it is still fresh;
    // false otherwise.
    bool GetLatestChatLine(char* out);
    // Copies the line whose chat time (GetChatTime when it was said) is
    // `saidAt` into out, if it is still kept and fresh; false
    // otherwise. A watcher that saw that chat time sends that very line, even
    // when a newer one has been said since (which it will see at its next look).
    bool GetChatLineSaidAt(uint32_t saidAt, char* out);
    // Copies the fresh lines, newest first, into out; stops at
    // the first older one, whose slot is left empty. Gives the count.
    int GetRecentChatLines(char (*out)[kChatLineLength]);
    uint32_t GetChatTime();

  private:
    using Holder = platform::LockHolder;
    void RecordStatus(uint16_t& field, uint16_t value, uint16_t kind, uint16_t source,
                      uint16_t effect);
    void RecordConfig(uint32_t code);

    // Where the character stands with that cell's change time, written
    // under the lock and read without it, as one word. Aligned as a word,
    // or clang reads it through a library call instead of one load.
    struct alignas(8) Place {
        uint16_t wWorldBlockX;
        uint16_t wWorldBlockY;
        uint32_t PositionTime;
    };
    static_assert(std::atomic<Place>::is_always_lock_free);

    // What a look reads of every character it has news of, on a cache line
    // of its own: the other fields, the lock among them, change at other
    // moments than the times and would take the line away from the readers
    // in between.
    alignas(64) std::atomic<Place> Position;
    std::atomic<uint32_t> StatusTime;
    std::atomic<uint32_t> ConfigTime;
    std::atomic<uint32_t> ChatTime;
    std::atomic<uint32_t> NameTime;

    alignas(64) platform::RecursiveLock lock_;
    uint16_t CharacterID;
    char Name[kNameLength];
    uint8_t nameTail = 0;
    uint16_t auxValue6 = 0;
    char GuildName[kNameLength];
    uint8_t guildTail = 0;
    uint8_t Facing = protocol::kFacingDown;
    uint16_t Str;
    uint16_t Int;
    uint16_t Dex;
    uint16_t HP;
    uint16_t MP;
    uint16_t ST;
    uint16_t auxValue1 = 100;
    uint16_t auxValue2 = 100;
    uint16_t EffectSource = 0;
    uint16_t StatusKind = 0;
    uint16_t EffectCommand = 0;
    uint8_t SpriteType;
    uint8_t AttackMode_ = 0;
    uint16_t AttackTo = 0;
    uint16_t DistanceSq = 0;
    uint32_t LastHitTime = 0;
    uint8_t Marked_ = 0;
    uint8_t Hidden_ = 0;
    uint8_t Alive_ = 1;
    uint32_t ConfigComand = 0;
    uint16_t auxValue3 = 100;
    uint16_t auxValue4 = 0;
    uint16_t auxValue5 = 0;
    char ChatLines[kChatLineCount][kChatLineLength] = {};
    uint32_t ChatLineTimes[kChatLineCount] = {};
    uint32_t ChatLineStamps[kChatLineCount] = {};  // the chat time each line set
    // How many of ChatLines were ever said (up to 3): a line never said has
    // no time and is never fresh.
    int chatLinesSaid = 0;
    // The latest ConfigComand is a revival that cleared Hidden.
    bool revivalShowed_ = false;
    uint32_t deathCount_ = 0;
    uint32_t revivalCount_ = 0;
};

// The identifier that names no character ("no target").
inline constexpr uint16_t kNoCharacter = 0;

// Hands out character identifiers and the values of new characters. Lives on
// the accept thread. Identifiers count up from 1: the n-th character created
// gets n, until the 16-bit count wraps; from then on the count skips 0 and
// every identifier still in use (not yet given back with Release).
class CharacterFactory {
  public:
    // Null when all 65,535 identifiers are in use.
    Character* Create();
    // The character's player is gone: its identifier may be given again.
    void Release(uint16_t characterId);
    uint32_t CreationCount() const { return creationCount_; }

  private:
    uint32_t creationCount_ = 0;
    uint32_t lastId_ = 0;
    std::bitset<UINT16_MAX + 1> inUse_;
    platform::Random random_;
};

}  // namespace world

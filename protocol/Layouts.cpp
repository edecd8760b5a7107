#include "protocol/Layouts.h"

#include <algorithm>
#include <cstring>

#include "protocol/Bytes.h"

namespace protocol {
namespace {

// Offsets of the record message, from its type byte.
namespace record {
constexpr size_t kCharacterId = 1;
constexpr size_t kName = 3;
constexpr size_t kNameTail = 23;
constexpr size_t kSpriteType = 24;
constexpr size_t kAuxValue6 = 25;
constexpr size_t kGuildName = 27;
constexpr size_t kGuildTail = 47;
constexpr size_t kWorldBlockX = 48;
constexpr size_t kWorldBlockY = 50;
constexpr size_t kFacing = 52;
constexpr size_t kStr = 53;
constexpr size_t kInt = 55;
constexpr size_t kDex = 57;
constexpr size_t kHp = 59;
constexpr size_t kMp = 61;
constexpr size_t kSt = 63;
constexpr size_t kAuxValue1 = 65;
constexpr size_t kAuxValue2 = 67;
constexpr size_t kAttackMode = 69;
constexpr size_t kAttackTo = 70;
constexpr size_t kMarked = 72;
constexpr size_t kHidden = 73;
constexpr size_t kAlive = 74;
constexpr size_t kAuxValue3 = 75;
constexpr size_t kAuxValue4 = 77;
constexpr size_t kAuxValue5 = 79;
static_assert(kAuxValue5 + 2 == kRecordLength);
}  // namespace record

// Offsets shared by the short messages.
constexpr size_t kType = 0;
constexpr size_t kFirstWord = 1;  // most messages: a CharacterID
constexpr size_t kSecondWord = 3;
constexpr size_t kThirdWord = 5;
constexpr size_t kFourthWord = 7;
constexpr size_t kByteAfterId = 3;        // config code, watch flag, HPPer
constexpr size_t kSecondByteAfterId = 4;  // MPPer
constexpr size_t kTextLength = 1;         // chat and name messages
constexpr size_t kTextSpeaker = 2;
constexpr size_t kNameReserved = 4;

// Copies a zero-terminated field of at most kNameFieldLength bytes, with zero
// bytes after the terminator; the last byte is always a terminator.
void PutTextField(uint8_t* out, const char* text) {
    std::memset(out, 0, kNameFieldLength);
    const size_t length = strnlen(text, kNameFieldLength - 1);
    std::memcpy(out, text, length);
}

void GetTextField(char* out, const uint8_t* field) {
    std::memcpy(out, field, kNameFieldLength);
    out[kNameFieldLength - 1] = '\0';
}

size_t WriteText(uint8_t* out, MessageType type, uint16_t characterId, const char* text,
                 size_t length, size_t header) {
    out[kType] = type;
    out[kTextLength] = static_cast<uint8_t>(length);
    PutU16(out + kTextSpeaker, characterId);
    if (header == kNameHeaderLength) {
        out[kNameReserved] = 0;
    }
    std::memcpy(out + header, text, length);
    return header + length;
}

size_t WriteThreeValues(uint8_t* out, MessageType type, uint16_t id, uint16_t first,
                        uint16_t second, uint16_t third) {
    out[kType] = type;
    PutU16(out + kFirstWord, id);
    PutU16(out + kSecondWord, first);
    PutU16(out + kThirdWord, second);
    PutU16(out + kFourthWord, third);
    return 9;
}

}  // namespace

void WriteRecordBody(const CharacterRecord& r, uint8_t* out) {
    using namespace record;
    PutU16(out + kCharacterId, r.characterId);
    PutTextField(out + kName, r.name);
    out[kNameTail] = r.nameTail;
    out[kSpriteType] = r.spriteType;
    PutU16(out + kAuxValue6, r.auxValue6);
    PutTextField(out + kGuildName, r.guildName);
    out[kGuildTail] = r.guildTail;
    PutU16(out + kWorldBlockX, r.worldBlockX);
    PutU16(out + kWorldBlockY, r.worldBlockY);
    out[kFacing] = r.facing;
    PutU16(out + kStr, r.str);
    PutU16(out + kInt, r.intelligence);
    PutU16(out + kDex, r.dex);
    PutU16(out + kHp, r.hp);
    PutU16(out + kMp, r.mp);
    PutU16(out + kSt, r.st);
    PutU16(out + kAuxValue1, r.auxValue1);
    PutU16(out + kAuxValue2, r.auxValue2);
    out[kAttackMode] = r.attackMode;
    PutU16(out + kAttackTo, r.attackTo);
    out[kMarked] = r.marked;
    out[kHidden] = r.hidden;
    out[kAlive] = r.alive;
    PutU16(out + kAuxValue3, r.auxValue3);
    PutU16(out + kAuxValue4, r.auxValue4);
    PutU16(out + kAuxValue5, r.auxValue5);
}

CharacterRecord ReadRecord(const uint8_t* m) {
    using namespace record;
    CharacterRecord r;
    r.characterId = GetU16(m + kCharacterId);
    GetTextField(r.name, m + kName);
    r.nameTail = m[kNameTail];
    r.spriteType = m[kSpriteType];
    r.auxValue6 = GetU16(m + kAuxValue6);
    GetTextField(r.guildName, m + kGuildName);
    r.guildTail = m[kGuildTail];
    r.worldBlockX = GetU16(m + kWorldBlockX);
    r.worldBlockY = GetU16(m + kWorldBlockY);
    r.facing = m[kFacing];
    r.str = GetU16(m + kStr);
    r.intelligence = GetU16(m + kInt);
    r.dex = GetU16(m + kDex);
    r.hp = GetU16(m + kHp);
    r.mp = GetU16(m + kMp);
    r.st = GetU16(m + kSt);
    r.auxValue1 = GetU16(m + kAuxValue1);
    r.auxValue2 = GetU16(m + kAuxValue2);
    r.attackMode = m[kAttackMode];
    r.attackTo = GetU16(m + kAttackTo);
    r.marked = m[kMarked];
    r.hidden = m[kHidden];
    r.alive = m[kAlive];
    r.auxValue3 = GetU16(m + kAuxValue3);
    r.auxValue4 = GetU16(m + kAuxValue4);
    r.auxValue5 = GetU16(m + kAuxValue5);
    return r;
}

size_t WritePosition(uint8_t* out, uint16_t characterId, uint16_t x, uint16_t y) {
    out[kType] = RC_POSITION;
    PutU16(out + kFirstWord, characterId);
    PutU16(out + kSecondWord, x);
    PutU16(out + kThirdWord, y);
    return 7;
}

size_t WriteConfig(uint8_t* out, uint16_t characterId, uint8_t configCode) {
    out[kType] = RC_CONFIG;
    PutU16(out + kFirstWord, characterId);
    out[kByteAfterId] = configCode;
    return 4;
}

size_t WriteAttackTo(uint8_t* out, uint16_t attackerId, uint16_t targetId) {
    out[kType] = RC_ATTACKTO;
    PutU16(out + kFirstWord, attackerId);
    PutU16(out + kSecondWord, targetId);
    return 5;
}

size_t WriteChat(uint8_t* out, uint16_t speakerId, const char* text, size_t length) {
    return WriteText(out, RC_CHATDATA, speakerId, text,
                     std::min<size_t>(length, kMaxChatTextLength), kChatHeaderLength);
}

size_t WriteEffect(uint8_t* out, uint16_t sourceId, uint16_t characterId, uint16_t effect) {
    out[kType] = RC_EFFECT_COMMAND;
    PutU16(out + kFirstWord, sourceId);
    PutU16(out + kSecondWord, characterId);
    PutU16(out + kThirdWord, effect);
    return 7;
}

size_t WriteStatus(uint8_t* out, uint16_t characterId, uint8_t hpPer, uint8_t mpPer) {
    out[kType] = RC_SEND_STATUS;
    PutU16(out + kFirstWord, characterId);
    out[kByteAfterId] = hpPer;
    out[kSecondByteAfterId] = mpPer;
    return 5;
}

size_t WriteName(uint8_t* out, uint16_t characterId, const char* name, size_t length) {
    return WriteText(out, RC_SEND_CHARACTERNAME, characterId, name, std::min<size_t>(length, 255),
                     kNameHeaderLength);
}

size_t WriteMyStatus(uint8_t* out, uint16_t characterId, uint16_t hp, uint16_t mp, uint16_t st) {
    return WriteThreeValues(out, RC_RECV_MYSTATUS, characterId, hp, mp, st);
}

size_t WriteMyStatusLevel(uint8_t* out, uint16_t characterId, uint16_t str, uint16_t intelligence,
                          uint16_t dex) {
    return WriteThreeValues(out, RC_RECV_MYSTATUSLEVEL, characterId, str, intelligence, dex);
}

size_t WriteSendConfig(uint8_t* out, uint8_t requestCode) {
    const size_t length = WriteConfig(out, 0, requestCode);
    out[kType] = RC_SEND_CONFIG;
    return length;
}

size_t WriteSendAttackTo(uint8_t* out, uint16_t ownId, uint16_t targetId) {
    const size_t length = WriteAttackTo(out, ownId, targetId);
    out[kType] = RC_SEND_ATTACKTO;
    return length;
}

size_t WriteSendChat(uint8_t* out, const char* text, size_t length) {
    return WriteText(out, RC_SEND_CHATDATA, 0, text, std::min<size_t>(length, kMaxChatTextLength),
                     kChatHeaderLength);
}

size_t WriteWatchStatus(uint8_t* out, uint16_t characterId, uint8_t watch) {
    out[kType] = RC_WATCH_STATUS;
    PutU16(out + kFirstWord, characterId);
    out[kByteAfterId] = watch;
    return 4;
}

size_t WriteAskName(uint8_t* out, uint16_t characterId) {
    out[kType] = RC_ASK_CHARACTERNAME;
    PutU16(out + kFirstWord, characterId);
    return 3;
}

size_t WriteStep(uint8_t* out, MessageType stepType) {
    out[kType] = stepType;
    return 1;
}

PositionMessage ReadPosition(const uint8_t* m) {
    return {GetU16(m + kFirstWord), GetU16(m + kSecondWord), GetU16(m + kThirdWord)};
}

ConfigMessage ReadConfig(const uint8_t* m) {
    return {GetU16(m + kFirstWord), m[kByteAfterId]};
}

AttackToMessage ReadAttackTo(const uint8_t* m) {
    return {GetU16(m + kFirstWord), GetU16(m + kSecondWord)};
}

TextMessage ReadChat(const uint8_t* m) {
    return {GetU16(m + kTextSpeaker), reinterpret_cast<const char*>(m + kChatHeaderLength),
            m[kTextLength]};
}

TextMessage ReadName(const uint8_t* m) {
    return {GetU16(m + kTextSpeaker), reinterpret_cast<const char*>(m + kNameHeaderLength),
            m[kTextLength]};
}

EffectMessage ReadEffect(const uint8_t* m) {
    return {GetU16(m + kFirstWord), GetU16(m + kSecondWord), GetU16(m + kThirdWord)};
}

StatusMessage ReadStatus(const uint8_t* m) {
    return {GetU16(m + kFirstWord), m[kByteAfterId], m[kSecondByteAfterId]};
}

ThreeValuesMessage ReadThreeValues(const uint8_t* m) {
    return {GetU16(m + kFirstWord), GetU16(m + kSecondWord), GetU16(m + kThirdWord),
            GetU16(m + kFourthWord)};
}

WatchStatusMessage ReadWatchStatus(const uint8_t* m) {
    return {GetU16(m + kFirstWord), m[kByteAfterId]};
}

uint16_t ReadAskName(const uint8_t* m) {
    return GetU16(m + kFirstWord);
}

}  // namespace protocol

/*
 * Turns the protocol's messages into bytes and back. Writers fill a caller's buffer from the type
 * byte on and return the length to send, except WriteRecordBody, which returns nothing and leaves
 * the type byte alone. Readers take a pointer to the type byte and check neither type nor length,
 * so they need a whole message, as TakeMessage delivers it. Both sides use the same offset
 * constants, and numbers go through PutU16 and GetU16 because many lie at odd offsets. Static
 * assertions tie the offsets to the lengths in the message table.
 */
#include "protocol/Layouts.h"

#include <algorithm>
#include <cstring>

#include "protocol/Bytes.h"

namespace protocol {
namespace {

// Offsets of the record message, from its type byte.
namespace record {
// Each offset is the previous one plus that field's size: the sprite byte at 24 puts kAuxValue6 at
// 25, and its two bytes put kGuildName at 27. Resizing one field moves all that follow.
constexpr size_t kCharacterId = 1;
constexpr size_t kName = 3;
// The text field before it starts at 3, so kNameFieldLength may be at most 20 here; the guild name
// has the same room, from 27 to 47.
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
// The last word starts at 79 and takes two bytes, so the record is 81 bytes with its type byte.
static_assert(kAuxValue5 + 2 == kRecordLength, "the record's fields fill it exactly");
}  // namespace record

// Offsets shared by the short messages.
constexpr size_t kType = 0;
constexpr size_t kFirstWord = 1;  // most messages: a CharacterID
constexpr size_t kSecondWord = 3;
constexpr size_t kThirdWord = 5;
constexpr size_t kFourthWord = 7;
constexpr size_t kByteAfterId = 3;        // config code, watch flag, HPPer
constexpr size_t kSecondByteAfterId = 4;  // MPPer
// Text messages keep their length byte at 1, where FramedLength looks for it, so the ID moves to 2
// instead of 1.
constexpr size_t kTextLength = 1;         // chat and name messages
constexpr size_t kTextSpeaker = 2;
constexpr size_t kNameReserved = 4;
constexpr size_t kWord = 2;
constexpr size_t kByte = 1;

// The length of a fixed-size message from the message table, given the end
// of the last field its writer fills: the build fails unless the fields fill
// the message exactly.
template <MessageType type, size_t lastFieldEnd>
constexpr size_t Filled() {
    // Checked for each type a writer names, so a changed table length or a forgotten field stops
    // the build and not the game.
    static_assert(lastFieldEnd == FixedLength<type>(), "the fields fill the message exactly");
    return FixedLength<type>();
}

static_assert(kTextSpeaker + kWord == kChatHeaderLength, "the chat header ends with the speaker");
static_assert(kNameReserved + kByte == kNameHeaderLength, "the name header ends with byte 4");

// Copies a zero-terminated field of at most kNameFieldLength bytes, with zero
// bytes after the terminator; the last byte is always a terminator.
void PutTextField(uint8_t* out, const char* text) {
    // The whole field is cleared first, so no old bytes of the buffer go out behind a short name.
    std::memset(out, 0, kNameFieldLength);
    // Reads at most kNameFieldLength - 1 bytes, so a longer text is cut and still leaves room for
    // the zero.
    const size_t length = strnlen(text, kNameFieldLength - 1);
    std::memcpy(out, text, length);
}

void GetTextField(char* out, const uint8_t* field) {
    std::memcpy(out, field, kNameFieldLength);
    // The sender may have filled the field without a terminator; its last byte is given up to make
    // one.
    out[kNameFieldLength - 1] = '\0';
}

// Text is cut to what the type's length byte may say, so the message always
// frames.
size_t WriteText(uint8_t* out, MessageType type, uint16_t characterId, const char* text,
                 size_t length) {
    const MessageSpec& spec = SpecOf(type);
    // The cut must come before the length byte is written: the byte, the copy and the returned
    // size have to agree, or the receiver would lose its place in the stream.
    length = std::min<size_t>(length, spec.maxText);
    out[kType] = type;
    out[kTextLength] = static_cast<uint8_t>(length);
    PutU16(out + kTextSpeaker, characterId);
    // The header length tells the two layouts apart. A name header is 5 bytes with a reserved one
    // at 4; a chat header is 4 bytes, and its text begins there.
    if (spec.length == kNameHeaderLength) {
        out[kNameReserved] = 0;
    }
    // No terminator is sent. Five bytes of text give 9 bytes as chat and 10 as a name, so the
    // buffer must hold the header plus the type's maxText.
    std::memcpy(out + spec.length, text, length);
    return spec.length + length;
}

size_t WriteThreeValues(uint8_t* out, MessageType type, uint16_t id, uint16_t first,
                        uint16_t second, uint16_t third) {
    out[kType] = type;
    PutU16(out + kFirstWord, id);
    PutU16(out + kSecondWord, first);
    PutU16(out + kThirdWord, second);
    PutU16(out + kFourthWord, third);
    // The type is known only at run time here, so Filled cannot check it; the assertion below does
    // so for the two types that are passed in.
    return SpecOf(type).length;
}

static_assert(kFourthWord + kWord == FixedLength<RC_RECV_MYSTATUS>() &&
                  kFourthWord + kWord == FixedLength<RC_RECV_MYSTATUSLEVEL>(),
              "the three values fill the own-status messages exactly");

}  // namespace

// Fills bytes 1 to 80 only. The caller sets the type byte at out[0], and out must point at that
// byte, not behind it.
void WriteRecordBody(const CharacterRecord& r, uint8_t* out) {
    using namespace record;
    PutU16(out + kCharacterId, r.characterId);
    PutTextField(out + kName, r.name);
    // The tail byte lies outside the text field and travels unchanged, while the last byte of the
    // field itself is forced to zero.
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

// Mirrors WriteRecordBody field by field; a field added to one must be added to the other at the
// same offset. Values are taken as they come, with no range check on facing, flags or coordinates.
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
    // The last word starts at 5 and takes two bytes, so the message is 7 bytes long.
    return Filled<RC_POSITION, kThirdWord + kWord>();
}

size_t WriteConfig(uint8_t* out, uint16_t characterId, uint8_t configCode) {
    out[kType] = RC_CONFIG;
    PutU16(out + kFirstWord, characterId);
    out[kByteAfterId] = configCode;
    return Filled<RC_CONFIG, kByteAfterId + kByte>();
}

size_t WriteAttackTo(uint8_t* out, uint16_t attackerId, uint16_t targetId) {
    out[kType] = RC_ATTACKTO;
    PutU16(out + kFirstWord, attackerId);
    PutU16(out + kSecondWord, targetId);
    return Filled<RC_ATTACKTO, kSecondWord + kWord>();
}

// The text need not be zero-terminated, since length alone says how much is copied; anything
// beyond the type's limit is dropped without a sign to the caller.
size_t WriteChat(uint8_t* out, uint16_t speakerId, const char* text, size_t length) {
    return WriteText(out, RC_CHATDATA, speakerId, text, length);
}

size_t WriteEffect(uint8_t* out, uint16_t sourceId, uint16_t characterId, uint16_t effect) {
    out[kType] = RC_EFFECT_COMMAND;
    PutU16(out + kFirstWord, sourceId);
    PutU16(out + kSecondWord, characterId);
    PutU16(out + kThirdWord, effect);
    return Filled<RC_EFFECT_COMMAND, kThirdWord + kWord>();
}

size_t WriteStatus(uint8_t* out, uint16_t characterId, uint8_t hpPer, uint8_t mpPer) {
    out[kType] = RC_SEND_STATUS;
    PutU16(out + kFirstWord, characterId);
    out[kByteAfterId] = hpPer;
    out[kSecondByteAfterId] = mpPer;
    // The last byte lies at 4, which makes 5 bytes.
    return Filled<RC_SEND_STATUS, kSecondByteAfterId + kByte>();
}

size_t WriteName(uint8_t* out, uint16_t characterId, const char* name, size_t length) {
    return WriteText(out, RC_SEND_CHARACTERNAME, characterId, name, length);
}

// Shares its layout with WriteMyStatusLevel; only the type byte tells the receiver which three
// values these are.
size_t WriteMyStatus(uint8_t* out, uint16_t characterId, uint16_t hp, uint16_t mp, uint16_t st) {
    return WriteThreeValues(out, RC_RECV_MYSTATUS, characterId, hp, mp, st);
}

size_t WriteMyStatusLevel(uint8_t* out, uint16_t characterId, uint16_t str, uint16_t intelligence,
                          uint16_t dex) {
    return WriteThreeValues(out, RC_RECV_MYSTATUSLEVEL, characterId, str, intelligence, dex);
}

size_t WriteSendConfig(uint8_t* out, uint8_t requestCode) {
    out[kType] = RC_SEND_CONFIG;
    PutU16(out + kFirstWord, 0);  // reserved
    out[kByteAfterId] = requestCode;
    return Filled<RC_SEND_CONFIG, kByteAfterId + kByte>();
}

size_t WriteSendAttackTo(uint8_t* out, uint16_t ownId, uint16_t targetId) {
    out[kType] = RC_SEND_ATTACKTO;
    PutU16(out + kFirstWord, ownId);
    PutU16(out + kSecondWord, targetId);
    return Filled<RC_SEND_ATTACKTO, kSecondWord + kWord>();
}

size_t WriteSendChat(uint8_t* out, const char* text, size_t length) {
    // The speaker's place is kept but filled with 0, so the layout is the same as that of
    // WriteChat.
    return WriteText(out, RC_SEND_CHATDATA, 0, text, length);
}

size_t WriteWatchStatus(uint8_t* out, uint16_t characterId, uint8_t watch) {
    out[kType] = RC_WATCH_STATUS;
    PutU16(out + kFirstWord, characterId);
    out[kByteAfterId] = watch;
    return Filled<RC_WATCH_STATUS, kByteAfterId + kByte>();
}

size_t WriteAskName(uint8_t* out, uint16_t characterId) {
    out[kType] = RC_ASK_CHARACTERNAME;
    PutU16(out + kFirstWord, characterId);
    return Filled<RC_ASK_CHARACTERNAME, kFirstWord + kWord>();
}

size_t WriteSendMyName(uint8_t* out, const char* name, size_t length) {
    // Clearing comes first: it sets the reserved bytes and everything behind the name to zero,
    // which also terminates the name.
    std::memset(out, 0, FixedLength<RC_SEND_MYNAME>());
    out[kType] = RC_SEND_MYNAME;
    // [1..2] reserved; the name at the record's offset.
    length = std::min(length, kNameFieldLength - 1);
    std::memcpy(out + record::kName, name, length);
    // The size is fixed whatever the name's length, unlike WriteName, whose message grows with its
    // text.
    return FixedLength<RC_SEND_MYNAME>();
}

// The direction must be valid (IsDirection), because StepOf indexes its table without a check.
size_t WriteStep(uint8_t* out, Direction direction) {
    const MessageType move = StepOf(direction).move;
    out[kType] = move;
    static_assert(FixedLength<RC_MOVE_RIGHT>() == kType + kByte &&
                      FixedLength<RC_MOVE_LEFT>() == kType + kByte &&
                      FixedLength<RC_MOVE_DOWN>() == kType + kByte &&
                      FixedLength<RC_MOVE_UP>() == kType + kByte,
                  "a move message is its type byte alone");
    return SpecOf(move).length;
}

// The values are listed in the order of the struct's fields, here and in the readers below;
// reordering a struct would swap values of the same type without an error.
PositionMessage ReadPosition(const uint8_t* m) {
    return {GetU16(m + kFirstWord), GetU16(m + kSecondWord), GetU16(m + kThirdWord)};
}

ConfigMessage ReadConfig(const uint8_t* m) {
    return {GetU16(m + kFirstWord), m[kByteAfterId]};
}

AttackToMessage ReadAttackTo(const uint8_t* m) {
    return {GetU16(m + kFirstWord), GetU16(m + kSecondWord)};
}

// The text address points into the message, behind its 4-byte header, and no terminator follows
// the text. Use it only together with the length.
TextMessage ReadChat(const uint8_t* m) {
    return {GetU16(m + kTextSpeaker), reinterpret_cast<const char*>(m + kChatHeaderLength),
            m[kTextLength]};
}

// As ReadChat, but the text starts at 5, behind the reserved byte, which is not looked at.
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

// Reads both own-status messages. The type byte is not passed on, so the caller must already know
// whether these are hp, mp and st or str, intelligence and dex.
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

MyNameMessage ReadSendMyName(const uint8_t* m) {
    MyNameMessage name{};
    const auto* field = reinterpret_cast<const char*>(m + record::kName);
    // Measured on the raw field, since GetTextField below always puts a zero in the last byte and
    // would hide a missing terminator.
    name.length = strnlen(field, kNameFieldLength);
    name.terminated = name.length < kNameFieldLength;
    GetTextField(name.name, m + record::kName);
    // Without a zero the measured length is the whole field, one more than the copy now holds, so
    // it is brought down to match. The terminated flag stays false and tells the caller that the
    // name was cut.
    if (!name.terminated) {
        name.length = kNameFieldLength - 1;
    }
    return name;
}

}  // namespace protocol

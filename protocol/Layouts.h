#pragma once

// Every message's layout, declared once as rows of fields (see Fields.h), and
// the writers and readers made from them. A field added to a message is one
// row here (and its member in the message's struct): its offset follows from
// the rows before it, and the build fails unless the rows fill each message
// exactly as long as the message table says.
//
// Each message has a struct of its fields and a layout of rows. The sized
// forms, WriteMessage<layout> and ReadFields<layout> (Fields.h), take a span,
// check its length once and refuse one that is too short. The named writers
// below fill `out`, which holds at least the message's length, and give that
// length; the named readers take a whole message as framed by TakeMessage.

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/Direction.h"
#include "protocol/Fields.h"
#include "protocol/Messages.h"
#include "protocol/Terrain.h"

namespace protocol {

// RC_RECV_MYCHARACTER: the player's own character as the server holds it.
struct CharacterRecord {
    uint16_t characterId = 0;
    char name[kNameFieldLength] = {};  // zero-terminated
    uint8_t nameTail = 0;
    uint8_t spriteType = 0;
    uint16_t auxValue6 = 0;
    char guildName[kNameFieldLength] = {};  // zero-terminated
    uint8_t guildTail = 0;
    uint16_t worldBlockX = 0;
    uint16_t worldBlockY = 0;
    uint8_t facing = 0;
    uint16_t str = 0;
    uint16_t intelligence = 0;
    uint16_t dex = 0;
    uint16_t hp = 0;
    uint16_t mp = 0;
    uint16_t st = 0;
    uint16_t auxValue1 = 0;
    uint16_t auxValue2 = 0;
    uint8_t attackMode = 0;
    uint16_t attackTo = 0;
    uint8_t marked = 0;
    uint8_t hidden = 0;
    uint8_t alive = 0;
    uint16_t auxValue3 = 0;
    uint16_t auxValue4 = 0;
    uint16_t auxValue5 = 0;
};

struct PositionMessage {
    uint16_t characterId, x, y;
};
struct ConfigMessage {
    uint16_t characterId;
    uint8_t code;
};
struct AttackToMessage {
    uint16_t attackerId, targetId;
};
// Text points into the message; it is not zero-terminated.
struct TextMessage {
    uint16_t characterId;
    const char* text;
    uint8_t length;
};
struct EffectMessage {
    uint16_t sourceId, characterId, effect;
};
struct StatusMessage {
    uint16_t characterId;
    uint8_t hpPer, mpPer;
};
struct ThreeValuesMessage {
    uint16_t characterId, first, second, third;
};
struct WatchStatusMessage {
    uint16_t characterId;
    uint8_t watch;
};
struct AskNameMessage {
    uint16_t characterId;
};
// RC_SEND_MYNAME as it arrived: the name up to its terminator, and whether the
// field held one at all (a field without one is a name longer than fits).
struct MyNameMessage {
    char name[kNameFieldLength];  // zero-terminated
    size_t length;
    bool terminated;
};
// RC_KEY_CHALLENGE: the handshake version and the fresh bytes to sign.
inline constexpr size_t kChallengeLength = 12;
struct KeyChallengeMessage {
    uint16_t version;
    uint8_t challenge[kChallengeLength];
};
// RC_SEND_KEYPROOF. The name is as the sender had it; the reader says how
// long it is and whether it was terminated, as for RC_SEND_MYNAME.
inline constexpr size_t kPublicKeyLength = 32;
inline constexpr size_t kSignatureLength = 64;
struct KeyProofMessage {
    uint8_t mode;
    char name[kNameFieldLength];
    uint8_t publicKey[kPublicKeyLength];
    uint8_t signature[kSignatureLength];
};
struct RefusalMessage {
    uint8_t code;
    const char* text;
    uint8_t length;
};
struct SpriteMessage {
    uint16_t characterId;
    uint8_t spriteType;
};
// The messages that are their type byte alone, or that nobody sends.
struct NoFields {};

inline constexpr uint16_t kLastBlockCoordinate = kWorldCells - 1;
// The record's SpriteType: one of the 17 figures of the game data.
inline constexpr uint8_t kLastSpriteType = 16;
inline constexpr uint16_t kPercent = 100;

// The rows. A range is what a sender keeps the field in; a receiver still
// takes whatever arrives.
inline constexpr auto kRecordLayout = MakeLayout<CharacterRecord>(
    RC_RECV_MYCHARACTER,
    {
        field::Word("CharacterID", &CharacterRecord::characterId),
        field::Name("Name", &CharacterRecord::name),
        field::Byte("nameTail", &CharacterRecord::nameTail),
        field::Byte("SpriteType", &CharacterRecord::spriteType, 0, kLastSpriteType),
        field::Word("auxValue6", &CharacterRecord::auxValue6),
        field::Name("GuildName", &CharacterRecord::guildName),
        field::Byte("guildTail", &CharacterRecord::guildTail),
        field::Word("wWorldBlockX", &CharacterRecord::worldBlockX, 0, kLastBlockCoordinate),
        field::Word("wWorldBlockY", &CharacterRecord::worldBlockY, 0, kLastBlockCoordinate),
        field::Byte("Facing", &CharacterRecord::facing, kFacingUp, kFacingLeft),
        field::Word("Str", &CharacterRecord::str),
        field::Word("Int", &CharacterRecord::intelligence),
        field::Word("Dex", &CharacterRecord::dex),
        field::Word("HP", &CharacterRecord::hp),
        field::Word("MP", &CharacterRecord::mp),
        field::Word("ST", &CharacterRecord::st),
        field::Word("auxValue1", &CharacterRecord::auxValue1),
        field::Word("auxValue2", &CharacterRecord::auxValue2),
        field::Byte("AttackMode", &CharacterRecord::attackMode, 0, 1),
        field::Word("AttackTo", &CharacterRecord::attackTo),
        field::Byte("Marked", &CharacterRecord::marked, 0, 1),
        field::Byte("Hidden", &CharacterRecord::hidden, 0, 1),
        field::Byte("Alive", &CharacterRecord::alive, 0, 1),
        field::Word("auxValue3", &CharacterRecord::auxValue3),
        field::Word("auxValue4", &CharacterRecord::auxValue4),
        field::Word("auxValue5", &CharacterRecord::auxValue5),
    });
// The chosen name where the record has its name, so that the message keeps
// the length every program frames type 12 with.
inline constexpr auto kSendMyNameLayout =
    MakeLayout<MyNameMessage>(RC_SEND_MYNAME, {
                                                  field::Reserved("reserved", 2),
                                                  field::RawName("Name", &MyNameMessage::name),
                                                  field::Reserved("rest of the record", 58),
                                              });
inline constexpr auto kPositionLayout = MakeLayout<PositionMessage>(
    RC_POSITION, {
                     field::Word("CharacterID", &PositionMessage::characterId),
                     field::Word("wWorldBlockX", &PositionMessage::x, 0, kLastBlockCoordinate),
                     field::Word("wWorldBlockY", &PositionMessage::y, 0, kLastBlockCoordinate),
                 });
inline constexpr auto kUnused14Layout =
    MakeLayout<NoFields>(RC_UNUSED_14, {field::Reserved("unknown", 6)});
inline constexpr auto kConfigLayout = MakeLayout<ConfigMessage>(
    RC_CONFIG,
    {
        field::Word("CharacterID", &ConfigMessage::characterId),
        field::Byte("ConfigComand", &ConfigMessage::code, kConfigAttackOn, kConfigLastRelayed),
    });
inline constexpr auto kSendConfigLayout =
    MakeLayout<ConfigMessage>(RC_SEND_CONFIG, {
                                                  field::Reserved("reserved", 2),
                                                  field::Byte("request code", &ConfigMessage::code),
                                              });
inline constexpr auto kAttackToLayout = MakeLayout<AttackToMessage>(
    RC_ATTACKTO, {
                     field::Word("CharacterID", &AttackToMessage::attackerId),
                     field::Word("TargetCharaID", &AttackToMessage::targetId),
                 });
// The server does not read the sender's own CharacterID.
inline constexpr auto kSendAttackToLayout = MakeLayout<AttackToMessage>(
    RC_SEND_ATTACKTO, {
                          field::Word("CharacterID", &AttackToMessage::attackerId),
                          field::Word("TargetCharaID", &AttackToMessage::targetId),
                      });
inline constexpr auto kChatLayout = MakeLayout<TextMessage>(
    RC_CHATDATA, {
                     field::TextLength("L", &TextMessage::length, kMaxChatTextLength),
                     field::Word("CharacterID", &TextMessage::characterId),
                     field::Text("text", &TextMessage::text),
                 });
inline constexpr auto kSendChatLayout = MakeLayout<TextMessage>(
    RC_SEND_CHATDATA, {
                          field::TextLength("L", &TextMessage::length, kMaxChatTextLength),
                          field::Reserved("reserved", 2),
                          field::Text("text", &TextMessage::text),
                      });
inline constexpr auto kKeyChallengeLayout = MakeLayout<KeyChallengeMessage>(
    RC_KEY_CHALLENGE, {
                          field::Word("version", &KeyChallengeMessage::version,
                                      kKeyHandshakeVersion, kKeyHandshakeVersion),
                          field::Bytes<&KeyChallengeMessage::challenge>("challenge"),
                      });
inline constexpr auto kEffectLayout = MakeLayout<EffectMessage>(
    RC_EFFECT_COMMAND,
    {
        field::Word("EffectSource", &EffectMessage::sourceId),
        field::Word("CharacterID", &EffectMessage::characterId),
        field::Word("EffectCommand", &EffectMessage::effect, kEffectRevived, kEffectHit),
    });
inline constexpr auto kStatusLayout = MakeLayout<StatusMessage>(
    RC_SEND_STATUS, {
                        field::Word("CharacterID", &StatusMessage::characterId),
                        field::Byte("HPPer", &StatusMessage::hpPer, 0, kPercent),
                        field::Byte("MPPer", &StatusMessage::mpPer, 0, kPercent),
                    });
inline constexpr auto kWatchStatusLayout = MakeLayout<WatchStatusMessage>(
    RC_WATCH_STATUS, {
                         field::Word("CharacterID", &WatchStatusMessage::characterId),
                         field::Byte("watch", &WatchStatusMessage::watch, 0, 1),
                     });
inline constexpr auto kAskNameLayout = MakeLayout<AskNameMessage>(
    RC_ASK_CHARACTERNAME, {field::Word("CharacterID", &AskNameMessage::characterId)});
inline constexpr auto kNameLayout = MakeLayout<TextMessage>(
    RC_SEND_CHARACTERNAME, {
                               field::TextLength("L", &TextMessage::length, kMaxNameTextLength),
                               field::Word("CharacterID", &TextMessage::characterId),
                               field::Reserved("reserved", 1),
                               field::Text("Name", &TextMessage::text),
                           });
inline constexpr auto kMyStatusLayout = MakeLayout<ThreeValuesMessage>(
    RC_RECV_MYSTATUS, {
                          field::Word("CharacterID", &ThreeValuesMessage::characterId),
                          field::Word("HP", &ThreeValuesMessage::first),
                          field::Word("MP", &ThreeValuesMessage::second),
                          field::Word("ST", &ThreeValuesMessage::third),
                      });
inline constexpr auto kMyStatusLevelLayout = MakeLayout<ThreeValuesMessage>(
    RC_RECV_MYSTATUSLEVEL, {
                               field::Word("CharacterID", &ThreeValuesMessage::characterId),
                               field::Word("Str", &ThreeValuesMessage::first),
                               field::Word("Int", &ThreeValuesMessage::second),
                               field::Word("Dex", &ThreeValuesMessage::third),
                           });
// One step each (see Direction.h): the type byte alone.
inline constexpr auto kMoveRightLayout = MakeLayout<NoFields>(RC_MOVE_RIGHT);
inline constexpr auto kMoveLeftLayout = MakeLayout<NoFields>(RC_MOVE_LEFT);
inline constexpr auto kMoveDownLayout = MakeLayout<NoFields>(RC_MOVE_DOWN);
inline constexpr auto kMoveUpLayout = MakeLayout<NoFields>(RC_MOVE_UP);
// A proof other than kProofKeyed carries zeros after its mode.
inline constexpr auto kKeyProofLayout = MakeLayout<KeyProofMessage>(
    RC_SEND_KEYPROOF,
    {
        field::Byte("mode", &KeyProofMessage::mode, kProofNameComing, kProofKeyed),
        field::RawName("Name", &KeyProofMessage::name),
        field::Bytes<&KeyProofMessage::publicKey>("PublicKey"),
        field::Bytes<&KeyProofMessage::signature>("Signature"),
    });
inline constexpr auto kRefusalLayout = MakeLayout<RefusalMessage>(
    RC_REFUSAL, {
                    field::TextLength("L", &RefusalMessage::length, kMaxRefusalTextLength),
                    field::Byte("code", &RefusalMessage::code, kRefusedNameOwned, kLastRefusalCode),
                    field::Text("reason", &RefusalMessage::text),
                });
inline constexpr auto kSpriteLayout = MakeLayout<SpriteMessage>(
    RC_CHARACTER_SPRITE,
    {
        field::Word("CharacterID", &SpriteMessage::characterId),
        field::Byte("SpriteType", &SpriteMessage::spriteType, 0, kLastSpriteType),
    });

// Every layout, in order of its type byte.
inline constexpr LayoutView kLayouts[] = {
    kRecordLayout,   kSendMyNameLayout,    kPositionLayout,     kUnused14Layout,
    kConfigLayout,   kSendConfigLayout,    kAttackToLayout,     kSendAttackToLayout,
    kChatLayout,     kSendChatLayout,      kKeyChallengeLayout, kEffectLayout,
    kStatusLayout,   kWatchStatusLayout,   kAskNameLayout,      kNameLayout,
    kMyStatusLayout, kMyStatusLevelLayout, kMoveRightLayout,    kMoveLeftLayout,
    kMoveDownLayout, kMoveUpLayout,        kKeyProofLayout,     kRefusalLayout,
    kSpriteLayout,
};

namespace detail {

// Each layout is of its row's type and exactly as long as the table says;
// the text of a text message follows its header, its length is byte 1 (where
// the framing reads it) and says no more than the table lets it.
constexpr bool LayoutsFitTheTable() {
    if (std::size(kLayouts) != std::size(kMessageTable)) {
        return false;
    }
    for (size_t i = 0; i < std::size(kLayouts); ++i) {
        const LayoutView& layout = kLayouts[i];
        const MessageSpec& spec = kMessageTable[i];
        if (layout.type != spec.type || layout.length != spec.length) {
            return false;
        }
        if ((spec.sizing == Sizing::Text) != (layout.textLength >= 0)) {
            return false;
        }
        if (layout.textLength >= 0) {
            const FieldShape& length = layout.shapes[static_cast<size_t>(layout.textLength)];
            const FieldShape& text = layout.shapes.back();
            if (length.offset != 1 || length.max != spec.maxText || text.kind != FieldKind::Text) {
                return false;
            }
        }
    }
    return true;
}

// Every range fits its field and is not empty.
constexpr bool RangesFitTheirFields() {
    for (const LayoutView& layout : kLayouts) {
        for (const FieldShape& shape : layout.shapes) {
            const uint16_t widest = shape.kind == FieldKind::Word ? kAnyWord : kAnyByte;
            if (shape.min > shape.max || shape.max > widest) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace detail

static_assert(detail::LayoutsFitTheTable(), "the rows fill each message as the table says");
static_assert(detail::RangesFitTheirFields());
// The readers of two types each read both by the first type's rows.
static_assert(OffsetOf(kConfigLayout, &ConfigMessage::code) ==
              OffsetOf(kSendConfigLayout, &ConfigMessage::code));
static_assert(OffsetOf(kAttackToLayout, &AttackToMessage::targetId) ==
              OffsetOf(kSendAttackToLayout, &AttackToMessage::targetId));
static_assert(OffsetOf(kChatLayout, &TextMessage::text) ==
              OffsetOf(kSendChatLayout, &TextMessage::text));
static_assert(OffsetOf(kMyStatusLayout, &ThreeValuesMessage::first) ==
                  OffsetOf(kMyStatusLevelLayout, &ThreeValuesMessage::first) &&
              OffsetOf(kMyStatusLayout, &ThreeValuesMessage::second) ==
                  OffsetOf(kMyStatusLevelLayout, &ThreeValuesMessage::second) &&
              OffsetOf(kMyStatusLayout, &ThreeValuesMessage::third) ==
                  OffsetOf(kMyStatusLevelLayout, &ThreeValuesMessage::third));
// A proof's name is laid out as the name request's.
static_assert(kKeyProofLayout.shapes[1].kind == FieldKind::RawName);
// The chosen name travels where the record has its name.
static_assert(OffsetOf(kSendMyNameLayout, &MyNameMessage::name) ==
              OffsetOf(kRecordLayout, &CharacterRecord::name));

// The layout of a message type; `type` must be one (IsMessageType).
constexpr const LayoutView& LayoutOf(uint8_t type) {
    return kLayouts[type - kFirstMessageType];
}

// True when `message` is a whole message of a known type and every field
// holds what a sender may put there: each number in its range, reserved
// bytes 0, a name field terminated with zeros after its terminator. What
// the programs send must pass; what they receive need not.
bool FieldsInRange(std::span<const uint8_t> message);

// Writes bytes 1..80 of the record message (byte 0, the type, is the
// caller's). The text fields are zero after their terminators.
void WriteRecordBody(const CharacterRecord& record, uint8_t* out);
CharacterRecord ReadRecord(const uint8_t* message);

// Server to client.
size_t WritePosition(uint8_t* out, uint16_t characterId, uint16_t x, uint16_t y);
size_t WriteConfig(uint8_t* out, uint16_t characterId, uint8_t configCode);
size_t WriteAttackTo(uint8_t* out, uint16_t attackerId, uint16_t targetId);
// Chat text is cut to kMaxChatTextLength bytes, so the message always frames.
size_t WriteChat(uint8_t* out, uint16_t speakerId, const char* text, size_t length);
size_t WriteEffect(uint8_t* out, uint16_t sourceId, uint16_t characterId, uint16_t effect);
size_t WriteStatus(uint8_t* out, uint16_t characterId, uint8_t hpPer, uint8_t mpPer);
// Names are cut to kMaxNameTextLength bytes, what the length byte can carry.
size_t WriteName(uint8_t* out, uint16_t characterId, const char* name, size_t length);
size_t WriteMyStatus(uint8_t* out, uint16_t characterId, uint16_t hp, uint16_t mp, uint16_t st);
size_t WriteMyStatusLevel(uint8_t* out, uint16_t characterId, uint16_t str, uint16_t intelligence,
                          uint16_t dex);

// Client to server.
size_t WriteSendConfig(uint8_t* out, uint8_t requestCode);
size_t WriteSendAttackTo(uint8_t* out, uint16_t ownId, uint16_t targetId);
size_t WriteSendChat(uint8_t* out, const char* text, size_t length);
size_t WriteWatchStatus(uint8_t* out, uint16_t characterId, uint8_t watch);
size_t WriteAskName(uint8_t* out, uint16_t characterId);
// The player's own name in the record's name field: at most
// kNameFieldLength - 1 bytes, cut there; every other byte is zero.
size_t WriteSendMyName(uint8_t* out, const char* name, size_t length);
// The move message of the direction.
size_t WriteStep(uint8_t* out, Direction direction);
size_t WriteKeyProof(uint8_t* out, const KeyProofMessage& proof);

// Server to client, to a client that has shown it knows keys (but the
// challenge, which opens every connection).
size_t WriteKeyChallenge(uint8_t* out, const uint8_t (&challenge)[kChallengeLength]);
// The reason is cut to kMaxRefusalTextLength bytes.
size_t WriteRefusal(uint8_t* out, uint8_t code, const char* reason, size_t length);
size_t WriteSprite(uint8_t* out, uint16_t characterId, uint8_t spriteType);

PositionMessage ReadPosition(const uint8_t* message);
ConfigMessage ReadConfig(const uint8_t* message);      // RC_CONFIG and RC_SEND_CONFIG
AttackToMessage ReadAttackTo(const uint8_t* message);  // RC_ATTACKTO and RC_SEND_ATTACKTO
TextMessage ReadChat(const uint8_t* message);          // RC_CHATDATA and RC_SEND_CHATDATA
TextMessage ReadName(const uint8_t* message);          // RC_SEND_CHARACTERNAME
EffectMessage ReadEffect(const uint8_t* message);
StatusMessage ReadStatus(const uint8_t* message);
ThreeValuesMessage ReadThreeValues(const uint8_t* message);  // the two own-status messages
WatchStatusMessage ReadWatchStatus(const uint8_t* message);
uint16_t ReadAskName(const uint8_t* message);
MyNameMessage ReadSendMyName(const uint8_t* message);
KeyChallengeMessage ReadKeyChallenge(const uint8_t* message);
// The proof, and its name as ReadSendMyName reads a name.
struct ReceivedKeyProof {
    KeyProofMessage proof;
    MyNameMessage name;
};
ReceivedKeyProof ReadKeyProof(const uint8_t* message);
RefusalMessage ReadRefusal(const uint8_t* message);
SpriteMessage ReadSprite(const uint8_t* message);

}  // namespace protocol

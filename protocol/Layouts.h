#pragma once

// Writers and readers for every message layout. Writers fill `out` (at least
// the message's length) and give the message's length, taken from the
// message table; readers take a whole message as framed by TakeMessage.

#include <cstddef>
#include <cstdint>

#include "protocol/Direction.h"
#include "protocol/Messages.h"

namespace protocol {

inline constexpr size_t kNameFieldLength = 20;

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

// RC_SEND_MYNAME as it arrived: the name up to its terminator, and whether the
// field held one at all (a field without one is a name longer than fits).
struct MyNameMessage {
    char name[kNameFieldLength];  // zero-terminated
    size_t length;
    bool terminated;
};
MyNameMessage ReadSendMyName(const uint8_t* message);

}  // namespace protocol

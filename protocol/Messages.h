#pragma once

// The wire protocol between server and client.
//
// A message is a type byte (11..32) followed by its body; every length counts
// the type byte. Numbers are unsigned 16-bit little-endian at exact, unaligned
// offsets. Text (chat, names) travels without a terminating zero, its length
// in a length byte of the same message. Each side frames the byte stream with
// the one length table below (FramedLength); a type byte outside 11..32 or a
// chat length of 62 or more makes the receiver drop everything it holds (see
// Framing.h). The first message on a connection is the server's
// RC_RECV_MYCHARACTER; after that both sides send at any time.

#include <cstddef>
#include <cstdint>

namespace protocol {

enum MessageType : uint8_t {
    RC_RECV_MYCHARACTER = 11,    // server -> client, 81 bytes: the player's record
    RC_UNUSED_12 = 12,           // framed (81 bytes) and ignored
    RC_POSITION = 13,            // server -> client, 7 bytes
    RC_UNUSED_14 = 14,           // framed (7 bytes) and ignored
    RC_CONFIG = 15,              // server -> client, 4 bytes
    RC_SEND_CONFIG = 16,         // client -> server, 4 bytes
    RC_ATTACKTO = 17,            // server -> client, 5 bytes
    RC_SEND_ATTACKTO = 18,       // client -> server, 5 bytes
    RC_CHATDATA = 19,            // server -> client, text length + 4
    RC_SEND_CHATDATA = 20,       // client -> server, text length + 4
    RC_UNUSED_21 = 21,           // framed (15 bytes) and ignored
    RC_EFFECT_COMMAND = 22,      // server -> client, 7 bytes
    RC_SEND_STATUS = 23,         // server -> client, 5 bytes
    RC_WATCH_STATUS = 24,        // client -> server, 4 bytes
    RC_ASK_CHARACTERNAME = 25,   // client -> server, 3 bytes
    RC_SEND_CHARACTERNAME = 26,  // server -> client, name length + 5
    RC_RECV_MYSTATUS = 27,       // server -> client, 9 bytes
    RC_RECV_MYSTATUSLEVEL = 28,  // server -> client, 9 bytes
    RC_MOVE_RIGHT = 29,          // client -> server, 1 byte: x + 1
    RC_MOVE_LEFT = 30,           // client -> server, 1 byte: x - 1
    RC_MOVE_DOWN = 31,           // client -> server, 1 byte: y + 1
    RC_MOVE_UP = 32,             // client -> server, 1 byte: y - 1
};

inline constexpr uint8_t kFirstMessageType = RC_RECV_MYCHARACTER;
inline constexpr uint8_t kLastMessageType = RC_MOVE_UP;

// Chat text is at most 61 bytes; a length byte of 62 or more is refused.
inline constexpr uint8_t kMaxChatTextLength = 61;
inline constexpr size_t kChatHeaderLength = 4;
inline constexpr size_t kNameHeaderLength = 5;
inline constexpr size_t kRecordLength = 81;
// The longest message: a name message with a 255-byte name.
inline constexpr size_t kMaxMessageLength = 255 + kNameHeaderLength;

inline constexpr bool IsMessageType(uint8_t type) {
    return type >= kFirstMessageType && type <= kLastMessageType;
}

// Facing codes carried by the record and set by steps.
enum Facing : uint8_t { kFacingUp = 0, kFacingRight = 2, kFacingDown = 4, kFacingLeft = 6 };

// ConfigComand: the last configuration change of a character.
enum ConfigCode : uint8_t {
    kConfigAttackOn = 1,
    kConfigAttackOff = 2,
    kConfigMarkedOn = 3,
    kConfigMarkedOff = 4,
    kConfigHiddenOn = 5,
    kConfigHiddenOff = 6,
    kConfigRevived = 7,
    kConfigDied = 8,
    kConfigTargetChosen = 9,
    kConfigLastRelayed = 13,
};

// EffectCommand: what the last status change was.
enum EffectCode : uint16_t { kEffectRevived = 0, kEffectHit = 10 };

}  // namespace protocol

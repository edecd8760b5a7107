#pragma once

// The wire protocol between server and client.
//
// A message is a type byte (11..35) followed by its body; every length counts
// the type byte. Numbers are unsigned 16-bit little-endian at exact, unaligned
// offsets. Text (chat, names) travels without a terminating zero, its length
// in byte 1 of the same message. kMessageTable below declares every type once:
// its name, which side sends it and how long it is; Layouts.h declares each
// type's fields, checked against these lengths at compile time. Each side
// frames the byte stream with the table (FramedLength); a type byte outside
// the table or a chat length above kMaxChatTextLength makes the receiver drop
// everything it holds (see Framing.h).
//
// Programs that predate keys frame only types 11..32 and drop everything on
// any other, so the types from kFirstKeyedType on are sent only to a peer
// that has shown it knows them. A server that knows keys opens a connection
// with RC_KEY_CHALLENGE (type 21, which every program frames and ignores); a
// client that knows keys answers with RC_SEND_KEYPROOF, and from then on
// each side may send the other every type. A client that never answers is
// served as before: after a short wait its record comes, and it is a guest.
//
// The server's first message other than RC_KEY_CHALLENGE is
// RC_RECV_MYCHARACTER; after that both sides send at any time. A client that
// has a name of its own and did not prove a key sends RC_SEND_MYNAME once,
// right after the record and before any other request.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "protocol/Constants.h"

namespace protocol {

enum MessageType : uint8_t {
    RC_RECV_MYCHARACTER = 11,
    RC_SEND_MYNAME = 12,
    RC_POSITION = 13,
    RC_UNUSED_14 = 14,
    RC_CONFIG = 15,
    RC_SEND_CONFIG = 16,
    RC_ATTACKTO = 17,
    RC_SEND_ATTACKTO = 18,
    RC_CHATDATA = 19,
    RC_SEND_CHATDATA = 20,
    RC_KEY_CHALLENGE = 21,
    RC_EFFECT_COMMAND = 22,
    RC_SEND_STATUS = 23,
    RC_WATCH_STATUS = 24,
    RC_ASK_CHARACTERNAME = 25,
    RC_SEND_CHARACTERNAME = 26,
    RC_RECV_MYSTATUS = 27,
    RC_RECV_MYSTATUSLEVEL = 28,
    RC_MOVE_RIGHT = 29,
    RC_MOVE_LEFT = 30,
    RC_MOVE_DOWN = 31,
    RC_MOVE_UP = 32,
    RC_SEND_KEYPROOF = 33,
    RC_REFUSAL = 34,
    RC_CHARACTER_SPRITE = 35,
};

inline constexpr uint8_t kFirstMessageType = RC_RECV_MYCHARACTER;
inline constexpr uint8_t kLastMessageType = RC_CHARACTER_SPRITE;
// The types a program that predates keys does not frame.
inline constexpr uint8_t kFirstKeyedType = RC_SEND_KEYPROOF;

inline constexpr bool IsMessageType(uint8_t type) {
    return type >= kFirstMessageType && type <= kLastMessageType;
}

// Which side sends a message. Unused types have no sender; both sides frame
// them all the same and ignore them.
enum class Route : uint8_t { ServerToClient, ClientToServer, Unused };

// How a message's length is known.
enum class Sizing : uint8_t {
    Fixed,  // always `length` bytes
    Text,   // `length` bytes of header, then as many bytes of text as byte 1 says
};

struct MessageSpec {
    MessageType type;
    const char* name;
    Route route;
    Sizing sizing;
    uint16_t length;  // Fixed: the whole message; Text: the header before the text
    uint8_t maxText;  // Text: the longest text; a longer length byte is refused
};

// The longest name a name message carries: what its length byte can say.
inline constexpr uint8_t kMaxNameTextLength = 255;
// The longest reason a refusal carries.
inline constexpr uint8_t kMaxRefusalTextLength = 200;

// Every message type, in order of its type byte.
inline constexpr MessageSpec kMessageTable[] = {
    // The player's own record, the first message on a connection.
    {RC_RECV_MYCHARACTER, "RC_RECV_MYCHARACTER", Route::ServerToClient, Sizing::Fixed, 81, 0},
    // The name the player chose, laid out as the record's name field. It has
    // the record's length, which every program has always framed type 12
    // with: a server that predates it takes it out whole, ignores it, and
    // loses nothing that follows.
    {RC_SEND_MYNAME, "RC_SEND_MYNAME", Route::ClientToServer, Sizing::Fixed, 81, 0},
    {RC_POSITION, "RC_POSITION", Route::ServerToClient, Sizing::Fixed, 7, 0},
    {RC_UNUSED_14, "RC_UNUSED_14", Route::Unused, Sizing::Fixed, 7, 0},
    {RC_CONFIG, "RC_CONFIG", Route::ServerToClient, Sizing::Fixed, 4, 0},
    {RC_SEND_CONFIG, "RC_SEND_CONFIG", Route::ClientToServer, Sizing::Fixed, 4, 0},
    {RC_ATTACKTO, "RC_ATTACKTO", Route::ServerToClient, Sizing::Fixed, 5, 0},
    {RC_SEND_ATTACKTO, "RC_SEND_ATTACKTO", Route::ClientToServer, Sizing::Fixed, 5, 0},
    {RC_CHATDATA, "RC_CHATDATA", Route::ServerToClient, Sizing::Text, 4, kMaxChatTextLength},
    {RC_SEND_CHATDATA, "RC_SEND_CHATDATA", Route::ClientToServer, Sizing::Text, 4,
     kMaxChatTextLength},
    // The server's challenge, the first thing it sends: which key handshake
    // it speaks and the bytes a key proves itself on. It has the length
    // every program has always framed type 21 with, and older clients
    // ignore it.
    {RC_KEY_CHALLENGE, "RC_KEY_CHALLENGE", Route::ServerToClient, Sizing::Fixed, 15, 0},
    {RC_EFFECT_COMMAND, "RC_EFFECT_COMMAND", Route::ServerToClient, Sizing::Fixed, 7, 0},
    {RC_SEND_STATUS, "RC_SEND_STATUS", Route::ServerToClient, Sizing::Fixed, 5, 0},
    {RC_WATCH_STATUS, "RC_WATCH_STATUS", Route::ClientToServer, Sizing::Fixed, 4, 0},
    {RC_ASK_CHARACTERNAME, "RC_ASK_CHARACTERNAME", Route::ClientToServer, Sizing::Fixed, 3, 0},
    {RC_SEND_CHARACTERNAME, "RC_SEND_CHARACTERNAME", Route::ServerToClient, Sizing::Text, 5,
     kMaxNameTextLength},
    {RC_RECV_MYSTATUS, "RC_RECV_MYSTATUS", Route::ServerToClient, Sizing::Fixed, 9, 0},
    {RC_RECV_MYSTATUSLEVEL, "RC_RECV_MYSTATUSLEVEL", Route::ServerToClient, Sizing::Fixed, 9, 0},
    // One step each: x + 1, x - 1, y + 1, y - 1 (see Direction.h).
    {RC_MOVE_RIGHT, "RC_MOVE_RIGHT", Route::ClientToServer, Sizing::Fixed, 1, 0},
    {RC_MOVE_LEFT, "RC_MOVE_LEFT", Route::ClientToServer, Sizing::Fixed, 1, 0},
    {RC_MOVE_DOWN, "RC_MOVE_DOWN", Route::ClientToServer, Sizing::Fixed, 1, 0},
    {RC_MOVE_UP, "RC_MOVE_UP", Route::ClientToServer, Sizing::Fixed, 1, 0},
    // The client's answer to the challenge: that it knows keys, and either
    // that its name is still being chosen, that it plays as a guest, or its
    // name, public key and signature of the challenge.
    {RC_SEND_KEYPROOF, "RC_SEND_KEYPROOF", Route::ClientToServer, Sizing::Fixed, 118, 0},
    // Why the server turned the player away, or refused the name asked for.
    {RC_REFUSAL, "RC_REFUSAL", Route::ServerToClient, Sizing::Text, 3, kMaxRefusalTextLength},
    // The figure a character is drawn with, told with its arrival in sight.
    {RC_CHARACTER_SPRITE, "RC_CHARACTER_SPRITE", Route::ServerToClient, Sizing::Fixed, 4, 0},
};

namespace detail {

constexpr bool TableIsInTypeOrder() {
    size_t i = 0;
    for (const MessageSpec& spec : kMessageTable) {
        if (spec.type != kFirstMessageType + i++ || spec.length == 0) {
            return false;
        }
    }
    return i == size_t{kLastMessageType} - kFirstMessageType + 1;
}

constexpr size_t LongestMessage() {
    size_t longest = 0;
    for (const MessageSpec& spec : kMessageTable) {
        const size_t most = spec.length + (spec.sizing == Sizing::Text ? spec.maxText : 0);
        longest = most > longest ? most : longest;
    }
    return longest;
}

}  // namespace detail

static_assert(detail::TableIsInTypeOrder(), "kMessageTable lists every type once, in order");

// The entry of a message type; `type` must be one (IsMessageType).
constexpr const MessageSpec& SpecOf(uint8_t type) {
    return kMessageTable[type - kFirstMessageType];
}

// The length of a fixed-size message type.
template <MessageType type>
constexpr uint16_t FixedLength() {
    static_assert(SpecOf(type).sizing == Sizing::Fixed, "a text message has no fixed length");
    return SpecOf(type).length;
}

inline constexpr size_t kRecordLength = FixedLength<RC_RECV_MYCHARACTER>();
static_assert(FixedLength<RC_SEND_MYNAME>() == kRecordLength,
              "the own name keeps the length older programs frame type 12 with");
inline constexpr size_t kChatHeaderLength = SpecOf(RC_CHATDATA).length;
inline constexpr size_t kNameHeaderLength = SpecOf(RC_SEND_CHARACTERNAME).length;
static_assert(SpecOf(RC_SEND_CHATDATA).length == kChatHeaderLength);
// The longest message: a name message with a 255-byte name.
inline constexpr size_t kMaxMessageLength = detail::LongestMessage();

// True when a handler table (of entries with a `type`, or of bare types)
// names every message of `route` exactly once and nothing else. The two
// programs' handler tables and the tests' lists are checked with it at
// compile time, so a type added here and forgotten there fails the build.
template <typename Entry, size_t N>
constexpr bool ListsExactlyTheRoute(const Entry (&table)[N], Route route) {
    auto typeOf = [](const Entry& entry) -> int {
        if constexpr (std::is_integral_v<Entry> || std::is_enum_v<Entry>) {
            return entry;
        } else {
            return entry.type;
        }
    };
    for (const Entry& entry : table) {
        if (typeOf(entry) < kFirstMessageType || typeOf(entry) > kLastMessageType) {
            return false;
        }
    }
    for (const MessageSpec& spec : kMessageTable) {
        int count = 0;
        for (const Entry& entry : table) {
            count += typeOf(entry) == spec.type ? 1 : 0;
        }
        if (count != (spec.route == route ? 1 : 0)) {
            return false;
        }
    }
    return true;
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
    // Codes 10 to 13 mean nothing and the server never sets them; a
    // character's news would still pass them on to the players who see it,
    // like codes 1 to 8, up to this one. Higher codes are not passed on.
    kConfigLastRelayed = 13,
};

// RC_SEND_CONFIG request code the client sends once it has put its player on
// the cell of an RC_POSITION the server sent for the player's own character
// (a refused step corrected): every step sent after it starts from that cell.
// A server that does not know it ignores it as every code without a meaning.
inline constexpr uint8_t kRequestPlaceTaken = 20;

// RC_KEY_CHALLENGE's handshake version: a client that does not know the
// version it names plays as if the server knew no keys.
inline constexpr uint16_t kKeyHandshakeVersion = 1;

// RC_SEND_KEYPROOF's mode.
enum ProofMode : uint8_t {
    // The player is still choosing a name: the server waits for the proof.
    kProofNameComing = 0,
    // No key: the record comes as for a client that predates keys, and the
    // name follows it in RC_SEND_MYNAME.
    kProofGuest = 1,
    // Name, public key and signature follow.
    kProofKeyed = 2,
};

// RC_REFUSAL's code. After kRefusedNameOwned the connection stays open and
// the server waits for a proof of another name; after every other code the
// server closes the connection.
enum RefusalCode : uint8_t {
    kRefusedNameOwned = 1,  // the name belongs to another key
    kRefusedStoreDown = 2,  // the stored character cannot be read now
    kRefusedKicked = 3,     // the operator kicked the player
    kRefusedBanned = 4,     // the player's key, name or address is banned
    kLastRefusalCode = kRefusedBanned,
};

// EffectCommand: what the last status change was.
enum EffectCode : uint16_t { kEffectRevived = 0, kEffectHit = 10 };

}  // namespace protocol

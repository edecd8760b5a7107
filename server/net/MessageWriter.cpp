/*
 * Each function lets a Write function of protocol lay out its message in a stack buffer, then
 * passes the returned length to the private Send, which hands the bytes to the connection. The two
 * record functions differ: the character fills a buffer of fixed length and the type byte is set
 * afterwards. Where a console line is printed, it follows the send and starts with me_. The writer
 * keeps nothing between calls but the connection and that number.
 */
#include "server/net/MessageWriter.h"

#include <cstring>

#include "platform/Console.h"
#include "protocol/Layouts.h"
#include "server/ConsoleText.h"

namespace net {

// The connection is kept by reference, so it must outlive the writer.
MessageWriter::MessageWriter(GwaSocketInfo& connection, uint16_t me)
    : connection_(connection), me_(me) {}

void MessageWriter::SendChallenge(const protocol::Challenge& challenge) {
    uint8_t bytes[protocol::kChallengeLength];
    // The count comes from the array, so a Challenge has to hold at least kChallengeLength bytes.
    std::memcpy(bytes, challenge.data(), sizeof bytes);
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteKeyChallenge(message, bytes));
}

void MessageWriter::SendRefusal(uint8_t code, const char* reason) {
    uint8_t message[protocol::kMaxMessageLength];
    // The reason is measured with strlen and so must not be null.
    Send(message, protocol::WriteRefusal(message, code, reason, std::strlen(reason)));
    platform::ConsoleEvent(console::kRefusalSent, me_, code, reason);
}

void MessageWriter::SendSprite(uint16_t characterId, uint8_t spriteType) {
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteSprite(message, characterId, spriteType));
}

void MessageWriter::SendRecord(const world::Character& own) {
    uint8_t record[protocol::kRecordLength];
    own.FillRecord(record);
    // Set after the fill, so that the type stands whatever the fill put in the first byte.
    record[0] = protocol::RC_RECV_MYCHARACTER;
    Send(record, sizeof record);
}

void MessageWriter::SendRecordInWorld(world::Character& own) {
    uint8_t record[protocol::kRecordLength];
    own.FillRecordInWorld(record);
    record[0] = protocol::RC_RECV_MYCHARACTER;
    Send(record, sizeof record);
}

void MessageWriter::SendPosition(uint16_t characterId, uint16_t x, uint16_t y) {
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WritePosition(message, characterId, x, y));
}

void MessageWriter::SendChat(uint16_t characterId, const char* line) {
    if (line) {
        uint8_t message[protocol::kMaxMessageLength];
        // strnlen stops at kChatLineLength, so a line that fills its whole buffer without a
        // terminator is not read past it.
        const size_t length = strnlen(line, world::Character::kChatLineLength);
        Send(message, protocol::WriteChat(message, characterId, line, length));
    }
    platform::ConsolePrint(console::kChatSent, me_);
}

void MessageWriter::SendRelayedConfig(uint16_t characterId, uint32_t code) {
    // The message carries the low byte of the code while the console shows all of it: 0x102 goes
    // out as 2 and is printed whole.
    SendConfig(characterId, static_cast<uint8_t>(code));
    if (characterId == me_) {
        platform::ConsoleEvent(console::kConfigSent, me_, console::kRelayedConfig, characterId,
                               code);
    } else {
        platform::ConsolePrint(console::kConfigSent, me_, console::kRelayedConfig, characterId,
                               code);
    }
}

void MessageWriter::SendStatus(uint16_t characterId, const world::Character::Status& status) {
    // Both values are taken once, so the message and the console line show the same figures.
    const uint16_t hpPer = status.HPPer();
    const uint16_t mpPer = status.MPPer();
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteStatus(message, characterId, static_cast<uint8_t>(hpPer),
                                        static_cast<uint8_t>(mpPer)));
    platform::ConsolePrint(console::kStatusSent, me_, characterId, hpPer, mpPer);
}

void MessageWriter::SendName(uint16_t characterId, const char* name) {
    uint8_t message[protocol::kMaxMessageLength];
    // This is the length of the whole message as WriteName returns it, so the console line shows
    // the message's size and not the name's.
    const size_t length = protocol::WriteName(message, characterId, name,
                                              strnlen(name, world::Character::kNameLength));
    Send(message, length);
    platform::ConsolePrint(console::kNameSent, me_, name, static_cast<int>(length));
}

void MessageWriter::SendMyStatus(const world::Character::Status& own) {
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteMyStatus(message, me_, own.hp, own.mp, own.st));
    // me_ stands twice: first as the player served, then as the character the values belong to,
    // where SendStatus has its characterId.
    platform::ConsolePrint(console::kMyStatusSent, me_, me_, own.hp, own.mp, own.st);
}

void MessageWriter::SendMyStatusLevel(const world::Character::Status& own) {
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteMyStatusLevel(message, me_, own.str, own.intelligence, own.dex));
    platform::ConsolePrint(console::kMyStatusLevelSent, me_, me_, own.str, own.intelligence,
                           own.dex);
}

void MessageWriter::SendEffect(uint16_t characterId, const world::Character::Status& status) {
    uint8_t message[protocol::kMaxMessageLength];
    Send(message,
         protocol::WriteEffect(message, status.effectSource, characterId, status.effectCommand));
    // Either text gets the same four values, so both formats must take them in this order.
    platform::ConsolePrint(characterId == me_ ? console::kOwnEffectSent : console::kEffectSent, me_,
                           status.effectSource, characterId, status.effectCommand);
}

// Reached from SendRelayedConfig as well as through NoticeSender. It prints nothing, because
// SendRelayedConfig prints a line of its own.
void MessageWriter::SendConfig(uint16_t characterId, uint8_t configCode) {
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteConfig(message, characterId, configCode));
}

void MessageWriter::SendAttacking(uint16_t attackerId, uint16_t targetId) {
    uint8_t message[protocol::kMaxMessageLength];
    Send(message, protocol::WriteAttackTo(message, attackerId, targetId));
}

void MessageWriter::Send(const uint8_t* message, size_t length) {
    // The length is narrowed to 16 bits. The buffers here are kMaxMessageLength or kRecordLength
    // long, so those constants must stay within 65535.
    connection_.Send(message, static_cast<uint16_t>(length));
}

}  // namespace net

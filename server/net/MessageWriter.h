#pragma once

#include <cstdint>

#include "protocol/KeyProof.h"
#include "server/net/GwaSocketInfo.h"
#include "server/world/Character.h"
#include "server/world/NoticeSender.h"

namespace net {

// The one writer of the messages the server sends one player: each function
// builds its message, sends it on the player's connection and prints the
// message's console line. The values come in as copies the caller read from
// the world (a status under one lock, a name, a chat line), so the writer
// takes no lock. It sends on the player's own connection, so only the
// player's own client thread uses it; the world's attack notices reach it
// as the NoticeSender that thread hands them.
class MessageWriter : public world::NoticeSender {
  public:
    // me: the player served, the first number of every line printed.
    MessageWriter(GwaSocketInfo& connection, uint16_t me);
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    // RC_KEY_CHALLENGE, the first message on every connection.
    void SendChallenge(const protocol::Challenge& challenge);
    // RC_REFUSAL with its reason (zero-terminated).
    void SendRefusal(uint8_t code, const char* reason);
    // RC_CHARACTER_SPRITE: the figure of a character come into sight.
    void SendSprite(uint16_t characterId, uint8_t spriteType);
    // RC_RECV_MYCHARACTER, filled by the player's own character (which no
    // other thread sees yet).
    void SendRecord(const world::Character& own);
    // The same for the player's character in the world, read under its lock.
    void SendRecordInWorld(world::Character& own);
    void SendPosition(uint16_t characterId, uint16_t x, uint16_t y);
    // RC_CHATDATA with the line the character said, or nothing when the line
    // went stale before the look (null). Its console line is printed in both
    // cases.
    void SendChat(uint16_t characterId, const char* line);
    // RC_CONFIG for a change of configuration seen in the sight list. Only
    // the player's own death or revival, sent with its own identifier, is
    // an event; the rest is traffic.
    void SendRelayedConfig(uint16_t characterId, uint32_t code);
    // RC_SEND_STATUS: the answer to a watch and the news of a watched
    // character alike.
    void SendStatus(uint16_t characterId, const world::Character::Status& status);
    // RC_SEND_CHARACTERNAME with the zero-terminated name.
    void SendName(uint16_t characterId, const char* name);
    // RC_RECV_MYSTATUS and RC_RECV_MYSTATUSLEVEL: the player's own values.
    void SendMyStatus(const world::Character::Status& own);
    void SendMyStatusLevel(const world::Character::Status& own);
    // RC_EFFECT_COMMAND: the last status change of that character, who
    // caused it and how. The player's own effect line says "(self)".
    void SendEffect(uint16_t characterId, const world::Character::Status& status);

    // The attack notice's two messages; the world prints their lines, which
    // say why they were sent.
    void SendConfig(uint16_t characterId, uint8_t configCode) override;
    void SendAttacking(uint16_t attackerId, uint16_t targetId) override;

  private:
    void Send(const uint8_t* message, size_t length);

    GwaSocketInfo& connection_;
    const uint16_t me_;
};

}  // namespace net

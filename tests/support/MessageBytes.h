#pragma once

// Whole messages as bytes, written by the protocol's own writers, for tests
// that feed them to a program or compare them with what a program sent.

#include <cstdint>
#include <vector>

#include "protocol/Layouts.h"
#include "protocol/Messages.h"

namespace testsupport {

// The message one of the protocol's writers writes for the arguments, e.g.
// Build(protocol::WriteConfig, id, code).
template <typename Writer, typename... Args>
std::vector<uint8_t> Build(Writer writer, Args... args) {
    uint8_t message[protocol::kMaxMessageLength] = {};
    return std::vector<uint8_t>(message, message + writer(message, args...));
}

inline std::vector<uint8_t> Config(uint16_t characterId, uint8_t configCode) {
    return Build(protocol::WriteConfig, characterId, configCode);
}

// The player's own record, as the server sends it when the player enters.
inline std::vector<uint8_t> RecordMessage(const protocol::CharacterRecord& record) {
    std::vector<uint8_t> message(protocol::kRecordLength, 0);
    message[0] = protocol::RC_RECV_MYCHARACTER;
    protocol::WriteRecordBody(record, message.data());
    return message;
}

}  // namespace testsupport

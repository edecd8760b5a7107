#include "protocol/Framing.h"

#include <cstring>

namespace protocol {
namespace {

constexpr uint8_t kRefusedType = 255;

// Lengths of the fixed-size types, indexed by type - 11; 0 marks the text
// messages whose length comes from their second byte.
constexpr uint16_t kFixedLengths[] = {
    81,  // 11 RC_RECV_MYCHARACTER
    81,  // 12
    7,   // 13 RC_POSITION
    7,   // 14
    4,   // 15 RC_CONFIG
    4,   // 16 RC_SEND_CONFIG
    5,   // 17 RC_ATTACKTO
    5,   // 18 RC_SEND_ATTACKTO
    0,   // 19 RC_CHATDATA
    0,   // 20 RC_SEND_CHATDATA
    15,  // 21
    7,   // 22 RC_EFFECT_COMMAND
    5,   // 23 RC_SEND_STATUS
    4,   // 24 RC_WATCH_STATUS
    3,   // 25 RC_ASK_CHARACTERNAME
    0,   // 26 RC_SEND_CHARACTERNAME
    9,   // 27 RC_RECV_MYSTATUS
    9,   // 28 RC_RECV_MYSTATUSLEVEL
    1,   // 29 RC_MOVE_RIGHT
    1,   // 30 RC_MOVE_LEFT
    1,   // 31 RC_MOVE_DOWN
    1,   // 32 RC_MOVE_UP
};
static_assert(sizeof kFixedLengths / sizeof kFixedLengths[0] ==
              kLastMessageType - kFirstMessageType + 1);

bool IsChat(uint8_t type) {
    return type == RC_CHATDATA || type == RC_SEND_CHATDATA;
}

}  // namespace

uint16_t FramedLength(const uint8_t* message, uint16_t available) {
    const uint8_t type = message[0];
    const uint16_t fixed = kFixedLengths[type - kFirstMessageType];
    if (fixed != 0) {
        return fixed;
    }
    if (available < 2) {
        return 0;
    }
    const size_t header = IsChat(type) ? kChatHeaderLength : kNameHeaderLength;
    return static_cast<uint16_t>(message[1] + header);
}

Frame TakeMessage(uint8_t* buffer, uint16_t& start, uint16_t& end, uint8_t* out) {
    if (start >= end) {
        start = 0;
        end = 0;
        return {FrameOutcome::Drained, 0, 0};
    }
    uint8_t* message = buffer + start;
    const uint8_t type = message[0];
    if (!IsMessageType(type)) {
        start = 0;
        end = 0;
        return {FrameOutcome::Discarded, type, 0};
    }
    const auto available = static_cast<uint16_t>(end - start);
    if (IsChat(type) && available >= 2 && message[1] > kMaxChatTextLength) {
        // Left in place: the next step meets type 255 and drops everything,
        // including whatever arrives behind the bad message until then.
        message[0] = kRefusedType;
        return {FrameOutcome::Refused, type, 0};
    }
    const uint16_t length = FramedLength(message, available);
    if (length == 0 || length > available) {
        return {FrameOutcome::Incomplete, type, 0};
    }
    std::memcpy(out, message, length);
    start = static_cast<uint16_t>(start + length);
    return {FrameOutcome::Taken, type, length};
}

bool MovePendingToFront(uint8_t* buffer, uint16_t& start, uint16_t& end) {
    if (start == 0) {
        return false;
    }
    const auto pending = static_cast<uint16_t>(end - start);
    std::memmove(buffer, buffer + start, pending);
    start = 0;
    end = pending;
    return true;
}

}  // namespace protocol

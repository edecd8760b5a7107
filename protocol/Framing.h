#pragma once

#include <cstdint>

#include "protocol/Messages.h"

namespace protocol {

// The length of the message of the given type whose first `available` bytes
// are at `message`, type byte included; 0 while the length byte of a text
// message has not arrived yet. Type must be a message type.
uint16_t FramedLength(const uint8_t* message, uint16_t available);

enum class FrameOutcome {
    Drained,     // nothing was pending; both positions are now 0
    Discarded,   // type byte outside 11..32: everything dropped, positions 0
    Refused,     // text longer than its type allows (chat): the type byte became 255,
                 // nothing moved
    Incomplete,  // the next message has not fully arrived; nothing moved
    Taken,       // a whole message was copied out and the read position advanced
};

struct Frame {
    FrameOutcome outcome;
    uint8_t type;     // for Taken
    uint16_t length;  // for Taken
};

// The one framing step both programs run on their receive buffer: looks at
// the bytes from start to end and takes out at most one message into `out`,
// which must hold kMaxMessageLength bytes. Receivers call it until it gives
// something other than Taken. What a receiver prints is up to it.
Frame TakeMessage(uint8_t* buffer, uint16_t& start, uint16_t& end, uint8_t* out);

// Moves the pending bytes (start..end) to the front of the buffer. False when
// they already are there.
bool MovePendingToFront(uint8_t* buffer, uint16_t& start, uint16_t& end);

}  // namespace protocol

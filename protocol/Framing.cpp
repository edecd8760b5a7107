/*
 * Cuts a received byte stream into messages. The caller appends at end, TakeMessage copies one
 * whole message out and advances start, and MovePendingToFront regains the space before start. The
 * message table gives each type's length.
 */
#include "protocol/Framing.h"

#include <cstring>

namespace protocol {
namespace {

constexpr uint8_t kRefusedType = 255;

}  // namespace

uint16_t FramedLength(const uint8_t* message, uint16_t available) {
    const MessageSpec& spec = SpecOf(message[0]);
    if (spec.sizing == Sizing::Fixed) {
        return spec.length;
    }
    if (available < 2) {
        return 0;
    }
    // For text types spec.length is the header alone: a 4-byte chat header with 5 bytes of text
    // makes 9.
    return static_cast<uint16_t>(spec.length + message[1]);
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
    const MessageSpec& spec = SpecOf(type);
    // Tested before completeness, so an overlong text is refused as soon as its length byte is
    // there.
    if (spec.sizing == Sizing::Text && available >= 2 && message[1] > spec.maxText) {
        // Left in place: the next step meets type 255 and drops everything,
        // including whatever arrives behind the bad message until then.
        message[0] = kRefusedType;
        return {FrameOutcome::Refused, type, 0};
    }
    const uint16_t length = FramedLength(message, available);
    // Start stays put, so the next call retries the same message with more bytes.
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
    // The two ranges may overlap, which memcpy does not allow.
    std::memmove(buffer, buffer + start, pending);
    start = 0;
    end = pending;
    return true;
}

}  // namespace protocol

#pragma once

// The facts both programs must agree on besides the messages themselves, each
// named once: the server, the client and the tools all use these names.

#include <cstdint>

namespace protocol {

// The TCP port the server listens on unless told otherwise, and the one a
// client connects to when its connection file names no port.
inline constexpr uint16_t kDefaultPort = 18070;
// The same in decimal digits, for the programs' help texts.
#define GWA_DEFAULT_PORT_TEXT "18070"

namespace detail {
constexpr unsigned DecimalValue(const char* digits) {
    unsigned value = 0;
    for (; *digits != '\0'; ++digits) {
        value = value * 10 + static_cast<unsigned>(*digits - '0');
    }
    return value;
}
}  // namespace detail
static_assert(detail::DecimalValue(GWA_DEFAULT_PORT_TEXT) == kDefaultPort);

// Both programs receive into a linear buffer of this many bytes.
inline constexpr uint16_t kReceiveBufferSize = 5000;

// Steps keep a character within kMoveMin..kMoveMax on each axis: a step
// towards larger coordinates needs the coordinate below kMoveMax, one towards
// smaller ones needs it above kMoveMin.
inline constexpr int kMoveMin = 7;
inline constexpr int kMoveMax = 992;

// A player is told of the characters within this many blocks of it in X and
// in Y, and of no others.
inline constexpr int kSightDistance = 7;

// Chat text is at most this many bytes; a length byte above it is refused.
inline constexpr uint8_t kMaxChatTextLength = 61;

// How long a chat line counts as fresh (see IsChatLineFresh in GameRules.h).
inline constexpr uint32_t kChatLifetimeMs = 8000;

}  // namespace protocol

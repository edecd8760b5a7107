#pragma once

#include <cstddef>

namespace client {

// True for a byte that starts a two-byte Shift-JIS (code page 932) character.
inline bool IsShiftJisLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The longest prefix of the length bytes at text that holds at most maxBytes
// bytes and ends on a character boundary, so that no two-byte character is
// split. A lead byte with nothing behind it counts as one character.
size_t ShiftJisPrefixLength(const char* text, size_t length, size_t maxBytes);

}  // namespace client

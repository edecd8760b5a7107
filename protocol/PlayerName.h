#pragma once

// The rule for a name a player chooses, which the client applies before it
// connects and the server applies again to what arrives: at most
// kMaxPlayerNameLength bytes of code page 932 (Shift-JIS), so that it fits
// the record's name field with its terminator, made of printable characters
// only, and not blank.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/Layouts.h"

namespace protocol {

inline constexpr size_t kMaxPlayerNameLength = kNameFieldLength - 1;

// True for a byte that starts a two-byte code page 932 character.
constexpr bool IsCp932LeadByte(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Bytes below 0x20, and 0x7F: no code page 932 character has them, and a
// terminal takes them for commands. Neither a name nor a chat line may hold
// one, so no player can drive another's screen.
constexpr bool IsControlByte(uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}
bool HasControlByte(const char* text, size_t length);

enum class NameProblem : uint8_t {
    None,
    Blank,        // empty, or spaces only
    TooLong,      // more than kMaxPlayerNameLength bytes
    ControlByte,  // a byte below 0x20, or 0x7F
    NotCp932,     // a byte or a pair no code page 932 character is made of
};

NameProblem CheckPlayerName(const char* text, size_t length);

// The form two names are compared in: without spaces at either end, the
// Latin letters A to Z in lower case, every other byte (and both bytes of a
// two-byte character) as it is. "Alice", "ALICE" and " Alice " are one name,
// so that nobody takes a name that looks like another's; two code page 932
// names are one only when their bytes are.
std::string FoldName(std::string_view name);
// A short English reason, for messages and the server's console.
const char* NameProblemText(NameProblem problem);

}  // namespace protocol

#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Text in code page 932, the game's own, and UTF-8, what the system and the
// operator's page use. Both programs convert with these two calls alone; a
// system without iconv gives them another body of its own.

// Code page 932 (Shift-JIS) bytes to UTF-8; a byte sequence that is not
// valid code page 932 becomes "?".
std::string Cp932ToUtf8(const char* text, size_t length);
// UTF-8 to code page 932; a character code page 932 lacks becomes "?".
std::string Utf8ToCp932(const char* text, size_t length);

}  // namespace platform

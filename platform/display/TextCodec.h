#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Code page 932 (Shift-JIS) bytes to UTF-8; a byte sequence that is not
// valid code page 932 becomes "?".
std::string Cp932ToUtf8(const char* text, size_t length);
// UTF-8 to code page 932; a character code page 932 lacks becomes "?".
std::string Utf8ToCp932(const char* text, size_t length);

}  // namespace platform

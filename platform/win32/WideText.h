#pragma once

#include <cstddef>
#include <string>

namespace platform {

// UTF-16, the system's own text, to UTF-8, and code page 932 to UTF-16 (a
// byte that starts no character becomes "?").
std::string WideToUtf8(const wchar_t* text, int length);
std::wstring Cp932ToWide(const char* text, size_t length);

}  // namespace platform

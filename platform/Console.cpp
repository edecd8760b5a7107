#include "platform/Console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

void WriteAll(const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

void ConsolePrint(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    if (static_cast<size_t>(length) < sizeof line) {
        WriteAll(line, static_cast<size_t>(length));
        return;
    }
    std::vector<char> longLine(static_cast<size_t>(length) + 1);
    va_start(arguments, format);
    vsnprintf(longLine.data(), longLine.size(), format, arguments);
    va_end(arguments);
    WriteAll(longLine.data(), static_cast<size_t>(length));
}

std::string EscapeControlBytes(const char* text, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

}  // namespace platform

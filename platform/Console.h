#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Prints one formatted line (or part of one) on standard output with a single
// write, so lines of different threads never interleave and each reaches a
// pipe or file at once, without waiting for a buffer to fill.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text from players goes into log lines with its control bytes (below 0x20,
// and 0x7F) written as \xNN, so no player can drive the operator's terminal.
// Every other byte, Shift-JIS included, stays as it is.
std::string EscapeControlBytes(const char* text, size_t length);

}  // namespace platform

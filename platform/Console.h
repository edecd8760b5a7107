#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Prints one formatted line (or part of one) on standard output with a single
// write (or as one piece of a batch, see ConsoleWriteInBackground), so lines
// of different threads never interleave and each reaches a pipe or file at
// once, without waiting for a buffer to fill.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// From now on ConsolePrint only appends the line to a buffer, and a writer
// thread of its own writes the buffer out every few milliseconds, lines whole
// and in the order printed. A printing thread then never waits for a slow
// terminal, pipe or disk (unless megabytes are waiting). What waits at the
// process's exit is written then. Call it once, early; later calls do nothing.
void ConsoleWriteInBackground();
// Writes what waits now, and returns once it is out.
void ConsoleFlush();

// Lines (calls of ConsolePrint) handed on for writing since the start, and
// lines dropped instead.
struct ConsoleLineCounts {
    uint64_t written = 0;
    uint64_t dropped = 0;
};
ConsoleLineCounts ConsoleCounts();

// Text from players goes into log lines with its control bytes (below 0x20,
// and 0x7F) written as \xNN, so no player can drive the operator's terminal.
// Every other byte, Shift-JIS included, stays as it is.
std::string EscapeControlBytes(const char* text, size_t length);

}  // namespace platform

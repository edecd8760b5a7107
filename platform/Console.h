#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Prints one formatted line (or part of one) on the console with a single
// write (or as one piece of a batch, see ConsoleWriteInBackground), so lines
// of different threads never interleave and each reaches a pipe or file at
// once, without waiting for a buffer to fill. The console is standard output
// unless ConsoleLogToFile named a file.
//
// Lines are of two kinds. ConsolePrint is for the traffic: a line for every
// request and every piece of news. ConsoleEvent is for what an operator
// follows even when the traffic is too much to read: connections accepted,
// refused, failed or closed, clients deleted, deaths and revivals, forced
// stops and the stop itself.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

// From now on the calling thread's ConsolePrint lines beyond linesPerSecond
// in one second are not written but counted, and one line "LABEL N lines not
// shown" stands for them: written before the thread's first line after that
// second, or when the thread ends. So one thread, serving one connection,
// cannot fill the disk whatever its peer sends. ConsoleEvent's lines always
// pass.
void ConsoleLimitThisThread(const std::string& label, uint32_t linesPerSecond);

enum class ConsoleLevel {
    All,     // every line (the start-up choice)
    Events,  // ConsoleEvent's lines only
};
void ConsoleSetLevel(ConsoleLevel level);

// From now on the console is the file at `path`, appended to (and made if
// missing). On SIGHUP it is closed and opened again before the next write,
// so that a log rotation that moved it away starts a new one (SIGHUP then no
// longer stops the program, see InstallStopSignals). False, and
// nothing changed, when it cannot be opened.
bool ConsoleLogToFile(const char* path);

// From now on a line only goes into a backlog, and a writer thread of its own
// writes the backlog out every few milliseconds, lines whole and in the order
// printed. A printing thread never waits for a slow terminal, pipe or disk:
// once kConsoleBacklog bytes wait, further lines are dropped and counted, and
// "console: N lines dropped" follows once what waited has been written. What
// waits at the process's exit is written then. Call it once, early; later
// calls do nothing.
constexpr size_t kConsoleBacklog = 4 << 20;
void ConsoleWriteInBackground();
// Writes what waits now, and returns once it is out.
void ConsoleFlush();

// Lines (calls of ConsolePrint and ConsoleEvent that printed) handed on for
// writing since the start, and lines dropped instead.
struct ConsoleLineCounts {
    uint64_t written = 0;
    uint64_t dropped = 0;
};
ConsoleLineCounts ConsoleCounts();

// The lines of ConsolePrint and ConsoleEvent are ASCII and code page 932
// (the fixed Japanese words, the players' names and chat). How they are
// written: Locale (the server's choice) converts the text of code page 932
// into the encoding of the locale (LC_ALL, LC_CTYPE, LANG; UTF-8 where
// those name none, or only ASCII), writing a byte that does not convert as
// \xNN; Cp932 writes the bytes as printed (the start-up choice). Pure ASCII
// is written byte for byte either way, and the conversion is done by the
// writer, not by the printing thread. Call it once, early, before other
// threads print; false, and the bytes written as printed, when the locale's
// encoding is one the system cannot convert into.
enum class ConsoleEncoding {
    Locale,
    Cp932,
};
bool ConsoleSetEncoding(ConsoleEncoding encoding);
// The encoding the console's lines are written in ("UTF-8", "CP932", ...).
std::string ConsoleEncodingName();
// Code page 932 text as the console writes it (see ConsoleSetEncoding).
std::string ConsoleEncode(const char* text, size_t length);
inline std::string ConsoleEncode(const std::string& text) {
    return ConsoleEncode(text.data(), text.size());
}
// A line already in the console's encoding, such as the operator's own
// text or a line made with ConsoleEncode: written as it is, an event.
void ConsoleEventAsIs(const std::string& line);

// Text from players goes into log lines with its control bytes (below 0x20,
// and 0x7F) written as \xNN, so no player can drive the operator's terminal.
// Every other byte, Shift-JIS included, stays as it is.
std::string EscapeControlBytes(const char* text, size_t length);

// The operator's own text (commands, their answers, the bans and their
// file) is UTF-8, as the operator's terminal: there every byte that is not
// part of a valid UTF-8 character is written as \xNN too, and so are the
// control characters U+0080 to U+009F, which some terminals obey.
std::string EscapeText(const char* text, size_t length);
inline std::string EscapeText(const std::string& text) {
    return EscapeText(text.data(), text.size());
}
// Cuts text as EscapeText writes it to at most `limit` bytes, before the
// character or the \xNN that would go past the limit; false when it cut.
bool CutEscapedText(std::string& text, size_t limit);

}  // namespace platform

#pragma once

#include <cstddef>

namespace platform {

// SIGINT and SIGTERM, caught from InstallStopSignals on and turned into an
// event that stays raised, so that a program can stop in order instead of
// being ended on the spot. SIGHUP too, unless it is ignored (nohup) or
// caught already (ConsoleLogToFile reopens the log on it, before or after
// this call). False when the signals could not be caught.
bool InstallStopSignals();

// Raises the same event as a stop signal, from any thread: the way for a
// stop command that did not come from the console to end the console loop.
void RaiseStop();

// What ended a wait for console input.
enum class ConsoleInput {
    Bytes,       // bytes were read from standard input
    EndOfInput,  // standard input has ended (or cannot be read)
    StopSignal,  // SIGINT or SIGTERM arrived
};

// Waits until standard input has bytes (reads at most capacity of them into
// buffer and gives their count), ends, or a stop signal arrives. With
// watchInput false it waits for the stop signal alone, without spinning: the
// way to go on after the end of the input.
ConsoleInput WaitForConsoleInput(char* buffer, size_t capacity, size_t& count, bool watchInput);

}  // namespace platform

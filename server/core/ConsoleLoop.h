#pragma once

#include "server/core/Commands.h"

namespace core {

// The main thread's loop: reads the console a line at a time and runs each
// line as an operator's command, printing its answer on the console, until a
// command stops the server (0 or stop) or SIGINT or SIGTERM arrives (or the
// control socket's stop raises the same event). The end of the input does
// not stop the server (it may run without a terminal); from then on only a
// stop does, and the loop sleeps until one comes.
void RunConsoleLoop(Commands& commands);

}  // namespace core

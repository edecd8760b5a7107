#pragma once

namespace core {

// The whole server program: `server [--port N]`, `server --help`. Listens,
// starts the accept thread, runs the console loop, and stops in order when 0
// is typed or SIGINT or SIGTERM arrives. Gives the exit status: 0 after an
// orderly stop, 1 when the port cannot be had, 2 for a wrong command line.
int ServerMain(int argc, char** argv);

}  // namespace core

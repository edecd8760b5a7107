#pragma once

namespace core {

// The whole server program, its options those of ServerOptions: listens,
// starts the accept thread, runs the console loop, and stops in order when 0
// or stop is typed (or sent to the control socket) or SIGINT or SIGTERM
// arrives; or prints the usage or the version, or sends one command to a
// running server (--ctl). Gives the exit status: 0 after an orderly stop, 1
// when something the server needs cannot be had (the log file, the port, the
// HTTP endpoint, the ban file, the control socket or the accept thread), 2
// for a wrong command line; with --ctl, that of RunControlCommand.
int ServerMain(int argc, char** argv);

}  // namespace core

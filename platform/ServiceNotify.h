#pragma once

namespace platform {

// Tells the service manager that started the program (systemd, through the
// socket $NOTIFY_SOCKET names) how it is doing; without one, nothing. A
// manager with a watchdog restarts the program once the pings stop.
void NotifyReady();     // ready for its users: "READY=1"
void NotifyWatchdog();  // still alive: "WATCHDOG=1"
void NotifyStopping();  // stopping in order: "STOPPING=1"

}  // namespace platform

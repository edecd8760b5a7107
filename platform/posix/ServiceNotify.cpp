/*
 * Reports start, liveness and stopping to systemd; the 0 keeps NOTIFY_SOCKET for later calls.
 */
#include "platform/ServiceNotify.h"

#include <systemd/sd-daemon.h>

namespace platform {

void NotifyReady() {
    sd_notify(0, "READY=1");
}

void NotifyWatchdog() {
    sd_notify(0, "WATCHDOG=1");
}

void NotifyStopping() {
    sd_notify(0, "STOPPING=1");
}

}  // namespace platform

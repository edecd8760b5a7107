#pragma once

#include <cstdint>

namespace platform {

// What a process uses of the machine now, as the system counts it.
struct ProcessUsage {
    int threads = 0;
    int descriptors = 0;
    uint64_t residentBytes = 0;
    // Processor time in user and system mode since the start, of all its
    // threads, live and ended.
    double cpuSeconds = 0;
};

// This process. False when the system does not tell (no /proc); then the
// fields stay 0.
bool ReadProcessUsage(ProcessUsage& usage);
// Another process, by its identifier (a child of this one, for tests and
// tools that watch a real program): false also when it is gone.
bool ReadProcessUsage(int pid, ProcessUsage& usage);

// Of another process: how often its live threads have gone to sleep or been
// put aside (voluntary and involuntary context switches, summed), and how
// many of its descriptors are sockets. False, or -1, when it is gone. Each
// reads a file per thread or descriptor, so they are kept apart from the
// cheap figures above.
bool ReadContextSwitches(int pid, uint64_t& switches);
int SocketDescriptorCount(int pid);

// Raises how many files this process may have open to the most the
// system lets it (the hard limit), since a server holds a socket and a
// wake-up signal for each player and the usual default of 1,024 is soon
// reached. Gives the limit now in force, -1 when the system does not say.
long RaiseOpenFileLimit();

// Whether some socket of this machine listens on the TCP port (IPv4 or IPv6).
bool IsTcpPortListening(uint16_t port);

}  // namespace platform

#pragma once

#include <vector>

namespace load {

// A list of processor numbers as taskset writes it, "0,1" (no ranges);
// false when it is empty or anything but numbers and commas.
bool ParseCpuList(const char* text, std::vector<int>& cpus);
// Keeps the calling thread on these processors.
void PinCallerTo(const std::vector<int>& cpus);
// The processors the calling thread may run on (as taskset left them) but
// for `excluded`; all it may run on when that leaves none.
std::vector<int> AllowedCpusBut(const std::vector<int>& excluded);
// The processors the calling thread may run on, as taskset left them.
std::vector<int> AllowedCpus();
// Keeps every thread of process `pid` on these processors (the threads it
// starts from then on inherit it); false when one could not be moved.
bool PinProcessTo(int pid, const std::vector<int>& cpus);
// Threads for the load generator: one for each processor it may use beside
// the server's, from 1 to 8.
int GeneratorThreadsBeside(const std::vector<int>& serverCpus);

}  // namespace load

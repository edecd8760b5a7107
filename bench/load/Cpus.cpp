#include "bench/load/Cpus.h"

#include <sched.h>

#include <cstdlib>

namespace load {

bool ParseCpuList(const char* text, std::vector<int>& cpus) {
    cpus.clear();
    for (const char* at = text;;) {
        char* next = nullptr;
        const long cpu = std::strtol(at, &next, 10);
        if (next == at || cpu < 0 || cpu >= CPU_SETSIZE) {
            return false;
        }
        cpus.push_back(static_cast<int>(cpu));
        if (*next == '\0') {
            return true;
        }
        if (*next != ',') {
            return false;
        }
        at = next + 1;
    }
}

void PinCallerTo(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    sched_setaffinity(0, sizeof set, &set);
}

}  // namespace load

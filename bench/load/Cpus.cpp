#include "bench/load/Cpus.h"

#include <sched.h>

#include "bench/load/CommandLine.h"

namespace load {

bool ParseCpuList(const char* text, std::vector<int>& cpus) {
    return ParseNumberList(text, 0, CPU_SETSIZE - 1, cpus);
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

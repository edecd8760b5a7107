/*
 * Turns lists of processor numbers into kernel affinity masks to pin threads, and reads the
 * caller's mask back into a list to find processors left beside the server's. No state is kept, so
 * pinning the caller first narrows what later queries return.
 */
#include "bench/load/Cpus.h"

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "bench/load/CommandLine.h"

namespace load {

bool ParseCpuList(const char* text, std::vector<int>& cpus) {
    // The upper bound keeps every number within what a cpu_set_t can hold.
    return ParseNumberList(text, 0, CPU_SETSIZE - 1, cpus);
}

namespace {

cpu_set_t SetOf(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) {
        CPU_SET(cpu, &set);
    }
    return set;
}

}  // namespace

void PinCallerTo(const std::vector<int>& cpus) {
    const cpu_set_t set = SetOf(cpus);
    sched_setaffinity(0, sizeof set, &set);
}

std::vector<int> AllowedCpus() {
    return AllowedCpusBut({});
}

bool PinProcessTo(int pid, const std::vector<int>& cpus) {
    const cpu_set_t set = SetOf(cpus);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool all = true;
    while (const dirent* entry = readdir(dir)) {
        const int tid = std::atoi(entry->d_name);
        // "." and ".." read as 0 and must be skipped: thread 0 would mean the caller itself.
        if (tid > 0 && sched_setaffinity(tid, sizeof set, &set) != 0) {
            all = false;
        }
    }
    closedir(dir);
    return all;
}

std::vector<int> AllowedCpusBut(const std::vector<int>& excluded) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> allowed;
    std::vector<int> rest;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return rest;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) {
            continue;
        }
        allowed.push_back(cpu);
        if (std::find(excluded.begin(), excluded.end(), cpu) == excluded.end()) {
            rest.push_back(cpu);
        }
    }
    // With 0 and 1 allowed and both excluded, the answer is 0 and 1 again.
    return rest.empty() ? allowed : rest;
}

int GeneratorThreadsBeside(const std::vector<int>& serverCpus) {
    // Ten processors left give 8 threads; a failed mask query gives 1.
    return std::clamp(static_cast<int>(AllowedCpusBut(serverCpus).size()), 1, 8);
}

}  // namespace load

#include "platform/ProcessUsage.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Threads and resident memory from /proc/self/status ("Threads:  12",
// "VmRSS:   4096 kB").
bool ReadStatus(ProcessUsage& usage) {
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) {
        return false;
    }
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "Threads: %d", &usage.threads) == 1) {
            continue;
        }
        if (std::sscanf(line, "VmRSS: %llu kB", &kilobytes) == 1) {
            usage.residentBytes = kilobytes * 1024;
        }
    }
    std::fclose(file);
    return true;
}

// User and system time, fields 14 and 15 of /proc/self/stat, in clock ticks.
// The command name (field 2) is in parentheses and may hold spaces, so the
// fields are counted from its closing parenthesis.
bool ReadCpu(ProcessUsage& usage) {
    FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file) {
        return false;
    }
    char text[1024];
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    const char* rest = std::strrchr(text, ')');
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                             &user, &system) != 2) {
        return false;
    }
    usage.cpuSeconds =
        static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return true;
}

int CountDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        return 0;
    }
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(folder);
    return count > 0 ? count - 1 : 0;  // less the folder's own, open while it is read
}

}  // namespace

bool ReadProcessUsage(ProcessUsage& usage) {
    usage = ProcessUsage{};
    const bool status = ReadStatus(usage);
    const bool cpu = ReadCpu(usage);
    usage.descriptors = CountDescriptors();
    return status && cpu;
}

}  // namespace platform

#include "bench/load/ProcessStats.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace load {

namespace {

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// The number after "key:" in a status file, 0 when absent.
long StatusValue(const std::string& status, const char* key) {
    const size_t at = status.find(key);
    if (at == std::string::npos) {
        return 0;
    }
    return std::strtol(status.c_str() + at + std::strlen(key), nullptr, 10);
}

uint64_t ContextSwitchesOfThreads(int pid, int& threads) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (tasks == nullptr) {
        return 0;
    }
    uint64_t sum = 0;
    threads = 0;
    std::string status;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        if (ReadFile(dir + "/" + entry->d_name + "/status", status)) {
            sum += StatusValue(status, "\nvoluntary_ctxt_switches:");
            sum += StatusValue(status, "\nnonvoluntary_ctxt_switches:");
            ++threads;
        }
    }
    closedir(tasks);
    return sum;
}

}  // namespace

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SampleProcess(int pid, ProcessSample& out) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::string stat;
    std::string status;
    if (!ReadFile(base + "/stat", stat) || !ReadFile(base + "/status", status)) {
        return false;
    }
    // The command name may hold spaces; the fields after it are plain.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    uint64_t utime = 0;
    uint64_t stime = 0;
    // utime and stime are fields 14 and 15; the text after ')' starts at 3.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) {
            utime = std::stoull(field);
        } else if (number == 15) {
            stime = std::stoull(field);
        }
    }
    out.cpuTicks = utime + stime;
    out.rssKb = StatusValue(status, "\nVmRSS:");
    out.contextSwitches = ContextSwitchesOfThreads(pid, out.threads);
    out.wallNs = NowNs();
    return true;
}

ProcessUsage UsageBetween(const ProcessSample& first, const ProcessSample& second) {
    ProcessUsage usage;
    const double seconds = static_cast<double>(second.wallNs - first.wallNs) / 1e9;
    if (seconds > 0) {
        const double ticks = static_cast<double>(second.cpuTicks - first.cpuTicks);
        usage.cpuPercent = 100.0 * ticks / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
        usage.wakeupsPerSecond =
            static_cast<double>(second.contextSwitches - first.contextSwitches) / seconds;
    }
    usage.rssKb = second.rssKb;
    return usage;
}

bool IsListening(uint16_t port) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            // "  sl  local_address rem_address   st ..." with st 0A for LISTEN.
            std::istringstream fields(line);
            std::string slot;
            std::string local;
            std::string remote;
            std::string state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() >= 5 &&
                local.compare(local.size() - 5, 5, wanted) == 0) {
                return true;
            }
        }
    }
    return false;
}

int ThreadCount(int pid) {
    std::string status;
    if (!ReadFile("/proc/" + std::to_string(pid) + "/status", status)) {
        return -1;
    }
    return static_cast<int>(StatusValue(status, "\nThreads:"));
}

}  // namespace load

/*
 * Reads what Linux tells about a process under /proc: threads, memory, processor time,
 * descriptors, sockets and context switches, and whether a TCP port is being listened on. A
 * negative pid stands for the calling process throughout. Nothing is kept between calls, so each
 * result is a fresh reading of files that can change or vanish meanwhile. The descriptor, socket
 * and thread walks share one folder loop that hands entry names to a callback. The last function
 * raises this process's own limit on open files.
 */
#include "platform/ProcessUsage.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {
namespace {

// "/proc/self" or "/proc/<pid>".
std::string ProcFolder(int pid) {
    return pid < 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid);
}

// Threads and resident memory from status ("Threads:  12", "VmRSS:   4096 kB").
bool ReadStatus(const std::string& folder, ProcessUsage& usage) {
    FILE* file = std::fopen((folder + "/status").c_str(), "r");
    if (!file) {
        return false;
    }
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, file)) {
        // A space in the format matches any run of blanks, including the tab the kernel writes. A
        // line that does not match leaves the fields alone, so a process without VmRSS keeps the
        // residentBytes it came with.
        if (std::sscanf(line, "Threads: %d", &usage.threads) == 1) {
            continue;
        }
        if (std::sscanf(line, "VmRSS: %llu kB", &kilobytes) == 1) {
            // The file counts in units of 1024 bytes: 4096 kB becomes 4194304.
            usage.residentBytes = kilobytes * 1024;
        }
    }
    std::fclose(file);
    return true;
}

// User and system time, fields 14 and 15 of stat, in clock ticks. The
// command name (field 2) is in parentheses and may hold spaces, so the
// fields are counted from its closing parenthesis.
bool ReadCpu(const std::string& folder, ProcessUsage& usage) {
    FILE* file = std::fopen((folder + "/stat").c_str(), "r");
    if (!file) {
        return false;
    }
    char text[1024];
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // The last parenthesis is searched for, since the name itself may contain one.
    const char* rest = std::strrchr(text, ')');
    unsigned long long user = 0;
    unsigned long long system = 0;
    // Skips the state (field 3) and fields 4 to 13. Skipped items do not count in sscanf's result,
    // so 2 means both times were read.
    if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                             &user, &system) != 2) {
        return false;
    }
    // Ticks become seconds: 250 user and 50 system ticks at 100 per second give 3.0.
    usage.cpuSeconds =
        static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return true;
}

// Calls visit with the name of each entry of the folder but "." and "..";
// -1 when the folder cannot be read, else the count.
template <typename Visit>
int ForEachEntry(const std::string& folder, Visit visit) {
    DIR* entries = opendir(folder.c_str());
    if (!entries) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(entries)) {
        // The entries wanted from the fd and task folders are plain numbers, so testing the first
        // character is enough.
        if (entry->d_name[0] != '.') {
            visit(entry->d_name);
            ++count;
        }
    }
    closedir(entries);
    return count;
}

// The number after "key:" in a status file, 0 when absent.
unsigned long long StatusValue(const std::string& folder, const char* key) {
    FILE* file = std::fopen((folder + "/status").c_str(), "r");
    if (!file) {
        return 0;
    }
    const size_t keyLength = std::strlen(key);
    char line[256];
    unsigned long long value = 0;
    while (std::fgets(line, sizeof line, file)) {
        // The colon must follow at once, so a key that is merely the start of a longer one does
        // not match.
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            value = std::strtoull(line + keyLength + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return value;
}

}  // namespace

// Resets usage first, then fills it from three sources. The result depends on status and stat
// alone: an unreadable fd folder only leaves descriptors at 0. After a false return, usage may
// still hold the part that was read.
bool ReadProcessUsage(int pid, ProcessUsage& usage) {
    usage = ProcessUsage{};
    const std::string folder = ProcFolder(pid);
    const bool status = ReadStatus(folder, usage);
    const bool cpu = ReadCpu(folder, usage);
    const int descriptors = ForEachEntry(folder + "/fd", [](const char*) {});
    // Reading its own folder holds a descriptor open while it is read.
    usage.descriptors = std::max(0, pid < 0 ? descriptors - 1 : descriptors);
    return status && cpu;
}

bool ReadProcessUsage(ProcessUsage& usage) {
    return ReadProcessUsage(-1, usage);
}

// Adds up the threads, because a status file counts the switches of its own thread only. Threads
// that have ended drop out, so a later sum can be smaller than an earlier one. False means the
// task folder could not be read.
bool ReadContextSwitches(int pid, uint64_t& switches) {
    const std::string tasks = ProcFolder(pid) + "/task/";
    switches = 0;
    return ForEachEntry(tasks, [&](const char* thread) {
               switches += StatusValue(tasks + thread, "voluntary_ctxt_switches");
               switches += StatusValue(tasks + thread, "nonvoluntary_ctxt_switches");
           }) >= 0;
}

int SocketDescriptorCount(int pid) {
    const std::string descriptors = ProcFolder(pid) + "/fd/";
    int sockets = 0;
    const int all = ForEachEntry(descriptors, [&](const char* name) {
        char target[64];
        const ssize_t length = readlink((descriptors + name).c_str(), target, sizeof target - 1);
        // A socket's link reads like "socket:[12345]". readlink adds no terminator, so only the
        // prefix is compared. A descriptor closed since the listing fails here and is not counted.
        if (length > 0 && std::strncmp(target, "socket:", 7) == 0) {
            ++sockets;
        }
    });
    return all < 0 ? -1 : sockets;
}

bool IsTcpPortListening(uint16_t port) {
    char wanted[8];
    // The tables write ports as four upper-case hex digits: 8080 becomes ":1F90".
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    // A dual-stack listener appears only in the tcp6 table, so both are searched. A table that
    // cannot be opened is passed over.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        FILE* file = std::fopen(table, "r");
        if (!file) {
            continue;
        }
        // "  sl  local_address rem_address   st ..." with st 0A for LISTEN;
        // the first line is the heading.
        char line[512];
        char local[64];
        char state[8];
        bool found = false;
        while (!found && std::fgets(line, sizeof line, file)) {
            if (std::sscanf(line, " %*s %63s %*s %7s", local, state) == 2) {
                const size_t length = std::strlen(local);
                // Compares the last five characters, so any local address matches: "00000000:1F90"
                // ends in ":1F90". The length test keeps the pointer inside the text.
                found = std::strcmp(state, "0A") == 0 && length >= 5 &&
                        std::strcmp(local + length - 5, wanted) == 0;
            }
        }
        std::fclose(file);
        if (found) {
            return true;
        }
    }
    return false;
}

// Raises the soft limit to the hard one, which needs no privilege, and returns the limit then in
// force. If raising fails, that is the old soft limit; -1 means it could not be read.
long RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    // Caps the result at 1073741824, so that an unlimited or huge value fits a long of any size.
    constexpr rlim_t kMost = 1 << 30;
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kMost
               ? static_cast<long>(kMost)
               : static_cast<long>(limit.rlim_cur);
}

}  // namespace platform

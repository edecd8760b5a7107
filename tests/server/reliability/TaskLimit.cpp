/*
 * Puts another process into a pids control group through plain directory and file operations:
 * Confine makes the group and moves the process in, SetMax and Current write and read its files,
 * and the destructor undoes it. SetMax and Current need a successful Confine first.
 */
#include "tests/server/reliability/TaskLimit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace reliability {
namespace {

constexpr char kHierarchy[] = "/sys/fs/cgroup/pids";

bool WriteTo(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text << std::flush;
    return static_cast<bool>(file);
}

}  // namespace

TaskLimit::~TaskLimit() {
    if (group_.empty()) {
        return;
    }
    SetMax(-1);
    if (pid_ > 0) {
        WriteTo(std::string(kHierarchy) + "/cgroup.procs", std::to_string(pid_));
    }
    // The kernel refuses to remove a group that still holds a process, hence the move first.
    rmdir(group_.c_str());
}

bool TaskLimit::Confine(int pid, std::string& why) {
    const std::string group = std::string(kHierarchy) + "/gwa-test-" + std::to_string(getpid());
    if (mkdir(group.c_str(), 0755) != 0 && errno != EEXIST) {
        why = "no pids control group can be made at " + group + ": " + std::strerror(errno);
        return false;
    }
    // Recorded before the move, so the destructor removes the group even when the move fails.
    group_ = group;
    if (!WriteTo(group_ + "/cgroup.procs", std::to_string(pid))) {
        why = "the process cannot be moved into " + group_;
        return false;
    }
    pid_ = pid;
    return true;
}

int TaskLimit::Current() const {
    std::ifstream file(group_ + "/pids.current");
    int count = -1;
    file >> count;
    return count;
}

bool TaskLimit::SetMax(int tasks) {
    return WriteTo(group_ + "/pids.max", tasks < 0 ? "max" : std::to_string(tasks));
}

}  // namespace reliability

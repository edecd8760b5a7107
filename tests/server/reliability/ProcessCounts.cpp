#include "tests/server/reliability/ProcessCounts.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace reliability {
namespace {

int EntryCount(const std::string& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return -1;
    }
    int count = 0;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            return -1;
        }
        ++count;
    }
    return count;
}

}  // namespace

int ThreadCount(int pid) {
    return EntryCount("/proc/" + std::to_string(pid) + "/task");
}

int OpenDescriptorCount(int pid) {
    return EntryCount("/proc/" + std::to_string(pid) + "/fd");
}

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace reliability
